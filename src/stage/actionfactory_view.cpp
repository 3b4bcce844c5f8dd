// The display side of the action library: the effect sprite `view` (listeners, following a
// target, standing in for it, timed removal), row layers, effect slots, the item pipeline,
// the collision map and sets of views around a target.
#include <algorithm>
#include <cmath>

#include "foundation/addedlocation.h"
#include "foundation/addedlog.h"
#include "foundation/defaultdata.h"
#include "foundation/random.h"
#include "platform/runtime.h"
#include "stage/actionfactory.h"
#include "stage/actionsupport.h"
#include "stage/consumable.h"
#include "stage/hotkeyphase.h"
#include "stage/stagemanager.h"
#include "stage/stageview.h"
#include "stage/tablebuilder.h"
#include "stage/tablejson.h"
#include "stage/tablephase.h"
#include "stage/viewevents.h"

namespace stage::actionfactory {

using namespace support;

namespace {

// The kinds under which view() makes a listener map on each effect; ask() finds no map for a kind
// that is not listed here, and so never calls its listeners.
const char* const kListenerKinds[] = {"ondraw", "sprite", "began", "next", "ended", "remove"};

std::shared_ptr<platform::DisplayObject> shared(platform::DisplayObject* d) {
    return d ? d->shared_from_this() : nullptr;
}

// A text value equal to `text`, without making a value to compare with.
bool isText(const Value& v, std::string_view text) {
    return v.isText() && v.text() == text;
}

// "toBack" wins when both flags are set; with neither, the stacking order is left alone.
void toFrontOrBack(platform::DisplayObject& d, const TablePtr& type) {
    if (type->get("toBack").truthy())
        d.toBack();
    else if (type->get("toFront").truthy())
        d.toFront();
}

// Inserts `s` into `g` and moves it as `type` asks: it ends at the bottom for "toBack", on top
// otherwise, the others keeping their order; one move instead of two, and none when it stands
// there already.
void placeInGroup(platform::Group& g, platform::DisplayObject& s, const TablePtr& type) {
    if (g.isRemoved()) {
        // Nothing goes into a removed group; the move then applies where the sprite is.
        g.insert(shared(&s));
        toFrontOrBack(s, type);
        return;
    }
    const bool back = type->get("toBack").truthy();
    // When the sprite is already the bottom or top child that was asked for, nothing is done;
    // follow() comes here at every step of the target, so this is the usual case.
    if (s.parent() == &g && !s.isRemoved()) {
        const std::size_t n = g.numChildren();
        if (n > 0 && g.child(back ? 0 : n - 1).get() == &s) return;
    }
    if (back)
        g.insert(0, shared(&s));
    else
        g.insert(shared(&s));
}

// The state behind one effect view. The delegate closure that view() gives to battle::View owns
// it, so it refers back to the view and to the target by weak pointers only, and timers and the
// target's listener hold it weakly too. A strong pointer back to the view would close a cycle.
// `params` is the caller's own table, not a copy, so marks written to it are seen there.
struct ViewState : std::enable_shared_from_this<ViewState> {
    TablePtr params, type, time;
    Value position, displayGroup, delegate;
    std::weak_ptr<ViewRef> self;
    std::weak_ptr<Object> target;
    bool hasTarget = false;
    // The key of followListener in the target's "eventListener" group; nil means not registered.
    Value followKey;
    ViewEventBridge bridge;

    // The handle while it is live, else null. Listeners can remove the view at any point, so the
    // steps below ask for it again after each call out instead of keeping a pointer.
    std::shared_ptr<ViewRef> ref() const {
        auto r = self.lock();
        return r && r->live() ? r : nullptr;
    }
    std::shared_ptr<battle::View> view() const {
        auto r = ref();
        return r ? r->get() : nullptr;
    }
    platform::Sprite* sprite() const {
        auto v = view();
        return v ? v->sprite() : nullptr;
    }
    ObjectPtr liveTarget() const {
        auto t = target.lock();
        return t && t->live() ? t : nullptr;
    }
    platform::Sprite* targetSprite() const {
        auto t = liveTarget();
        auto v = t ? viewOfEntity(Value(t)) : nullptr;
        return v ? v->sprite() : nullptr;
    }
    std::shared_ptr<platform::Group> targetGroup() const {
        auto t = liveTarget();
        const TablePtr delegate = t ? t->r->get("delegate").table() : nullptr;
        return delegate ? displayAs<platform::Group>(delegate->get("displayGroup")) : nullptr;
    }
    // A negative time counts as 0, so -200 fires like 0. Use hasTime() to tell an absent time from
    // a zero one: a "startDelay" of 0 still goes through the timer.
    double timeOfKey(const char* key) const { return std::max(0.0, numberOr(time->get(key))); }
    bool hasTime(const char* key) const { return time->get(key).toNumber().has_value(); }

