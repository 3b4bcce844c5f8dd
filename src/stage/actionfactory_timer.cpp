// The only timing that a stage pause holds: `actionTimer`, a record that runs its items after
// each period and registers the pending period with the stage state, and `actionTransition`,
// a registered transition of a display object.
#include <cmath>
#include <optional>

#include "battle/view.h"
#include "platform/runtime.h"
#include "stage/actionfactory.h"
#include "stage/actionrecord.h"
#include "stage/actionsupport.h"
#include "stage/stagemanager.h"
#include "stage/tablebuilder.h"

namespace stage::actionfactory {

namespace {

// Keys the timers write at every period, made once.
const Key kTimerKey("timer");
const Key kIndexKey("indexTimerGroup");

// The group calls below once built a parameter table, which took an identity serial; one is
// still taken in its place, so that every later identity, and with it every key that a group
// makes from one, stays the same.
void skipParameterIdentity() {
    nextIdentity();
}

// A getter's value written back in place of it.
Value readBack(Table& t, const char* key, Value fallback) {
    const Value stored = t.get(key);
    // A plain value is already what would be written back.
    if (!stored.isNil() && !stored.isFunction()) return stored;
    Value v = getParam(stored);
    if (v.isNil()) v = std::move(fallback);
    t.set(Key(key), v);
    return v;
}

// A time in ms: numbers and numeric texts, never below 0; nothing for anything else.
std::optional<double> msOf(const Value& v) {
    auto n = v.toNumber();
    if (!n || std::isnan(*n)) return std::nullopt;
    return std::max(0.0, *n);
}

class Timer : public std::enable_shared_from_this<Timer> {
  public:
    std::weak_ptr<ActionRecord> record;
    TablePtr items, type, time;
    std::string name;
    Value keyBack;  // "_" and the name, added to the group key when key names are on
    double ms = 0;
    platform::TimerHandle pending;
    Value key;

    std::shared_ptr<ActionRecord> alive() const {
        auto r = record.lock();
        return r && !r->ended() ? r : nullptr;
    }

    void start() {
        auto r = alive();
        if (!r || pending.isActive()) return;
        // The pending period holds the record: a timer nobody keeps still runs out.
        pending = platform::performWithDelay(
            ms, [self = shared_from_this(), r](const platform::TimerEvent&) { self->fire(); });
        auto ref = TimerRef::wrap(pending);
        time->set(kTimerKey, ref);
        const TablePtr group = stageManager().group("timerGroup");
        skipParameterIdentity();
        key = support::insertInGroup(group, Value(ref), Value(), Value(), keyBack);
        time->set(kIndexKey, key);
    }

    void forget() {
        pending.cancel();
        pending = {};
        if (!key.isNil()) {
            const TablePtr group = stageManager().group("timerGroup");
            skipParameterIdentity();
            support::removeFromGroup(group, key);
        }
        key = Value();
        time->set(kTimerKey, Value());
        time->set(kIndexKey, Value());
    }

    void fire() {
        auto r = alive();
        if (!r) return;
        forget();
        // Every item runs, even when one of them ends the record.
        bool goOn = false;
        items->forEach([&](const Key&, const Value& item) {
            if (!item.isFunction()) return;
            if (!(item(Value(r)) == Value(false))) goOn = true;
        });
        if (!alive()) return;
        if (goOn && checkLoopCountAtAfter(Value(type)))
            start();
        else
            end();
    }

    void end() {
        auto r = record.lock();
        if (!r || r->ended()) return;
        forget();
        r->remove();
    }

