// Input phase: touches, taps, keys and application events, and hit testing.
#include <algorithm>
#include <cmath>

#include "platform/runtime.h"
#include "platform/runtime_impl.h"

namespace platform {

namespace {

// A touch that ends within this distance of where it began also makes a tap.
constexpr double kTapSlop = 10;
// Taps closer than this in time and space count as one multi-tap.
constexpr std::int64_t kMultiTapMs = 350;
constexpr double kMultiTapSlop = 20;

// Composed so that a point is scaled first, then rotated, then moved: with x 100 and xScale 2,
// local x 5 lands at 110.
Affine placement(const DisplayObject& o) {
    Affine m = Affine::translate(o.x, o.y);
    if (o.rotation != 0) m = m * Affine::rotate(o.rotation);
    if (o.xScale != 1 || o.yScale != 1) m = m * Affine::scale(o.xScale, o.yScale);
    return m;
}

}  // namespace

// Only queues, like the other post functions; listeners run later in dispatchInput, in posting
// order across all kinds of input. What a listener posts during a dispatch waits for the next one,
// because the running pass works on a swapped-out snapshot.
void Runtime::postTouch(const TouchInput& touch) {
    PendingInput p;
    p.kind = PendingInput::Touch;
    p.touch = touch;
    impl_->input.push_back(std::move(p));
}

void Runtime::postTap(double x, double y) {
    PendingInput p;
    p.kind = PendingInput::Tap;
    p.x = x;
    p.y = y;
    impl_->input.push_back(std::move(p));
}

void Runtime::postKey(const KeyEvent& key) {
    PendingInput p;
    p.kind = PendingInput::Key;
    p.key = key;
    impl_->input.push_back(std::move(p));
}

void Runtime::postApplicationEvent(ApplicationEventType type) {
    PendingInput p;
    p.kind = PendingInput::App;
    p.app = type;
    impl_->input.push_back(std::move(p));
}

// Without an id this sets the catch-all focus, and a null target then lifts the per-touch entries
// as well. Setting a non-null catch-all leaves those entries in place, and they take precedence
// over it.
void Runtime::setFocus(const std::shared_ptr<DisplayObject>& target, std::optional<TouchId> id) {
    RuntimeImpl& m = *impl_;
    if (!id) {
        m.focusAll = target;
        // Kept apart from the weak pointer, so that a target that has died still counts as focus:
        // its touches are dropped instead of falling through to the hit test.
        m.hasFocusAll = target != nullptr;
        if (!target) m.focus.clear();
        return;
    }
    // Erasing first keeps at most one entry per id. With a null target nothing is put back, and
    // the touch falls under the catch-all again if one is set.
    std::erase_if(m.focus, [&](const auto& f) { return f.first == *id; });
    if (target) m.focus.emplace_back(*id, target);
}

// Null means either no focus or a focused object that has died; a dead per-touch entry does not
// fall back to the catch-all.
std::shared_ptr<DisplayObject> Runtime::focus(TouchId id) const {
    const RuntimeImpl& m = *impl_;
    for (const auto& f : m.focus)
        if (f.first == id) return f.second.lock();
    return m.hasFocusAll ? m.focusAll.lock() : nullptr;
}

std::vector<std::shared_ptr<DisplayObject>> Runtime::hitTest(double x, double y) {
    std::vector<std::shared_ptr<DisplayObject>> out;
    impl_->collectRootHits(x, y, out);
    return out;
}

// Appends hits in the order they are offered an event: the overlay before the stage, the last
// child first, and a child before the group that holds it. The two roots themselves are not
// reported.
void RuntimeImpl::collectRootHits(double x, double y,
                                  std::vector<std::shared_ptr<DisplayObject>>& out,
                                  bool sceneOnly, HitWalk walk) {
    for (const Group* root : {overlay.get(), stage.get()}) {
        if (!root->isVisible || (sceneOnly && root == overlay.get())) continue;
        if (walk == HitWalk::Listening && root->listeningNodes_ == 0) continue;
        for (auto it = root->children_.rbegin(); it != root->children_.rend(); ++it) {
            // No group above a root's child is reported, so a child with no listening node can be
            // skipped outright. Deeper down, collectHits may still have to probe such a child on
            // behalf of a listening parent.
            if (walk == HitWalk::Listening && (*it)->listeningNodes_ == 0) continue;
            collectHits(*it, root->localTransform(), x, y, out, walk, false);
        }
    }
}

// Queues a cancel at the last known position of each touch in progress and marks its id, so that
// dispatchInput drops the moves that follow. Ids already marked are skipped, so a repeated call
// queues no second cancel. The sceneOnly flag only keeps the overlay out of the hit test; a
// focused object or the runtime's own listeners can still hear the cancel.
void Runtime::cancelTouches() {
    RuntimeImpl& m = *impl_;
    for (const TouchState& s : m.touches) {
        if (std::find(m.cancelledTouches.begin(), m.cancelledTouches.end(), s.id) !=
            m.cancelledTouches.end())
            continue;
        PendingInput p;
        p.kind = PendingInput::Touch;
        p.touch = {TouchPhase::Cancelled, s.lastX, s.lastY, s.id};
        p.sceneOnly = true;
        m.input.push_back(std::move(p));
        m.cancelledTouches.push_back(s.id);
    }
}

// The walk decides what is reported: All appends each hit, Any appends nothing and stops at the
// first hit, Listening appends only objects with listens_ set. In a Listening walk a false result
// for a group is conclusive only if needHit was set or the group itself listens, because children
// without listeners are otherwise skipped untested.
bool RuntimeImpl::collectHits(const std::shared_ptr<DisplayObject>& obj, const Affine& parentT,
                              double px, double py,
                              std::vector<std::shared_ptr<DisplayObject>>& out, HitWalk walk,
                              bool needHit) {
    DisplayObject& o = *obj;
    if (o.removed_) return false;
    // isHitTestable lets a hidden or fully transparent object be hit all the same. Without it a
    // hidden group takes its whole subtree out of the test.
    if (!o.isHitTestable && (!o.isVisible || o.alpha <= 0)) return false;
    if (o.mask_ && o.isHitTestMasked) {
        // The mask is centred on its offset, hence the half sizes: unrotated and unscaled, a mask
        // 40 wide at maskX 10 lets local x from -10 to 30 through. Testing it before the children
        // makes it clip all that a group holds.
        Affine mt = parentT * placement(o) * Affine::translate(o.maskX, o.maskY) *
                    Affine::rotate(o.maskRotation) * Affine::scale(o.maskScaleX, o.maskScaleY);
        if (!mt.invertible()) return false;
        Point p = mt.inverse().apply(px, py);
        double hw = o.mask_->width() / 2, hh = o.mask_->height() / 2;
        if (p.x < -hw || p.x > hw || p.y < -hh || p.y > hh) return false;
    }
    Affine m = parentT * o.localTransform();
    if (o.type() == NodeType::Group) {
        auto& g = static_cast<Group&>(o);
        bool any = false;
        if (walk == HitWalk::All) {
            // The recursive call stands before "|| any", so the remaining children are still
            // visited after a hit.
            for (auto it = g.children_.rbegin(); it != g.children_.rend(); ++it)
                any = collectHits(*it, m, px, py, out) || any;
            if (any) out.push_back(obj);
            return any;
        }
        if (walk == HitWalk::Any) {
            for (auto it = g.children_.rbegin(); it != g.children_.rend(); ++it)
                if (collectHits(*it, m, px, py, out, HitWalk::Any)) return true;
            return false;
        }
        // Listening: the same hits in the same order, less those that hear nothing.
        const bool need = needHit || o.listens_;
        // One hit child is enough to make the group hit. Once it is found, children without
        // listeners are no longer probed, and listening ones are walked only for their own sake.
        // In a listening group with two such silent children, a hit on the last one settles it and
        // the first is not tested.
        for (auto it = g.children_.rbegin(); it != g.children_.rend(); ++it) {
            if ((*it)->listeningNodes_ != 0)
                any = collectHits(*it, m, px, py, out, HitWalk::Listening, need && !any) || any;
            else if (need && !any)
                any = collectHits(*it, m, px, py, out, HitWalk::Any);
        }
        if (any && o.listens_) out.push_back(obj);
        return any;
    }
    // inverse() would answer with the identity here, and the point would be compared in the wrong
    // space.
    if (!m.invertible()) return false;
    Point b = m.inverse().apply(px, py);
    // Absorbs the rounding of the inverse map, so that a point exactly on an edge still hits.
    const double eps = 1e-9;
    if (b.x < -eps || b.y < -eps || b.x > o.width() + eps || b.y > o.height() + eps) return false;
    // The box test alone would accept the corners. With width 20, the point (2, 2) is 8 off the
    // centre on both axes, and 128 > 100 makes it a miss.
    if (o.type() == NodeType::Circle) {
        double r = o.width() / 2, dx = b.x - r, dy = b.y - r;
        if (dx * dx + dy * dy > r * r + eps) return false;
    }
    if (walk == HitWalk::All || (walk == HitWalk::Listening && o.listens_)) out.push_back(obj);
    return true;
}

namespace {

// Calls an object's listeners of one kind; true when one of them returned true.
template <class L, class E>
bool callListeners(Runtime& rt, std::vector<L>& list, const E& ev, const char* where) {
    bool stop = false;
    // The count is fixed up front, so a listener added during the pass waits for the next event.
    // The list may grow meanwhile but must not shrink, or the index would run past its end.
    const std::size_t n = list.size();
    for (std::size_t i = 0; i < n && !stop; ++i) {
        // Looked up at each turn, so a listener switched off by an earlier one in the same pass is
        // not called.
        if (!list[i].live) continue;
        // Copied out because the callee may add listeners, which can move the list's elements
        // while it runs.
        auto fn = list[i].fn;
        rt.guarded(where, [&] { stop = (*fn)(ev); });
    }
    return stop;
}

}  // namespace

void RuntimeImpl::dispatchInput() {
    if (input.empty()) return;
    // Swapping gives new posts an empty queue to land in, and the two vectors keep trading their
    // storage from pass to pass.
    inputSnapshot.swap(input);
    // Read once for the whole pass: two taps queued together are 0 ms apart and count as a
    // multi-tap when close enough in space.
    const std::int64_t t = self.mstime();
    for (const PendingInput& in : inputSnapshot) {
        switch (in.kind) {
            case PendingInput::Touch: {
                const TouchInput& ti = in.touch;
                auto cancelled = std::find(cancelledTouches.begin(), cancelledTouches.end(), ti.id);
                if (cancelled != cancelledTouches.end()) {
                    const bool live =
                        std::any_of(touches.begin(), touches.end(),
                                    [&](const TouchState& s) { return s.id == ti.id; });
                    // The cancel itself goes through; after it the touch is over: its moves
                    // are dropped until its release, and a new touch with that id starts afresh.
                    if (ti.phase == TouchPhase::Began) {
                        cancelledTouches.erase(cancelled);
                    } else if (!(ti.phase == TouchPhase::Cancelled && live)) {
                        // A release queued ahead of our cancel ends up here too. It takes the mark
                        // off and is not delivered, but the touch state stays, so the cancel
                        // behind it still reaches the listeners and clears that state.
                        if (ti.phase != TouchPhase::Moved) cancelledTouches.erase(cancelled);
                        break;
                    }
                }
                auto st = std::find_if(touches.begin(), touches.end(),
                                       [&](const TouchState& s) { return s.id == ti.id; });
                // A touch first seen in mid-course is taken as starting here, which gives xStart
                // and yStart a value. A second Began for a known id overwrites the old state.
                if (ti.phase == TouchPhase::Began || st == touches.end()) {
                    if (st == touches.end()) {
                        touches.push_back({ti.id, ti.x, ti.y, t, true});
                        st = touches.end() - 1;
                    } else {
                        *st = {ti.id, ti.x, ti.y, t, true};
                    }
                }
                st->lastX = ti.x;
                st->lastY = ti.y;
                TouchEvent ev{ti.phase, ti.x, ti.y, st->xStart, st->yStart, t, ti.id, nullptr};
                const bool ending =
                    ti.phase == TouchPhase::Ended || ti.phase == TouchPhase::Cancelled;
                std::shared_ptr<DisplayObject> focused;
                bool hasFocus = false;
                for (const auto& f : focus)
                    if (f.first == ti.id) {
                        focused = f.second.lock();
                        hasFocus = true;
                    }
                if (!hasFocus && hasFocusAll) {
                    focused = focusAll.lock();
                    hasFocus = true;
                }
                if (hasFocus) {
                    // The focused object alone hears the touch; gone, the touch is dropped.
                    if (focused && !focused->removed_) {
                        ev.target = focused.get();
                        callListeners(self, focused->touchListeners_, ev, "touch listener");
                    }
                } else {
                    // The hits are gathered before any listener runs, so changes to the tree made
                    // by listeners do not alter who is next, apart from the removed_ check below.
                    hitBuffer.clear();
                    collectRootHits(ti.x, ti.y, hitBuffer, in.sceneOnly, HitWalk::Listening);
                    bool stop = false;
                    for (std::size_t i = 0; i < hitBuffer.size() && !stop; ++i) {
                        // This reference keeps the object alive through its own listeners, even if
                        // one of them drops it from the tree.
                        std::shared_ptr<DisplayObject> target = hitBuffer[i];
                        if (target->removed_) continue;
                        ev.target = target.get();
                        stop = callListeners(self, target->touchListeners_, ev, "touch listener");
                    }
                    hitBuffer.clear();
                    // The runtime's own listeners come last and hear only what no object claimed.
                    if (!stop) {
                        ev.target = nullptr;
                        callListeners(self, touchListeners, ev, "touch listener");
                    }
                }
                if (ending) {
                    // Each axis is tested alone, so an end 8 off on both still counts. Only start
                    // and end are compared: a drag that returns to its origin also makes a tap.
                    const bool tap = std::abs(ti.x - st->xStart) <= kTapSlop &&
                                     std::abs(ti.y - st->yStart) <= kTapSlop &&
                                     ti.phase == TouchPhase::Ended;
                    // Copied because st points into the vector that the next line erases from.
                    auto sid = st->id;
                    std::erase_if(touches, [&](const TouchState& s) { return s.id == sid; });
                    std::erase_if(focus, [&](const auto& f) { return f.first == sid; });
                    // Sent after the touch state and its focus are gone. Neither focus nor a touch
                    // listener that returned true holds the tap back; it gets a hit test of its
                    // own.
                    if (tap) dispatchTap(ti.x, ti.y, t);
                }
                break;
            }
            case PendingInput::Tap:
                dispatchTap(in.x, in.y, t);
                break;
            case PendingInput::Key: {
                bool swallowed = false;
                const std::size_t nf = keyFilters.size();
                for (std::size_t i = 0; i < nf && !swallowed; ++i) {
                    if (!keyFilters[i].live) continue;
                    auto fn = keyFilters[i].fn;
                    self.guarded("key filter", [&] { swallowed = (*fn)(in.key); });
                }
                // Leaves the switch only; the next queued event is handled as usual. The first
                // filter that returns true keeps the key from the later filters and from the key
                // listeners.
                if (swallowed) break;
                const std::size_t n = keyListeners.size();
                for (std::size_t i = 0; i < n; ++i) {
                    if (!keyListeners[i].live) continue;
                    auto fn = keyListeners[i].fn;
                    self.guarded("key listener", [&] { (*fn)(in.key); });
                }
                break;
            }
            case PendingInput::App: {
                ApplicationEvent ev{in.app};
                const std::size_t n = appListeners.size();
                for (std::size_t i = 0; i < n; ++i) {
                    if (!appListeners[i].live) continue;
                    auto fn = appListeners[i].fn;
                    self.guarded("application listener", [&] { (*fn)(ev); });
                }
                break;
            }
        }
    }
    inputSnapshot.clear();
}

void RuntimeImpl::dispatchTap(double x, double y, std::int64_t t) {
    // Compared with the previous tap, not with the first of the series: taps at 0, 300 and 600 ms
    // in one spot count 1, 2, 3.
    if (t - lastTapTime <= kMultiTapMs && std::abs(x - lastTapX) <= kMultiTapSlop &&
        std::abs(y - lastTapY) <= kMultiTapSlop)
        ++tapCount;
    else
        tapCount = 1;
    lastTapTime = t;
    lastTapX = x;
    lastTapY = y;
    TapEvent ev{x, y, tapCount, t, nullptr};
    tapBuffer.clear();
    collectRootHits(x, y, tapBuffer, false, HitWalk::Listening);
    bool stop = false;
    for (std::size_t i = 0; i < tapBuffer.size() && !stop; ++i) {
        std::shared_ptr<DisplayObject> target = tapBuffer[i];
        if (target->removed_) continue;
        ev.target = target.get();
        stop = callListeners(self, target->tapListeners_, ev, "tap listener");
    }
    tapBuffer.clear();
    if (!stop) {
        ev.target = nullptr;
        callListeners(self, tapListeners, ev, "tap listener");
    }
}

}  // namespace platform