    // A sprite report's event table, made when a listener first needs it: most frames of
    // most views have no listener to hear them.
    struct LazyEvent {
        // These references live only as long as the handle() call that made them, so a LazyEvent
        // must not be kept. `made` staying nil also tells onSprite() that no listener has seen the
        // event.
        ViewState& state;
        const foundation::NotifyEvent& report;
        const std::shared_ptr<ViewRef>& holder;
        Value made;
        const Value& get() {
            if (made.isNil()) made = Value(state.bridge.toEvent(report, Value(holder)));
            return made;
        }
    };

    // The listener of `kind`, called with the event; true when it answered exactly true.
    template <class Event>
    bool ask(const char* kind, Event&& event) const {
        auto r = ref();
        if (!r) return false;
        const TablePtr listeners = r->r->get("listener").table();
        const TablePtr map = listeners ? listeners->get(kind).table() : nullptr;
        // Leaves before eventOf(), so a lazy event is not built when nobody listens.
        if (!map || map->empty()) return false;
        const Value& e = eventOf(event);
        bool taken = false;
        // Unlike groupNotify, an answer of true does not end the walk: the listeners after it are
        // still called, with the same event table, and so see changes made by earlier ones.
        map->forEach([&](const Key&, const Value& fn) {
            if (fn.isFunction() && fn(e) == Value(true)) taken = true;
        });
        return taken;
    }
    static const Value& eventOf(const Value& event) { return event; }
    static const Value& eventOf(LazyEvent& event) { return event.get(); }

    void removeView() {
        if (auto r = ref()) r->remove();
    }
    // After `ms`, the view goes unless `noRemove`.
    void removeLater(double ms) {
        // Weak, so that a pending timer does not prolong the life of a view that went earlier.
        // "noRemove" is read when the timer fires, so setting it during the delay still keeps the
        // view.
        std::weak_ptr<ViewState> weak = shared_from_this();
        oneShot("view_remove_delay", ms, [weak] {
            auto s = weak.lock();
            if (s && !s->type->get("noRemove").truthy()) s->removeView();
        });
    }

    // Puts the sprite at the target's place plus `position`, which is an offset here, though
    // onDraw() takes it as the place itself. With the target at (100, 200) and a position of (10,
    // -5) the sprite goes to (110, 195). Nothing moves unless both sprites exist.
    void follow() {
        auto* s = sprite();
        auto* ts = targetSprite();
        if (!s || !ts) return;
        double dx = 0, dy = 0;
        if (!position.isNil()) {
            const Point2 at = positionOf(position);
            dx = at.x;
            dy = at.y;
        }
        s->x = ts->x + dx;
        s->y = ts->y + dy;
        // Done on each step, not just the first, so the view also changes group when the target's
        // "displayGroup" changes.
        if (auto g = targetGroup()) placeInGroup(*g, *s, type);
    }

    // Called through the target's "eventListener" group. Death is tested first, then removal, then
    // movement, and one event takes only one branch. The "targetDeath" and "targetFollow" switches
    // are on unless they are exactly false, so leaving them out means the view goes with its
    // target and follows it.
    Value followListener(const Value& event) {
        if (!ref()) return {};
        const Value nowMotion = event["nowMotion"];
        const Value name = event["name"];
        auto t = target.lock();
        if (isText(nowMotion, "death")) {
            // While an understudy plays, the target's sprite is hidden by onSprite(); it has to be
            // shown again here, or the target would die unseen.
            if (type->get("understudy").truthy())
                if (auto* ts = targetSprite()) ts->isVisible = true;
            if (type->get("targetDeath") != Value(false)) removeView();
        } else if (isText(name, "remove") && t && event["target"].object() == t) {
            // A target removed without dying takes its views along.
            leaveTarget();
            if (type->get("targetDeath") != Value(false)) removeView();
        } else if (isText(nowMotion, "move") || isText(name, "sprite")) {
            if (type->get("targetFollow") != Value(false)) follow();
        }
        return {};
    }