    Value percent() const {
        if (!alive() || !pending.isActive()) return {};
        const double whole = std::floor(ms);
        if (whole <= 0) return 100;
        double passed;
        if (pending.isPaused()) {
            passed = ms - pending.remaining();
        } else {
            auto* rt = platform::Runtime::currentOrNull();
            const double now = rt ? rt->frameTime() : 0;
            passed = now - (pending.dueTime() - ms);
        }
        const double p = std::floor(std::floor(passed) / whole * 100);
        return std::clamp(p, 0.0, 100.0);
    }
};

}  // namespace

Value actionTimer(const Value& params) {
    TablePtr t = params.table();
    if (!t) t = Table::make();
    auto record = ActionRecord::create(t);
    auto timer = std::make_shared<Timer>();
    timer->record = record;
    const Value name = readBack(*t, "name", "");
    timer->name = name.isText() ? name.text() : identityText(name);
    timer->keyBack = std::string("_").append(timer->name);
    const Value items = readBack(*t, "items", T{});
    const Value type = readBack(*t, "type", T{});
    const Value time = readBack(*t, "time", T{});
    timer->items = items.isTable() ? items.table() : Table::make();
    timer->type = type.isTable() ? type.table() : Table::make();
    timer->time = time.isTable() ? time.table() : Table::make();
    const Value stored = timer->time->get("millisecond");
    const Value given = getParam(stored);
    if (stored.isFunction()) timer->time->set(Key("millisecond"), given);
    const auto ms = msOf(given);
    if (!ms) return Value(record);  // no period: no operations, nothing runs
    timer->ms = *ms;

    // The operations hold the timer; the timer holds the record weakly. They are stored in
    // key order into a table sized for them, so that none moves another.
    auto ops = Table::make();
    Value doFunc = Function::make([timer](const Value&) {
        timer->start();
        return Value();
    });
    Value stop = Function::make([timer](const Value&) {
        if (!timer->alive()) return Value();
        timer->type->set(Key("loop"), 1);
        timer->end();
        return Value();
    });
    Value getPercent = Function::make([timer](const Value&) { return timer->percent(); });
    Value remove = Function::make([timer](const Value&) {
        timer->end();
        return Value();
    });
    ops->reserveTexts(4);
    ops->set(Key("doFunc"), std::move(doFunc));
    ops->set(Key("getPercent"), std::move(getPercent));
    ops->set(Key("remove"), std::move(remove));
    ops->set(Key("stop"), std::move(stop));
    record->f = ops;
    timer->start();
    return Value(record);
}

Value actionTransition(const Value& params) {
    const Value given = getParam(params["displayObject"]);
    auto target = support::transitionTarget(given);
    if (!target || target->isRemoved()) return false;

    platform::TransitionParams p;
    auto number = [&](const char* key) -> std::optional<double> {
        auto n = getParam(params[key]).toNumber();
        return n && !std::isnan(*n) ? n : std::nullopt;
    };
    p.x = number("x");
    p.y = number("y");
    p.xScale = number("xScale");
    p.yScale = number("yScale");
    p.rotation = number("rotation");
    p.alpha = number("alpha");
    p.delta = getParam(params["delta"]).truthy();
    if (auto t = msOf(getParam(params["time"]))) p.time = *t;
    if (auto d = msOf(getParam(params["delay"]))) p.delay = *d;
    // Listeners are functions in their own right, not getters.
    support::startTransition(given, std::move(target), std::move(p), params["onStart"],
                             params["onComplete"]);
    return {};
}

std::shared_ptr<platform::DisplayObject> support::transitionTarget(const Value& given) {
    std::shared_ptr<platform::DisplayObject> target = displayOf(given);
    if (!target) {
        if (auto view = viewOf(given); view && view->sprite())
            target = std::static_pointer_cast<platform::DisplayObject>(
                view->sprite()->shared_from_this());
    }
    return target;
}

void support::startTransition(const Value& given, std::shared_ptr<platform::DisplayObject> target,
                              platform::TransitionParams p, const Value& onStart,
                              const Value& onComplete) {
    // Once, at the actual start: a stage resume starts the rest anew with these listeners.
    auto started = std::make_shared<bool>(false);
    if (onStart.isFunction()) {
        p.onStart = [onStart, given, started] {
            if (*started) return;
            *started = true;
            onStart(given);
        };
    }
    auto key = std::make_shared<Value>();
    p.onComplete = [onComplete, given, key] {
        if (!key->isNil()) removeFromGroup(stageManager().group("transitionGroup"), *key);
        if (onComplete.isFunction()) onComplete(given);
    };
    auto ref = TransitionRef::wrap(platform::transitionTo(target, std::move(p)));
    *key = insertInGroup(stageManager().group("transitionGroup"), Value(ref), {}, {}, {});
    ref->v->set(Key("index"), *key);
}

void registerTimers(Table& m) {
    m.set(Key("actionTimer"), Value(Function::make(actionTimer, "action.actionTimer")));
    m.set(Key("actionTransition"),
          Value(Function::make(actionTransition, "action.actionTransition")));
}

}  // namespace stage::actionfactory
