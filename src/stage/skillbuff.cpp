/*
 * Applies a set of actions to a target entity through one shared walk, doAction; the run at the
 * stop undoes the run at the start because the records keep their state in isUsed. create builds
 * the views, installs the built-in actions and starts the buff; afterwards the end timer, the
 * health ticks and the target's events drive it. A running action finds its record through keyName
 * in the action table, so keyName has to be set before it runs. Ending goes through stop, which
 * asks the delegate, walks the actions once more and releases the buff.
 */
#include "stage/skillbuff.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "foundation/addedlocation.h"
#include "platform/runtime.h"
#include "platform/timer.h"
#include "stage/actionfactory.h"
#include "stage/actionrecord.h"
#include "stage/actionsupport.h"
#include "stage/consumable.h"
#include "stage/entity.h"
#include "stage/stagemanager.h"
#include "stage/tablebuilder.h"
#include "stage/viewevents.h"

namespace stage {

using namespace actionfactory;
using support::fieldOf;

namespace {

// setAction installs a function for each of these names that the action table holds; apart from
// "on", other keys have to bring their own function.
const char* const kBuiltIns[] = {"maxHealth", "moveDistance", "health", "switch"};

// Clock of startTime and endTime, in the same milliseconds as continuousTime; without a runtime it
// reads 0.
double now() {
    auto* rt = platform::Runtime::currentOrNull();
    return rt ? rt->frameTime() : 0;
}

// A number of a record, or 0 (texts that read as numbers count).
double num(const Value& v) {
    // A NaN would spread through the sums below and fail their comparisons, so it counts as 0 too.
    auto n = v.toNumber();
    return n && !std::isnan(*n) ? *n : 0;
}

// sprite() hands out a raw pointer while the group's insert is given a shared one, so ownership is
// taken from the object itself; null stays null.
std::shared_ptr<platform::DisplayObject> shared(platform::DisplayObject* d) {
    return d ? d->shared_from_this() : nullptr;
}

// Per view: its name as the buff reports it, its offset and the bridge of its reports.
struct BuffView {
    // Both links are weak: the view's delegate holds this state, and a strong ref back to the view
    // would keep the pair alive for good.
    std::weak_ptr<SkillBuff> buff;
    std::weak_ptr<ViewRef> ref;
    std::string name;  // "frontView" or "backView"
    double x = 0, y = 0;
    Value key;  // in the stage's viewGroup
    ViewEventBridge bridge;
};

}  // namespace

std::shared_ptr<SkillBuff> SkillBuff::create(const Value& params) {
    const TablePtr p = params.table();
    if (!p) return nullptr;
    std::shared_ptr<SkillBuff> b(new SkillBuff());
    Value model = p->get("model");
    // Without a model table one is built from the loose fields. A continuousTime that is no number
    // becomes 0, which continuousTimerOn takes as no time limit.
    if (!model.isTable()) {
        const Value name = p->get("name");
        const Value time = p->get("continuousTime");
        model = T{{"name", name.isNil() ? Value("buff") : name},
                  {"continuousTime", time.toNumber() ? time : Value(0)},
                  {"type", T{}}};
    }
    b->v->set(Key("model"), model);
    b->v->set(Key("action"), p->get("action").isTable() ? p->get("action") : Value(T{}));
    b->v->set(Key("type"), p->get("type").isTable() ? p->get("type") : Value(T{}));
    b->v->set(Key("target"), p->get("target"));
    b->v->set(Key("ground"), p->get("ground"));
    b->v->set(Key("begin"), p->get("begin"));
    b->r->set(Key("delegate"), p->get("delegate"));

    // The operation table: each entry calls the live record.
    std::weak_ptr<SkillBuff> weak = b;
    b->f = Table::make();
    // The functions sit in f, which the buff owns, so they hold the buff weakly; a strong pointer
    // would make a cycle. Once the buff is gone they answer an empty value.
    auto op = [&](const char* name, std::function<Value(SkillBuff&, const Value&)> body) {
        b->f->set(Key(name), Function::make([weak, body](const Value& arg) -> Value {
                      auto s = weak.lock();
                      return s && s->live() ? body(*s, arg) : Value();
                  }));
    };
    op("init", [](SkillBuff& s, const Value&) { s.init(); return Value(); });
    op("draw", [](SkillBuff& s, const Value&) { s.draw(); return Value(); });
    op("doAnimation", [](SkillBuff& s, const Value&) { s.doAnimation(); return Value(); });
    op("setAction", [](SkillBuff& s, const Value& a) { s.setAction(a); return Value(); });
    op("doAction", [](SkillBuff& s, const Value&) { s.doAction(); return Value(); });
    op("setTarget", [](SkillBuff& s, const Value& e) { s.setTarget(e); return Value(); });
    op("removeTarget", [](SkillBuff& s, const Value&) { s.removeTarget(); return Value(); });
    op("targetActionListener", [](SkillBuff& s, const Value& e) { return s.targetActionListener(e); });
    op("continuousTimerOn", [](SkillBuff& s, const Value&) { s.continuousTimerOn(); return Value(); });
    op("continuousTimerOff", [](SkillBuff& s, const Value&) { s.continuousTimerOff(); return Value(); });
    op("addContinuousTimer", [](SkillBuff& s, const Value& ms) { s.addContinuousTimer(ms); return Value(); });
    op("buffOn", [](SkillBuff& s, const Value&) { s.buffOn(); return Value(); });
    op("buffOff", [](SkillBuff& s, const Value&) { s.buffOff(); return Value(); });
    op("ValueChangeOn", [](SkillBuff& s, const Value&) { s.valueChangeOn(); return Value(); });
    op("ValueChangeOff", [](SkillBuff& s, const Value&) { s.valueChangeOff(); return Value(); });

    // The order matters: start draws the views and runs the actions, so the views and the built-in
    // functions in f have to exist before it.
    b->makeViews(p->get("view"));
    b->setAction(params);
    b->start();
    return b;
}

Value SkillBuff::self() {
    return Value(std::static_pointer_cast<SkillBuff>(shared_from_this()));
}

// Hands the delegate's answer back. Callers compare it with true, which refuses a stop or a remove
// and keeps an ended view from replaying.
Value SkillBuff::report(const Value& event) {
    return live() ? notifyDelegate(r->get("delegate"), event) : Value();
}

void SkillBuff::makeViews(const Value& views) {
    auto group = Table::make();
    v->set(Key("view"), group);
    std::weak_ptr<SkillBuff> weak = std::static_pointer_cast<SkillBuff>(shared_from_this());
    for (const char* side : {"front", "back"}) {
        const Value spec = views[side];
        // A side without a text resource gets no view and no key in the group; the loops over
        // front and back skip it.
        if (!spec.isTable() || !spec["resource"].isText()) continue;
        auto state = std::make_shared<BuffView>();
        state->buff = weak;
        state->name = std::string(side) + "View";
        state->x = num(spec["x"]);
        state->y = num(spec["y"]);
        battle::ViewParams vp;
        vp.view.resource = spec["resource"].text();
        // The views are played as "normal" throughout; the spec only picks the motion behind that
        // name, "effect" by default.
        vp.view.motion["normal"] = spec["motion"].isText() ? spec["motion"].text() : "effect";
        vp.view.xSize = spec["xSize"].toNumber().value_or(foundation::unitX(1));
        vp.view.ySize = spec["ySize"].toNumber().value_or(foundation::unitX(1));
        vp.delegate = [state](foundation::NotifyEvent& e) -> foundation::Reply {
            auto ref = state->ref.lock();
            // state->ref is set after View::create returns, so an event raised during the creation
            // finds no ref and is dropped.
            if (!ref) return nullptr;
            auto buff = state->buff.lock();
            // Only the reports depend on the buff; the viewGroup entry is still added and removed
            // for a view whose buff is gone.
            const bool alive = buff && buff->live();
            const Value event(state->bridge.toEvent(e, Value(ref)));
            if (e.name == "ondraw") {
                // The group gets a getter that holds the view weakly, so its entry does not keep a
                // removed view alive.
                auto getter = Function::make([weakRef = state->ref](const Value&) -> Value {
                    auto r = weakRef.lock();
                    return r && r->live() ? Value(r) : Value();
                });
                state->key = groupInsert(T{{"group", stageManager().group("viewGroup")},
                                           {"item", getter},
                                           {"keyAddBack", "_skillbuff_" + state->name}});
                if (ref->live()) ref->v->set(Key("indexViewGroup"), state->key);
                if (alive)
                    buff->report(T{{"name", "ondraw"}, {"target", Value(buff)}, {"view", Value(ref)}});
            } else if (e.name == "sprite") {
                Value answer;
                if (alive)
                    answer = buff->report(T{{"name", "sprite"},
                                            {"target", Value(buff)},
                                            {"viewname", state->name},
                                            {"view", Value(ref)},
                                            {"phase", event["phase"]}});
                // With no live buff the answer stays empty and the view replays as well; only an
                // answer of true prevents it.
                if (answer != Value(true) && event["phase"] == Value("ended")) {
                    // The views loop until they are removed.
                    if (auto view = ref->get()) {
                        view->clearMotion();
                        view->play("normal");
                    }
                }
            } else if (e.name == "remove") {
                // The key exists only after ondraw, so a view removed before that has nothing to
                // take out. Clearing it keeps a second remove event from touching the group.
                if (!state->key.isNil())
                    groupRemove(T{{"group", stageManager().group("viewGroup")}, {"key", state->key}});
                state->key = Value();
            }
            return nullptr;
        };
        auto ref = ViewRef::wrap(battle::View::create(vp));
        state->ref = ref;
        group->set(Key(side), ref);
        // The offsets, for the views' placement on the target's sprite.
        ref->v->set(Key("x"), state->x);
        ref->v->set(Key("y"), state->y);
    }
}

// Without a usable target there is no drawing, no action and no end timer. The start report comes
// last, when the delegate can already see what the actions did.
void SkillBuff::start() {
    if (!live() || !checkTargetNil(v->get("target"))) return;
    init();
    doAction();
    continuousTimerOn();
    report(T{{"name", "start"}, {"target", v->get("target")}, {"buff", self()}});
}

void SkillBuff::init() {
    draw();
    setTarget(v->get("target"));
}

void SkillBuff::draw() {
    if (!live()) return;
    const TablePtr views = v->get("view").table();
    if (!views) return;
    for (const char* side : {"front", "back"}) {
        auto view = viewOf(views->get(side));
        if (!view) continue;
        view->draw();
        view->play("normal");
        if (auto* s = view->sprite()) {
            s->toBack();
            // Hidden until a sprite event of the target gives it a position in
            // targetActionListener.
            s->isVisible = false;
        }
    }
}

void SkillBuff::doAnimation() {
    if (!live()) return;
    const TablePtr views = v->get("view").table();
    if (!views) return;
    for (const char* side : {"front", "back"}) {
        if (auto view = viewOf(views->get(side))) {
            view->clearMotion();
            view->play("normal");
        }
    }
}

// Only the presence of a built-in name is taken from params. The installed function looks its
// numbers up when it runs, through entry() in the buff's own action table.
void SkillBuff::setAction(const Value& params) {
    if (!live() || !f) return;
    const TablePtr action = params["action"].table();
    if (!action) return;
    std::weak_ptr<SkillBuff> weak = std::static_pointer_cast<SkillBuff>(shared_from_this());
    for (const char* name : kBuiltIns) {
        if (action->get(name).isNil()) continue;
        const std::string key = name;
        f->set(Key(key), Function::make([weak, key](const Value&) -> Value {
                   auto s = weak.lock();
                   if (!s || !s->live()) return {};
                   if (key == "health") {
                       s->healthAction();
                       return {};
                   }
                   if (key == "switch") return {};
                   const TablePtr e = s->entry();
                   const TablePtr model = support::modelOf(s->v->get("target"));
                   if (!e || !model) return {};
                   // isUsed switches between the passes: unset or false applies the change, true
                   // takes it back.
                   if (e->get("isUsed") != Value(true))
                       s->valueChangeOn();
                   else
                       s->valueChangeOff();
                   // Both passes fill the health up to the new maximum: with maxHealth 100, health
                   // 40 and addPercent 20 the start gives 120 of 120 and the stop 100 of 100.
                   if (key == "maxHealth") {
                       double max = num(model->get("maxHealth"));
                       if (max < 0) max = 0;
                       model->set(Key("maxHealth"), max);
                       model->set(Key("health"), max);
                   } else if (num(model->get("moveDistance")) < 0) {
                       model->set(Key("moveDistance"), 0);
                   }
                   return {};
               }));
    }
}

// The record of the action that is running, picked by keyName; null when that key holds no table.
TablePtr SkillBuff::entry() const {
    if (!live()) return nullptr;
    const TablePtr action = v->get("action").table();
    if (!action) return nullptr;
    const Value key = action->get("keyName");
    const auto k = Key::from(key);
    return k ? action->get(*k).table() : nullptr;
}

// One walk serves both passes without knowing which one it is; isUsed in the records and, for
// health, offPass_ decide.
void SkillBuff::doAction() {
    if (!live()) return;
    const TablePtr action = v->get("action").table();
    if (!action) return;
    const Value me = self();
    for (const Key& key : action->keys()) {
        // The action just run may have ended the buff, and onRemove drops f, so both are tested
        // again each round.
        if (!live() || !f) return;
        // keyName lives in the same table as the actions, and the on entries get their own loop
        // below.
        if (key == Key("on") || key == Key("keyName")) continue;
        // Cleared first so that a key without a function does not leave the previous action's name
        // in place.
        action->set(Key("keyName"), Value());
        const Value op = f->get(key);
        if (op.isFunction()) {
            action->set(Key("keyName"), key.toValue());
            op(me);
        } else if (const Value fnValue = action->get(key); fnValue.isFunction()) {
            // Installed at its first pass; its entry from then on holds its state.
            action->set(Key("keyName"), key.toValue());
            // Replaced before the call, so the function already finds an empty record under
            // keyName.
            action->set(key, T{});
            f->set(key, fnValue);
            fnValue(me);
        }
    }
    if (!live()) return;
    if (const TablePtr on = action->get("on").table()) {
        for (const Key& name : on->keys()) {
            if (!live()) return;
            const TablePtr e = on->get(name).table();
            if (!e) continue;
            action->set(Key("keyName"), name.toValue());
            // An on entry runs once in each direction: unset applies it, true takes it back, and
            // false, left by buffOff or by an on pass that set nothing, is passed over.
            const Value used = e->get("isUsed");
            if (used.isNil())
                buffOn();
            else if (used == Value(true))
                buffOff();
        }
    }
}

// The on entry under `keyName`.
namespace {
TablePtr onEntry(const TablePtr& action) {
    if (!action) return nullptr;
    const auto k = Key::from(action->get("keyName"));
    const TablePtr on = action->get("on").table();
    return k && on ? on->get(*k).table() : nullptr;
}
}  // namespace

void SkillBuff::buffOn() {
    if (!live()) return;
    const TablePtr e = onEntry(v->get("action").table());
    if (!e) return;
    // Marked false before the checks, so the stop does not try to take back an entry that could
    // not be applied.
    e->set(Key("isUsed"), false);
    const Value value = e->get("value");
    if (!checkTargetNil(v->get("target")) || value.isNil()) return;
    // The add form only records its amount; no caller changes anything with it.
    const double addValue = num(e->get("addValue")), addPercent = num(e->get("addPercent"));
    if ((addValue != 0 || addPercent != 0) && value.isNumber()) {
        // With value 200, addValue 5 and addPercent 10 the recorded amount is 5 + 20 = 25.
        e->set(Key("changeValue"), addValue + value.number() * addPercent / 100);
        e->set(Key("isUsed"), true);
    }
    const TablePtr set = e->get("setValue").table();
    const TablePtr target = value.table();
    if (!set || !target) return;
    // A key already there has its old value kept in baseItem. A missing integer key appends the
    // item wherever the key points, and addKey keeps the place: key 9 on a list of 3 lands at 4.
    set->forEach([&](const Key& k, const Value& x) {
        if (target->has(k)) {
            e->set(Key("baseItem"), target->get(k));
            target->set(k, x);
        } else if (k.isInteger()) {
            target->append(x);
            e->set(Key("addKey"), static_cast<std::int64_t>(target->length()));
        } else {
            target->set(k, x);
        }
    });
    e->set(Key("isUsed"), true);
}

void SkillBuff::buffOff() {
    if (!live()) return;
    const TablePtr e = onEntry(v->get("action").table());
    if (!e) return;
    e->set(Key("isUsed"), false);
    const Value value = e->get("value");
    if (!checkTargetNil(v->get("target")) || value.isNil()) return;
    const TablePtr set = e->get("setValue").table();
    const TablePtr target = value.table();
    if (!set || !target) return;
    set->forEach([&](const Key& k, const Value&) {
        // A name that the on pass added is found here as well; with no baseItem stored it is set
        // back to an empty value.
        if (target->has(k)) {
            target->set(k, e->get("baseItem"));
        } else if (k.isInteger()) {
            const auto at = static_cast<std::int64_t>(num(e->get("addKey")));
            const auto n = static_cast<std::int64_t>(target->length());
            if (at >= 1 && at <= n) {
                // Closes the gap of the appended item: with addKey 4 in a list of 6, items 5 and 6
                // move to 4 and 5 and slot 6 is emptied.
                for (std::int64_t j = at; j < n; ++j) target->set(Key(j), target->get(j + 1));
                target->set(Key(n), Value());
            }
        }
    });
}

void SkillBuff::valueChangeOn() {
    const TablePtr e = entry();
    const TablePtr model = live() ? support::modelOf(v->get("target")) : nullptr;
    if (!e) return;
    const double addValue = num(e->get("addValue")), addPercent = num(e->get("addPercent"));
    if ((addValue == 0 && addPercent == 0) || !model) {
        // An entry with no amount stays at false, so the next pass does not call valueChangeOff
        // for it.
        e->set(Key("isUsed"), false);
        return;
    }
    const Key field(v->path({"action", "keyName"}).text());
    // The percentage is of the field's value at this moment. A moveDistance of 200 with addValue
    // 10 and addPercent 25 gives a change of 60 and a new value of 260.
    const double change = addValue + num(model->get(field)) * addPercent / 100;
    e->set(Key("changeValue"), change);
    model->set(field, num(model->get(field)) + change);
    e->set(Key("isUsed"), true);
}

void SkillBuff::valueChangeOff() {
    const TablePtr e = entry();
    const TablePtr model = live() ? support::modelOf(v->get("target")) : nullptr;
    if (!e) return;
    const double addValue = num(e->get("addValue")), addPercent = num(e->get("addPercent"));
    if ((addValue != 0 || addPercent != 0) && model) {
        const Key field(v->path({"action", "keyName"}).text());
        // Subtracts the stored amount instead of working out the percentage again, so changes made
        // in between survive: 260 raised to 300 by others becomes 240.
        model->set(field, num(model->get(field)) - num(e->get("changeValue")));
    }
    e->set(Key("isUsed"), false);
}

// Arms the next tick of one health record; healthTick calls it again after a tick. The ticks leave
// isUsed alone while they go on, and false marks the record as finished.
void SkillBuff::healthAction() {
    const TablePtr e = entry();
    if (!e) return;
    // Cancelled before the exits below, so a record has one pending tick at most and a stop leaves
    // none.
    if (auto pending = e->get("timer").as<TimerRef>()) pending->handle.cancel();
    e->set(Key("timer"), Value());
    if (!checkTargetNil(v->get("target")) || e->get("isUsed") == Value(false)) return;
    if (offPass_) {
        // The stop ends the ticks.
        e->set(Key("isUsed"), false);
        return;
    }
    // duration is the wait before each tick, not the length of the whole effect.
    const double duration = num(e->get("duration"));
    if (duration <= 0 || (num(e->get("addValue")) == 0 && num(e->get("addPercent")) == 0)) {
        e->set(Key("isUsed"), false);
        return;
    }
    const double count = num(e->get("count"));
    if (count > 0) {
        const double checked = num(e->get("countChecker"));
        // The count goes up when a tick is armed: with count 3 the calls store 1, 2 and 3, and the
        // fourth ends the record after three ticks. Without a positive count there is no such
        // limit.
        if (checked >= count) {
            e->set(Key("isUsed"), false);
            return;
        }
        e->set(Key("countChecker"), checked + 1);
    }
    // A plain engine timer: the ticks run on through a stage pause.
    std::weak_ptr<SkillBuff> weak = std::static_pointer_cast<SkillBuff>(shared_from_this());
    std::weak_ptr<Table> weakEntry = e;
    auto timer = platform::performWithDelay(duration, [weak, weakEntry](const platform::TimerEvent&) {
        auto s = weak.lock();
        auto entry = weakEntry.lock();
        if (s && s->live() && entry) s->healthTick(entry);
    });
    e->set(Key("timer"), TimerRef::wrap(timer));
}

void SkillBuff::healthTick(const TablePtr& e) {
    const Value target = v->get("target");
    const TablePtr model = support::modelOf(target);
    // Returning without arming again ends the ticks once the target is gone.
    if (!checkTargetNil(target) || !model) return;
    e->set(Key("timer"), Value());
    const double health = num(model->get("health")), max = num(model->get("maxHealth"));
    // A target at full health or at 0 is left alone, yet the next tick is still armed.
    if (health < max && health > 0) {
        // The percentage is of the maximum, not of the current health: max 400 with addValue 10
        // and addPercent 5 heals 30.
        const double amount = num(e->get("addValue")) + max * num(e->get("addPercent")) / 100;
        if (amount < 0) {
            damageTarget(T{{"target", target}, {"value", -amount}});
        } else {
            model->set(Key("health"), health + amount);
            const Value event = T{{"name", "changeHealth"}, {"target", target}, {"value", amount}};
            if (auto entity = support::entityOf(target))
                entity->notify(event);
            else
                notifyDelegate(support::delegateOf(target), event);
        }
    }
    // The damage or a receiver of the event may have ended the buff or changed its target, so both
    // are looked up again.
    if (!live()) return;
    // The gain was added without a limit: 390 + 30 of 400 is cut back to 400 here, while the event
    // above carried the full 30.
    if (const TablePtr m = support::modelOf(v->get("target")))
        m->set(Key("health"), std::clamp(num(m->get("health")), 0.0, num(m->get("maxHealth"))));
    // Again from the top, which arms the next tick; the entry is found by its own key.
    const TablePtr action = v->get("action").table();
    if (!action) return;
    Value key;
    action->forEach([&](const Key& k, const Value& x) {
        if (x == Value(e)) key = k.toValue();
        return key.isNil();
    });
    if (key.isNil()) return;
    // keyName may still point to whichever action doAction ran last, and healthAction works on the
    // record it points to.
    action->set(Key("keyName"), key);
    healthAction();
}

// Callers have to make sure that model is a table. The loop count comes from the model's count, 1
// when absent.
void SkillBuff::armEndTimer(double period) {
    const TablePtr model = v->get("model").table();
    const double count = model->get("count").toNumber().value_or(1);
    std::weak_ptr<SkillBuff> weak = std::static_pointer_cast<SkillBuff>(shared_from_this());
    auto stopper = Function::make([weak](const Value&) -> Value {
        if (auto s = weak.lock(); s && s->live()) s->stop();
        return {};
    });
    model->set(Key("continuousTimer"),
               actionTimer(T{{"name", "skillbuff_continuousTime"},
                             {"time", T{{"millisecond", period}}},
                             {"type", T{{"loop", count}}},
                             {"items", T{{1, stopper}}}}));
}

void SkillBuff::continuousTimerOn() {
    if (!live()) return;
    const TablePtr model = v->get("model").table();
    if (!model) return;
    const double time = num(model->get("continuousTime"));
    // No positive time means no end timer: the buff then lasts until something else stops it.
    if (time <= 0) return;
    // Has to come before the new times are written, since it clears startTime and endTime along
    // with the old timer.
    continuousTimerOff();
    model->set(Key("startTime"), now());
    model->set(Key("endTime"), now() + time);
    armEndTimer(time);
}

void SkillBuff::continuousTimerOff() {
    if (!live()) return;
    const TablePtr model = v->get("model").table();
    if (!model) return;
    if (auto timer = model->get("continuousTimer").as<ActionRecord>(); timer && !timer->ended())
        timer->f->get("remove")();
    model->set(Key("continuousTimer"), Value());
    model->set(Key("startTime"), Value());
    model->set(Key("endTime"), Value());
}

void SkillBuff::addContinuousTimer(const Value& given) {
    if (!live()) return;
    const TablePtr model = v->get("model").table();
    const auto ms = given.toNumber();
    if (!model || !ms || std::isnan(*ms) || model->get("endTime").isNil()) return;
    const double end = num(model->get("endTime"));
    const double until = now() + *ms;
    // Only a later end counts: at 2500 with the end at 3000, 300 ms changes nothing, while 1500 ms
    // moves the end to 4000.
    if (until <= end) return;
    if (auto timer = model->get("continuousTimer").as<ActionRecord>(); timer && !timer->ended())
        timer->f->get("remove")();
    // With start 1000 and continuousTime 2000 that makes 2000 + 4000 - 3000 = 3000 in total, so
    // the end is 1000 + 3000 = 4000. The new timer runs just the 1500 ms still left.
    const double time = num(model->get("continuousTime")) + until - end;
    model->set(Key("continuousTime"), time);
    model->set(Key("endTime"), num(model->get("startTime")) + time);
    armEndTimer(*ms);
}

Value SkillBuff::getPercent() const {
    if (!live()) return {};
    auto timer = v->path({"model", "continuousTimer"}).as<ActionRecord>();
    if (!timer || timer->ended()) return {};
    return timer->f->get("getPercent")();
}

void SkillBuff::setTarget(const Value& entity) {
    // An unusable entity leaves the present target and its listener in place.
    if (!live() || !checkTargetNil(entity)) return;
    // Leaving the old group first keeps the listener in one group at a time. It also clears
    // target, so the new one is stored afterwards.
    removeTarget();
    v->set(Key("target"), entity);
    const Value listeners = support::delegateOf(entity)["eventListener"];
    // Such a target is kept, but without its events the views are not placed or shown.
    if (!listeners.isTable()) return;
    std::weak_ptr<SkillBuff> weak = std::static_pointer_cast<SkillBuff>(shared_from_this());
    auto listener = Function::make([weak](const Value& event) -> Value {
        auto s = weak.lock();
        return s ? s->targetActionListener(event) : Value();
    });
    r->set(Key("listener"), listener);
    // The group itself, so that the listener leaves it even after the target is gone.
    r->set(Key("listenerGroup"), listeners);
    v->set(Key("index"), groupInsert(T{{"group", listeners}, {"item", listener}}));
}

void SkillBuff::removeTarget() {
    if (!live()) return;
    const Value listener = r->get("listener");
    const Value listeners = r->get("listenerGroup");
    if (!listener.isNil() && listeners.isTable()) {
        // The stored key is tried first; when that does not answer true, the listener itself is
        // used to find the entry.
        if (!(groupRemove(T{{"group", listeners}, {"key", v->get("index")}}) == Value(true)))
            groupRemoveItem(T{{"group", listeners}, {"item", listener}});
    }
    r->set(Key("listener"), Value());
    r->set(Key("listenerGroup"), Value());
    v->set(Key("index"), Value());
    v->set(Key("target"), Value());
}

Value SkillBuff::targetActionListener(const Value& event) {
    if (!live()) return {};
    const Value target = v->get("target");
    if (!checkTargetNil(target)) {
        stop();
        return {};
    }
    const Value name = event["name"];
    const Value from = event["target"];
    // An event without a target object counts as the target's own; the death of another entity is
    // ignored.
    const bool aboutTarget = !from.object() || from.object() == target.object();
    if ((name == Value("death") || name == Value("remove")) && aboutTarget) {
        // Only an explicit false keeps the buff running; a missing targetDeath stops it.
        if (v->path({"type", "targetDeath"}) != Value(false)) stop();
        return {};
    }
    if (name != Value("sprite")) return {};
    auto targetView = support::viewOfEntity(target);
    auto* ts = targetView ? targetView->sprite() : nullptr;
    if (!ts) {
        stop();
        return {};
    }
    const TablePtr views = v->get("view").table();
    if (!views) return {};
    auto group = displayAs<platform::Group>(support::delegateOf(target)["displayGroup"]);
    for (const char* side : {"front", "back"}) {
        const Value ref = views->get(side);
        auto view = viewOf(ref);
        auto* s = view ? view->sprite() : nullptr;
        if (!s || s->isRemoved()) continue;
        // Follows the target on each sprite event: target x 100 and offset 12 give 112.
        s->x = ts->x + num(fieldOf(ref, "x"));
        s->y = ts->y + num(fieldOf(ref, "y"));
        // Sharing the target's display group lets the front view lie above the entity and the back
        // view below it.
        if (group && !group->isRemoved()) {
            group->insert(shared(s));
            if (side[0] == 'f')
                s->toFront();
            else
                s->toBack();
        }
        s->isVisible = true;
    }
    return {};
}

bool SkillBuff::stop() {
    if (!live()) return false;
    // Asked before anything is undone, so a refusal leaves the buff and its actions running.
    if (report(T{{"name", "stop"}, {"target", self()}}) == Value(true)) return true;
    // Set only around this walk: it tells healthAction to end its ticks instead of arming another.
    offPass_ = true;
    doAction();
    offPass_ = false;
    return remove();
}

bool SkillBuff::remove() {
    if (!live()) return false;
    if (report(T{{"name", "remove"}, {"target", v->get("target")}, {"buff", self()}}) == Value(true))
        return true;
    // The qualified name is needed: a plain remove() would call this method again.
    Object::remove();
    return false;
}

void SkillBuff::onRemove() {
    if (v) {
        // The delegate goes first, so reports made during the teardown have no receiver.
        r->set(Key("delegate"), Value());
        continuousTimerOff();
        removeTarget();
        f.reset();
        // Lets go of the caller's table without altering its records.
        v->set(Key("action"), Value());
        if (const TablePtr views = v->get("view").table()) {
            for (const char* side : {"front", "back"}) {
                const Value ref = views->get(side);
                if (auto o = ref.object(); o && o->live()) o->remove();
            }
        }
    }
    // The steps above still read v and r, so the base class's release comes after them.
    Object::onRemove();
}

namespace skillbuff {

Value create(const Value& params) {
    // Script callers get an empty value in place of a null pointer.
    auto b = SkillBuff::create(params);
    return b ? Value(b) : Value();
}

TablePtr module() {
    // Built at the first call and shared by later ones.
    static TablePtr m = T{{"create", Function::make([](const Value& p) { return create(p); }, "skillbuff.create")}};
    return m;
}

}  // namespace skillbuff

}  // namespace stage