    // Takes the follow listener out of the target's group. Clearing followKey makes a second call
    // do nothing, which matters because both a removed target and the view's own removal lead
    // here.
    void leaveTarget() {
        if (followKey.isNil()) return;
        if (auto t = target.lock())
            removeFromGroup(t->r->path({"delegate", "eventListener"}).table(), followKey);
        followKey = Value();
        if (auto r = ref()) r->v->set(Key("indexTargetEventGroup"), Value());
    }

    // The default placing, skipped whole when an "ondraw" listener answers true. The sprite is
    // shown only once it has a display group; without one it stays hidden, until view() shows it
    // if there is a live target.
    void onDraw(const Value& event) {
        if (ask("ondraw", event)) return;
        auto* s = sprite();
        if (!s) return;
        const Point2 at = positionOf(position);
        s->x = at.x;
        s->y = at.y;
        s->alpha = numberOr(type->get("alpha"), 1);
        s->rotation = numberOr(type->get("rotation"), 0);
        s->isVisible = false;
        // Going through fabs makes the flip repeatable: 0.5 becomes -0.5, and -0.5 stays -0.5
        // instead of turning back.
        if (type->get("flip").truthy()) s->xScale = -std::fabs(s->xScale);
        if (auto g = displayAs<platform::Group>(displayGroup)) {
            s->isVisible = true;
            g->insert(shared(s));
            toFrontOrBack(*s, type);
        }
    }

    // Runs the default life of an effect: optional start delay, play, then replay or removal. The
    // "sprite" listeners are asked first, for every phase, and can stop all of it by answering
    // true; the "began" and "ended" listeners can stop only the rest of their own phase.
    void onSprite(LazyEvent& event) {
        if (ask("sprite", event)) return;
        auto v = view();
        if (!v) return;
        // Repeated at every report, so a target sprite that something else has shown meanwhile is
        // hidden again. Without a target sprite there is nobody to stand in for, and the view
        // pauses and hides itself.
        if (type->get("understudy").truthy()) {
            if (auto* ts = targetSprite()) {
                ts->isVisible = false;
            } else {
                v->pause();
                if (v->sprite()) v->sprite()->isVisible = false;
            }
        }
        // A listener that heard the event may have changed its phase.
        std::string phase = event.report.phase;
        // If the event table was made, its phase rules. A phase that is no longer text becomes
        // empty and matches no branch below.
        if (!event.made.isNil()) {
            const Value p = event.made["phase"];
            phase = p.isText() ? p.text() : std::string();
        }
        std::weak_ptr<ViewState> weak = shared_from_this();
        if (phase == "began") {
            if (hasTime("startDelay") && !params->get("isStartDelay").truthy()) {
                // The mark keeps a later "began" from starting the delay again. It is stored in
                // the caller's params table, so another view made from that same table starts
                // without the delay.
                params->set(Key("isStartDelay"), true);
                v->pause();
                if (v->sprite()) v->sprite()->isVisible = false;
                oneShot("view_start_delay", timeOfKey("startDelay"), [weak] {
                    auto s = weak.lock();
                    auto view = s ? s->view() : nullptr;
                    if (!view) return;
                    if (view->sprite()) view->sprite()->isVisible = true;
                    view->resume();
                });
                // Leaves before the "began" listeners and the "continuousTime" timer, so neither
                // runs for the report that only starts the delay.
                return;
            }
            if (ask("began", event)) return;
            if (hasTime("continuousTime")) {
                // The two times add up: with "continuousTime" 1000 and "removeDelay" 300 the view
                // goes 1300 ms after this point, unless "noRemove" is set by then.
                oneShot("view_continuous_time", timeOfKey("continuousTime"), [weak] {
                    if (auto s = weak.lock(); s && s->ref()) s->removeLater(s->timeOfKey("removeDelay"));
                });
            }
        } else if (phase == "next") {
            // The answer is ignored, as there is no default step for this phase.
            ask("next", event);
        } else if (phase == "ended") {
            if (ask("ended", event)) return;
            // An "ended" listener may have removed the view without answering true.
            if (!ref()) return;
            if (type->get("understudy").truthy())
                if (auto* ts = targetSprite()) ts->isVisible = true;
            // Counts the run in the type table. With "loop" 3 the count goes from 1 to 2 and then
            // to 3, each time replaying, and the third end fails 3 < 3: three runs in all. A
            // "loop" of 0 replays without end, and no "loop" means one run.
            if (checkLoopCountAtAfter(Value(type))) {
                // A hidden sprite is neither replayed nor removed. The flashes of
                // addCommonEffectTarget() depend on this: their "ended" listener hides them, and
                // they then wait for the next play.
                if (auto* s = sprite(); s && s->isVisible) {
                    if (auto view = this->view()) {
                        view->clearMotion();
                        view->play("normal");
                    }
                }
            } else {
                removeLater(timeOfKey("removeDelay"));
            }
        }
    }

