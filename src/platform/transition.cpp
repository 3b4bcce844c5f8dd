/*
 * Moves properties of display objects from their current values to target values, a little in each
 * frame. A transition lives in a reusable slot guarded by a generation, and transitionOrder lists
 * slot and generation in order of creation, so when two drive the same property the later one's
 * value stands. runTransitions() waits out the delay, fixes the start and end values, calls the
 * start callback and then applies eased values; at the end it sets the targets, frees the slot and
 * calls the completion. Time spent paused is subtracted from the elapsed time. transitionFrom()
 * swaps the values and hands over to transitionTo().
 */
#include "platform/transition.h"

#include <algorithm>

#include "platform/runtime.h"
#include "platform/runtime_impl.h"

namespace platform {

namespace {

// Channels are filled and applied in this order. A slot's channel array needs room for one entry
// per property listed, since the fill does not check for space.
constexpr Property kProps[] = {
    Property::X,        Property::Y,     Property::Alpha,  Property::XScale, Property::YScale,
    Property::Rotation, Property::Width, Property::Height, Property::MaskX,  Property::MaskY};

// Gives the address of the optional, so that one mapping serves both writing in to() and reading
// in target().
std::optional<double>* field(TransitionParams& p, Property prop) {
    switch (prop) {
        case Property::X:
            return &p.x;
        case Property::Y:
            return &p.y;
        case Property::Alpha:
            return &p.alpha;
        case Property::XScale:
            return &p.xScale;
        case Property::YScale:
            return &p.yScale;
        case Property::Rotation:
            return &p.rotation;
        case Property::Width:
            return &p.width;
        case Property::Height:
            return &p.height;
        case Property::MaskX:
            return &p.maskX;
        case Property::MaskY:
            return &p.maskY;
    }
    return &p.x;
}

}  // namespace

TransitionParams& TransitionParams::to(Property p, double v) {
    *field(*this, p) = v;
    return *this;
}

std::optional<double> TransitionParams::target(Property p) const {
    // The const_cast is harmless because the field is just read and its value copied out.
    return *field(const_cast<TransitionParams&>(*this), p);
}

// The live test has to come before the target is touched, because finishing a slot empties its
// target. A removed target makes the lookup fail even if the slot has not been freed yet.
TransitionSlot* RuntimeImpl::transition(const TransitionHandle& h) {
    if (h.slot_ >= transitions.size()) return nullptr;
    TransitionSlot& t = transitions[h.slot_];
    if (t.gen != h.gen_ || !t.live) return nullptr;
    if (t.target->isRemoved()) return nullptr;
    return &t;
}

void RuntimeImpl::finishTransition(std::uint32_t slot) {
    TransitionSlot& t = transitions[slot];
    if (!t.live) return;
    t.live = false;
    ++t.gen;
    // Target and parameters move into locals that are destroyed on return. Releasing them may run
    // destructors of captured objects, and by then the slot is free and the count correct.
    std::shared_ptr<DisplayObject> target = std::move(t.target);
    TransitionParams dead = std::move(t.params);
    t.params = {};
    t.numChannels = 0;
    freeTransitions.push_back(slot);
    --liveTransitions;
}

void RuntimeImpl::runTransitions() {
    // The length is fixed up front and entries are reached by index, since callbacks may append
    // transitions and reallocate the list. Those added now have a minFrame in the next frame, so
    // nothing is missed.
    const std::size_t n = transitionOrder.size();
    for (std::size_t i = 0; i < n; ++i) {
        auto [slot, gen] = transitionOrder[i];
        TransitionSlot& t = transitions[slot];
        if (!t.live || t.gen != gen) continue;
        if (t.target->isRemoved()) {
            finishTransition(slot);
            continue;
        }
        if (t.paused || t.minFrame > frame) continue;
        // Created at 1000 with a delay of 200 and paused for 300 in all, a transition has an
        // elapsed time of 1600 - 1200 - 300 = 100 at time 1600. A negative result means the delay
        // is still running.
        const double elapsed = now - t.startAt - t.pausedTotal;
        if (elapsed < -1e-6) continue;
        DisplayObject& obj = *t.target;
        // Start values are read when the delay is over, not at creation, so changes made to the
        // object meanwhile count. With delta set, a value of 5 on a property at 10 gives an end of
        // 15.
        if (!t.started) {
            t.started = true;
            t.numChannels = 0;
            for (Property p : kProps) {
                if (auto v = t.params.target(p)) {
                    double from = obj.get(p);
                    t.channels[t.numChannels++] = {p, from, t.params.delta ? from + *v : *v};
                }
            }
            if (t.params.onStart) {
                // A copy is called because the callback may cancel its own transition, which
                // clears the slot's parameters during the call.
                auto fn = t.params.onStart;
                self.guarded("transition start", [&] { fn(); });
                // The callback may have added slots, ended this transition or removed the target,
                // so the slot is fetched and checked again before use.
                TransitionSlot& again = transitions[slot];
                if (!again.live || again.gen != gen || again.target->isRemoved()) continue;
            }
        }
        TransitionSlot& cur = transitions[slot];
        // A duration of 0 counts as complete at once, which also avoids dividing by zero. With a
        // time of 400, an elapsed 100 gives 0.25.
        const double fraction =
            cur.params.time > 0 ? std::min(1.0, std::max(0.0, elapsed) / cur.params.time) : 1.0;
        cur.lastFraction = fraction;
        if (fraction >= 1.0) {
            // The end values are set directly, not through the easing, so the object lands on them
            // exactly whatever the curve returns at 1.
            for (int k = 0; k < cur.numChannels; ++k)
                obj.set(cur.channels[k].prop, cur.channels[k].to);
            // The completion is moved out and the slot freed before the call, so the callback
            // finds its handle inactive and may start a new transition, even in this slot. keep
            // holds the target until the callback has returned.
            std::function<void()> done = std::move(cur.params.onComplete);
            std::shared_ptr<DisplayObject> keep = cur.target;
            finishTransition(slot);
            if (done) self.guarded("transition completion", [&] { done(); });
            continue;
        }
        const double e = ease(cur.params.easing, fraction);
        for (int k = 0; k < cur.numChannels; ++k) {
            const auto& c = cur.channels[k];
            // From 10 to 30 with an eased value of 0.25, the property is set to 15.
            obj.set(c.prop, c.from + (c.to - c.from) * e);
        }
    }
    // Ended pairs are removed after the loop, as erasing during it would shift the indexes.
    // Comparing generations also drops a pair whose slot now serves a newer transition.
    std::erase_if(transitionOrder, [&](const auto& e) {
        const TransitionSlot& t = transitions[e.first];
        return !t.live || t.gen != e.second;
    });
}

TransitionHandle Runtime::transitionTo(const std::shared_ptr<DisplayObject>& target,
                                       TransitionParams params) {
    if (!target || target->isRemoved()) return {};
    RuntimeImpl& m = *impl_;
    std::uint32_t slot;
    if (!m.freeTransitions.empty()) {
        slot = m.freeTransitions.back();
        m.freeTransitions.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(m.transitions.size());
        m.transitions.emplace_back();
    }
    TransitionSlot& t = m.transitions[slot];
    t.live = true;
    t.paused = false;
    t.started = false;
    t.target = target;
    // Negative times count as 0, so the later code can rely on a start no earlier than creation.
    params.time = std::max(0.0, params.time);
    params.delay = std::max(0.0, params.delay);
    t.params = std::move(params);
    t.createdAt = m.now;
    t.startAt = m.now + t.params.delay;
    t.pausedAt = 0;
    t.pausedTotal = 0;
    t.minFrame = m.frame + 1;
    t.lastFraction = 0;
    t.numChannels = 0;
    ++m.liveTransitions;
    // The generation was raised when the slot was last finished, so the pair differs from an old
    // one for the same slot that may still be in the list.
    m.transitionOrder.emplace_back(slot, t.gen);
    return RuntimeImpl::makeTransitionHandle(this, slot, t.gen);
}

TransitionHandle Runtime::transitionFrom(const std::shared_ptr<DisplayObject>& target,
                                         TransitionParams params) {
    if (!target || target->isRemoved()) return {};
    // The object jumps to the given values right away, even when there is a delay, and then moves
    // back to where it was. With delta set, x at 50 and a value of -20, it jumps to 30 and returns
    // to 50.
    TransitionParams back = params;
    for (Property p : kProps) {
        if (auto v = params.target(p)) {
            double now = target->get(p);
            target->set(p, params.delta ? now + *v : *v);
            *field(back, p) = now;
        }
    }
    // The targets in back are now absolute. Left as a delta, the 50 of that example would be added
    // to 30 and the object would end at 80.
    back.delta = false;
    return transitionTo(target, std::move(back));
}

// The object keeps the values it has reached, and no completion is called. Finishing a slot leaves
// its pair in transitionOrder, so the loop can go on; runTransitions() drops the pair later.
void Runtime::cancelTransitions(const DisplayObject& target) {
    RuntimeImpl& m = *impl_;
    for (const auto& [slot, gen] : m.transitionOrder) {
        TransitionSlot& t = m.transitions[slot];
        if (t.live && t.gen == gen && t.target.get() == &target) m.finishTransition(slot);
    }
}

std::size_t Runtime::activeTransitionCount() const {
    return impl_->liveTransitions;
}

TransitionHandle transitionTo(const std::shared_ptr<DisplayObject>& target,
                              TransitionParams params) {
    if (!target) return {};
    return target->runtime().transitionTo(target, std::move(params));
}

TransitionHandle transitionFrom(const std::shared_ptr<DisplayObject>& target,
                                TransitionParams params) {
    if (!target) return {};
    return target->runtime().transitionFrom(target, std::move(params));
}

void cancelTransitions(const DisplayObject& target) {
    target.runtime().cancelTransitions(target);
}

// --- handle ---

void TransitionHandle::cancel() const {
    if (!rtp()) return;
    RuntimeImpl& m = rtp()->impl();
    // The slot is checked here and not through transition(), which returns null for a removed
    // target; this way the slot is freed in that case too.
    if (slot_ < m.transitions.size() && m.transitions[slot_].gen == gen_ &&
        m.transitions[slot_].live)
        m.finishTransition(slot_);
}

void TransitionHandle::pause() const {
    if (!rtp()) return;
    RuntimeImpl& m = rtp()->impl();
    TransitionSlot* t = m.transition(*this);
    if (!t || t->paused) return;
    t->paused = true;
    t->pausedAt = m.now;
}

void TransitionHandle::resume() const {
    if (!rtp()) return;
    RuntimeImpl& m = rtp()->impl();
    TransitionSlot* t = m.transition(*this);
    if (!t || !t->paused) return;
    t->paused = false;
    // Paused at 1100 and resumed at 1400, a transition that started at 1000 has 300 subtracted, so
    // at 1450 its elapsed time is 150. A pause during the delay puts off the start in the same
    // way.
    t->pausedTotal += m.now - t->pausedAt;
    t->minFrame = m.frame + 1;
}

bool TransitionHandle::isActive() const {
    return rtp() && rtp()->impl().transition(*this);
}

bool TransitionHandle::isPaused() const {
    const TransitionSlot* t = rtp() ? rtp()->impl().transition(*this) : nullptr;
    return t && t->paused;
}

// The fraction is of time, before easing, so it can differ from how far the property has moved.
double TransitionHandle::progress() const {
    if (!rtp()) return 0;
    RuntimeImpl& m = rtp()->impl();
    const TransitionSlot* t = m.transition(*this);
    if (!t) return 0;
    // Without a duration there is nothing to divide by: the result is 0 until the start and 1
    // after it, as seen from the start callback.
    if (t->params.time <= 0) return t->started ? 1 : 0;
    // While paused, time is read as of the pause, so the progress stands still.
    double at = t->paused ? t->pausedAt : m.now;
    double elapsed = at - t->startAt - t->pausedTotal;
    return std::clamp(elapsed / t->params.time, 0.0, 1.0);
}

double TransitionHandle::startTime() const {
    const TransitionSlot* t = rtp() ? rtp()->impl().transition(*this) : nullptr;
    // Includes the delay but does not shift with pauses.
    return t ? t->startAt : 0;
}

double TransitionHandle::duration() const {
    const TransitionSlot* t = rtp() ? rtp()->impl().transition(*this) : nullptr;
    return t ? t->params.time : 0;
}

// Points into the slot, whose parameters are reset when the transition finishes and replaced when
// the slot is reused, so don't keep the pointer.
const TransitionParams* TransitionHandle::params() const {
    const TransitionSlot* t = rtp() ? rtp()->impl().transition(*this) : nullptr;
    return t ? &t->params : nullptr;
}

std::optional<double> TransitionHandle::startValue(Property p) const {
    const TransitionSlot* t = rtp() ? rtp()->impl().transition(*this) : nullptr;
    // Channels are filled at the start, so there is no value during the delay, nor later for a
    // property that is not being moved.
    if (!t || !t->started) return std::nullopt;
    for (int k = 0; k < t->numChannels; ++k)
        if (t->channels[k].prop == p) return t->channels[k].from;
    return std::nullopt;
}

std::optional<double> TransitionHandle::endValue(Property p) const {
    const TransitionSlot* t = rtp() ? rtp()->impl().transition(*this) : nullptr;
    if (!t || !t->started) return std::nullopt;
    for (int k = 0; k < t->numChannels; ++k)
        if (t->channels[k].prop == p) return t->channels[k].to;
    return std::nullopt;
}

std::shared_ptr<DisplayObject> TransitionHandle::target() const {
    const TransitionSlot* t = rtp() ? rtp()->impl().transition(*this) : nullptr;
    return t ? t->target : nullptr;
}

}  // namespace platform