    // True keeps the sprite on the screen.
    bool onRemove(const Value& event) {
        // Listeners are asked first, while the view is still in its groups.
        const bool kept = ask("remove", event);
        leaveTarget();
        // Uses `self` directly instead of ref(), because the entry in "viewGroup" has to go even
        // when the view no longer counts as live.
        if (auto r = self.lock()) {
            const Value key = r->v ? r->v->get("indexViewGroup") : Value();
            if (!key.isNil()) removeFromGroup(stageManager().group("viewGroup"), key);
        }
        return kept;
    }

    // The entry point for all events of the battle::View. A null reply leaves the matter to the
    // view; true is given only for a "remove" that should keep the sprite, or when a delegate
    // answers true.
    foundation::Reply handle(const foundation::NotifyEvent& e) {
        auto r = self.lock();
        // `self` is set only after View::create() has returned, so an event sent during creation
        // is dropped here.
        if (!r) return nullptr;
        // A listener may remove the view, and with it the closure that owns this state; this copy
        // keeps the members valid until the call ends.
        auto keep = shared_from_this();
        // Sprite reports take the lazy path, but a delegate gets every event in full, so the lazy
        // path is only for views without one.
        if (delegate.isNil() && e.name == "sprite") {
            LazyEvent event{*this, e, r, Value()};
            onSprite(event);
            return nullptr;
        }
        const Value event(bridge.toEvent(e, Value(r)));
        if (!delegate.isNil()) {
            // With a delegate none of the default steps run: no placing, no start delay, no loop
            // and no removal at the end. Only leaving the groups on "remove" is still done here.
            const Value answer = notifyDelegate(delegate, event);
            if (e.name == "remove") {
                // Leaves the registries all the same.
                leaveTarget();
                const Value key = r->v ? r->v->get("indexViewGroup") : Value();
                if (!key.isNil())
                    removeFromGroup(stageManager().group("viewGroup"), key);
            }
            return answer == Value(true) ? foundation::Reply(true) : foundation::Reply(nullptr);
        }
        if (e.name == "ondraw") {
            onDraw(event);
        } else if (e.name == "remove") {
            return onRemove(event) ? foundation::Reply(true) : foundation::Reply(nullptr);
        }
        return nullptr;
    }
};

// Gives a fresh empty table for anything else, so `type` and `time` can be used without a null
// check.
Value tableOr(const Value& v) {
    return v.isTable() ? v : Value(T{});
}

}  // namespace

// Makes an effect view: reads the params, creates the battle::View, registers it in "viewGroup",
// draws it, ties it to its target and starts it. The result is false without a params table or a
// text resource; otherwise it is the handle, which may already be dead if a listener removed the
// view on the way.
Value view(const Value& params) {
    const TablePtr t = params.table();
    if (!t) return false;
    const Value resource = getParam(t->get("resource"));
    const Value sheet = resource["resource"];
    if (!sheet.isText()) {
        foundation::print("actionFactory.view(): no resource");
        return false;
    }
    auto state = std::make_shared<ViewState>();
    state->params = t;
    state->type = tableOr(getParam(t->get("type"))).table();
    state->time = tableOr(getParam(t->get("time"))).table();
    // A function given as the whole position is called once, here. Functions given for its single
    // coordinates stay in the table, and positionOf() calls them at every placing.
    state->position = getParam(t->get("position"));
    state->displayGroup = getParam(t->get("displayGroup"));
    // Taken as it is: getParam() would call a delegate that is a function.
    state->delegate = t->get("delegate");
    const Value target = getParam(t->get("target"));
    // checkTargetNil() also accepts plain tables, but only an object can be held weakly and
    // followed, so a table target is treated as none.
    if (checkTargetNil(target) && target.object()) {
        state->target = target.object();
        state->hasTarget = true;
    }

    battle::ViewParams vp;
    vp.view.resource = sheet.text();
    const Value motion = resource["motion"];
    // A text names the "normal" motion, the one played below; a table maps motion names to sheet
    // motions, and entries that are not text are skipped.
    if (motion.isText()) {
        vp.view.motion["normal"] = motion.text();
    } else if (const auto& m = motion.table()) {
        m->forEach([&](const Key& k, const Value& name) {
            if (name.isText()) vp.view.motion[k.str()] = name.text();
        });
    }
    const Value size = getParam(t->get("size"));
    vp.view.xSize = number(size["x"], foundation::unitX(1));
    vp.view.ySize = number(size["y"], foundation::unitY(1));
    // This strong capture is what keeps the state alive as long as the view holds its delegate.
    vp.delegate = [state](foundation::NotifyEvent& e) -> foundation::Reply { return state->handle(e); };
    auto made = battle::View::create(vp);
    auto ref = ViewRef::wrap(made);
    // Has to come before draw(), since handle() ignores events until `self` is set.
    state->self = ref;

    auto listeners = Table::make();
    const Value given = getParam(t->get("listener"));
    // Every kind gets a map, even an empty one, so a listener can be added to it later. A given
    // function is keyed by its own identity.
    for (const char* kind : kListenerKinds) {
        auto map = Table::make();
        const Value fn = given[kind];
        if (fn.isFunction()) insertInGroup(map, fn, {}, {}, {});
        listeners->set(Key(kind), map);
    }
    ref->r->set(Key("listener"), listeners);

    // The readable tail of the group key, used by insertInGroup() only when the "addKeyName" debug
    // switch is on. The cut of 16 is the length of "resource/sprite/": sheet
    // "resource/sprite/spark" with motion "glow" gives "_spark_glow".
    std::string suffix = sheet.text();
    if (suffix.rfind("resource/sprite/", 0) == 0) suffix = "_" + suffix.substr(16);
    const auto normal = vp.view.motion.find("normal");
    suffix += "_" + (normal == vp.view.motion.end() ? std::string() : normal->second);
    const Value key =
        insertInGroup(stageManager().group("viewGroup"), Value(ref), {}, {}, Value(std::move(suffix)));
    // Kept because removal must use the key exactly as insertInGroup() returned it.
    ref->v->set(Key("indexViewGroup"), key);

    if (!made->draw()) {
        // A sheet that cannot be made: a finite run ends on the next frame.
        if (state->type->get("loop") != Value(0)) state->removeLater(state->timeOfKey("removeDelay"));
        return Value(ref);
    }
    // Listeners called while drawing may have removed the view.
    if (!ref->live()) return Value(ref);
    if (auto* s = made->sprite()) {
        if (auto scale = state->time->get("timeScale").toNumber()) s->timeScale = *scale;
    }

    if (auto live = state->liveTarget()) {
        const TablePtr listenersOfTarget = live->r->path({"delegate", "eventListener"}).table();
        if (listenersOfTarget) {
            // The target's listener group can outlive this view, so its closure must not own the
            // state.
            std::weak_ptr<ViewState> weak = state;
            auto follow = Function::make([weak](const Value& e) -> Value {
                auto s = weak.lock();
                return s ? s->followListener(e) : Value();
            });
            state->followKey = insertInGroup(listenersOfTarget, follow, {}, {}, {});
            ref->v->set(Key("indexTargetEventGroup"), state->followKey);
            ref->r->set(Key("targetEventListener"), follow);
        }
        // With a live target the target's group takes the place of the one onDraw() used, and the
        // sprite is shown even if it had no display group.
        if (auto* s = made->sprite()) {
            s->isVisible = true;
            if (auto g = state->targetGroup()) {
                g->insert(shared(s));
                toFrontOrBack(*s, state->type);
            }
            // The view takes on the target's scale by multiplying, which keeps a flip: an xScale
            // of -0.8 on a target scaled 1.5 becomes -1.2. Missing or non-numeric scales count as
            // 1.
            double xs = 1, ys = 1;
            if (auto tv = viewOfEntity(Value(live))) {
                const auto& extra = tv->data().extra;
                if (extra.is_object()) {
                    if (extra.contains("xScale") && extra["xScale"].is_number()) xs = extra["xScale"];
                    if (extra.contains("yScale") && extra["yScale"].is_number()) ys = extra["yScale"];
                }
            }
            ref->v->set(Key("xScale"), xs);
            ref->v->set(Key("yScale"), ys);
            s->xScale *= xs;
            s->yScale *= ys;
        }
        // Places the view at once instead of waiting for the target's next move; this happens even
        // when "targetFollow" is false.
        state->follow();
    }
    if (!ref->live()) return Value(ref);
    // Only an exact false holds the view back; it then stays hidden until something shows and
    // plays it.
    if (state->type->get("autoPlay") != Value(false)) {
        made->play("normal");
    } else if (auto* s = made->sprite()) {
        s->isVisible = false;
    }
    return Value(ref);
}

// Puts a view, or else a plain display object, into the row group that fits its height, and
// returns the row number, or false when neither could be placed.
Value setDisplayLayer(const Value& params) {
    const Value display = Value(stageManager().v)["display"];
    const Value given = getParam(params["view"]);
    if (auto v = viewOf(given); v && v->sprite() && !v->sprite()->isRemoved()) {
        // A fractional row goes to the row group of its whole part.
        const double row = std::clamp<double>(foundation::Y_MAX - v->data().yUnit, 1, foundation::Y_MAX);
        // Rows count against yUnit. If Y_MAX were 10, a yUnit of 2.5 would give 7.5 and so row 7,
        // while a yUnit of 12 would be held at row 1.
        const auto i = static_cast<std::int64_t>(std::floor(row));
        if (auto group = stageview::rowGroup(display, i)) {
            group->insert(shared(v->sprite()));
            if (auto ref = given.as<ViewRef>()) ref->r->set(Key("displayGroup"), DisplayRef::wrap(group));
            return i;
        }
    }
    if (auto d = displayOf(getParam(params["displayObject"]))) {
        auto* rt = platform::Runtime::currentOrNull();
        const double height = rt ? rt->contentHeight() : foundation::Y_SCREEN;
        // The row comes from the distance to the bottom edge: an object at y == height gets row
        // Y_MAX, one unit higher gets Y_MAX - 1. It is not clamped as for views, so the call
        // returns false if rowGroup() has no group for it.
        const auto i = static_cast<std::int64_t>(
            std::floor(foundation::Y_MAX - (height - d->y) / foundation::Y_UNIT_SCALE));
        if (auto group = stageview::rowGroup(display, i)) {
            group->insert(d);
            return i;
        }
    }
    return false;
}

// Merges `items`, a table of groups of effects, into the target's "effect" table. An effect under
// the same group and key is replaced; the others stay.
Value addEffectTarget(const Value& params) {
    const Value target = getParam(params["target"]);
    if (!checkTargetNil(target)) return {};
    const TablePtr effect = tableOf(target, "effect");
    const Value items = getParam(params["items"]);
    if (!effect || !items.isTable()) return {};
    items.table()->forEach([&](const Key& group, const Value& entries) {
        if (!entries.isTable()) return;
        const TablePtr slot = ensureTable(*effect, group.str());
        entries.table()->forEach([&](const Key& k, const Value& e) { slot->set(k, e); });
    });
    return {};
}

// Gives the target two reusable hit flashes, made once and kept hidden between plays, in the
// "damage" effect group.
Value addCommonEffectTarget(const Value& params) {
    const Value target = getParam(params["target"]);
    if (!checkTargetNil(target)) return {};
    const Value damage = tablejson::fromJson(foundation::defaultdata::elementalDamageSprite());
    std::weak_ptr<Object> weak = target.object();
    auto spriteOf = [](const Value& event) {
        auto v = viewOf(event["view"]);
        return v ? v->sprite() : nullptr;
    };
    auto listener = [&] {
        // Returns nil, so onDraw() still does its default placing afterwards; the blend mode is
        // not touched there and stays.
        return T{{"ondraw", Function::make([spriteOf](const Value& e) {
                      if (auto* s = spriteOf(e)) {
                          s->isVisible = false;
                          s->blendMode = platform::BlendMode::Screen;
                      }
                      return Value();
                  })},
                 {"began", Function::make([spriteOf, weak](const Value& e) {
                      auto t = weak.lock();
                      auto* s = spriteOf(e);
                      if (!t || !t->live() || !s) return Value();
                      // An alpha from 0.5 to 1.0 and a free angle at each play, so repeated
                      // flashes do not look alike.
                      s->alpha = static_cast<double>(foundation::randomInt(5, 10)) / 10;
                      s->rotation = static_cast<double>(foundation::randomInt(0, 360));
                      s->isVisible = true;
                      return Value();
                  })},
                 {"ended", Function::make([spriteOf, weak](const Value& e) {
                      if (auto* s = spriteOf(e)) s->isVisible = false;
                      auto t = weak.lock();
                      // These views loop without end, so with the target gone they have to be
                      // removed here; the true then stops the default "ended" step.
                      if (!t || !t->live()) {
                          if (auto ref = e["view"].as<ViewRef>()) ref->remove();
                          return Value(true);
                      }
                      return Value();
                  })}};
    };
    auto flash = [&](const Value& res) {
        return view(T{{"target", target},
                      {"resource", res},
                      {"type", T{{"loop", 0}, {"toFront", true}, {"autoPlay", false}, {"targetFollow", false}}},
                      {"listener", listener()}});
    };
    // Only the sheet has a fallback; the motion is taken from the damage data either way.
    const Value base = flash(T{{"resource", damage["resource"].isText()
                                                ? damage["resource"]
                                                : Value("resource/sprite/effect_elemental_damage")},
                               {"motion", damage["motion"]}});
    const Value laser = flash(
        T{{"resource", "resource/sprite/effect_elemental_damage"}, {"motion", "lightningdamage"}});
    addEffectTarget(T{{"target", target},
                      {"items", T{{"damage", T{{"baseAttack", base}, {"laserAttack", laser}}}}}});
    return {};
}

// Fills the item's placeholders, stores the built action on the target under the item's name and
// runs it. Nothing happens if any argument is missing or of the wrong kind.
Value usedItem(const Value& params) {
    const Value name = params["name"];
    const Value target = params["target"];
    const Value info = params["info"];
    const Value actionItems = params["actionItems"];
    const Value action = params["action"];
    if (name.isNil() || !checkTargetNil(target) || !info.isTable() || !actionItems.isTable() ||
        !action.isTable())
        return {};
    const Value keys = hotkeyphase::getDefaultHotkey();
    tablephase::addTable(keys, Value(hotkeyphase::getTargetHotkey(T{{"name", "oneself"}, {"target", target}})));
    tablephase::changeParams(actionItems, keys);
    auto label = [](const Value& record, const char* fallback) {
        const Value n = record["name"];
        return n.isText() ? n : Value(fallback);
    };
    const Value infoKeys = hotkeyphase::createHotkey(
        T{{"name", label(info, "info")}, {"groupOriginal", info}});
    const Value itemKeys = hotkeyphase::createHotkey(
        T{{"name", label(actionItems, "actionItems")}, {"groupOriginal", actionItems}});
    // The order matters: `actionItems` is filled before `action` takes values from it, and
    // `action` gets the general keys last, so that these can also fill what the item's values
    // brought in.
    tablephase::changeParams(actionItems, infoKeys);
    tablephase::changeParams(action, itemKeys);
    tablephase::changeParams(action, keys);
    const Value phased = tablephase::phase(action);
    const TablePtr items = tableOf(target, "items");
    if (!items) return {};
    // Stored before it is run, replacing an earlier action of the same name. A target without an
    // "items" table has already left above, and its action is not run.
    ensureTable(*items, "action")->setValue(name, phased);
    doFunc(phased["action"]);
    return {};
}

// Enters the target in the "collision" table at its column and row. It only adds: an entry made
// earlier under another cell is not taken out here.
Value updateCollisionTarget(const Value& params) {
    const Value target = getParam(params["target"]);
    if (!checkTargetNil(target)) return false;
    const Value viewValue = fieldOf(target, "view");
    auto v = viewOf(viewValue);
    double column = 0, row = 0;
    if (v) {
        column = v->data().xUnit;
        row = v->data().yUnit;
    }
    // The cells that a knockback noted, else the logical cell.
    if (auto ref = viewValue.as<ViewRef>(); ref && ref->live()) {
        if (auto x = ref->v->get("xUnit").toNumber()) column = *x;
        if (auto y = ref->v->get("yUnit").toNumber()) row = *y;
    }
    const TablePtr collision = ensureTable(*stageManager().v, "collision");
    // Whole-number keys: column, then row, then the enemy's key.
    auto nested = [](Table& t, double at) {
        // Floor, not truncation, so that cells stay even across zero: 3.7 gives 3 and -0.5 gives
        // -1.
        const Key k(static_cast<std::int64_t>(std::floor(at)));
        TablePtr inner = t.get(k).table();
        if (!inner) {
            inner = Table::make();
            t.set(k, inner);
        }
        return inner;
    };
    const TablePtr cell = nested(*nested(*collision, column), row);
    // The model's "index" if there is one, else the identity text, so that targets without an
    // index do not share an entry.
    Value key = fieldOf(target, "model")["index"];
    if (key.isNil()) key = identityText(target);
    cell->setValue(key, target);
    return {};
}

// Creates every view listed in `items`, a table of groups of view params, around one shared
// position. With a live target its display group replaces the given one.
Value viewTarget(const Value& params) {
    const Value items = getParam(params["items"]);
    if (!items.isTable()) return false;
    const Value target = getParam(params["target"]);
    const Value shared = getParam(params["position"]);
    Value group = getParam(params["displayGroup"]);
    if (checkTargetNil(target)) group = delegateOf(target)["displayGroup"];
    // Makes the text that positionOf() hands to tablephase::arithmetic: an offset of -5 becomes
    // "-=5" and 12 becomes "+=12". The sign moves into the operator, so the number is written
    // without one.
    auto offset = [](const Value& v) {
        const double n = numberOr(getParam(v));
        return Value(n < 0 ? "-=" + numberText(-n) : "+=" + numberText(n));
    };
    items.table()->forEach([&](const Key&, const Value& entries) {
        if (!entries.isTable()) return;
        entries.table()->forEach([&](const Key&, const Value& p) {
            const auto& t = p.table();
            if (!t) return;
            const Value own = getParam(t->get("position"));
            // Written into the caller's entry: after the call it holds the shared position with
            // the offsets in "xAdd" and "yAdd", no longer its own x and y.
            t->set(Key("position"), T{{"x", shared["x"]},
                                      {"y", shared["y"]},
                                      {"xAdd", offset(own["x"])},
                                      {"yAdd", offset(own["y"])}});
            t->set(Key("displayGroup"), group);
            view(p);
        });
    });
    return {};
}

// Puts the functions into `m` under their own names; the "action." prefix goes only into the name
// each Function carries.
void registerView(Table& m) {
    auto put = [&](const char* name, Function::Fn f) {
        m.set(Key(name), Value(Function::make(std::move(f), std::string("action.") + name)));
    };
    put("view", view);
    put("setDisplayLayer", setDisplayLayer);
    put("addEffectTarget", addEffectTarget);
    put("addCommonEffectTarget", addCommonEffectTarget);
    put("usedItem", usedItem);
    put("updateCollisionTarget", updateCollisionTarget);
    put("viewTarget", viewTarget);
}

}  // namespace stage::actionfactory
