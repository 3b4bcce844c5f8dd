// The AI driver: `actionOrder` walks an entity's steps on a cooldown, and `actionPlay` and
// `actionStop` switch an entity's AI on and off.
#include <cmath>
#include <optional>

#include "stage/actionfactory.h"
#include "stage/actionrecord.h"
#include "stage/tablebuilder.h"

namespace stage::actionfactory {

namespace {

constexpr double kDefaultCooldownMs = 1000;
// Keys an order writes at every step, made once.
const Key kCooltimeKey("cooltime");
const Key kIndexItemKey("indexItem");

// An object that is no longer live reads as nil here, so callers need no check of their own before
// asking for a field.
Value fieldOf(const Value& holder, const char* key) {
    if (const auto& o = holder.object()) return o->live() ? o->v->get(key) : Value();
    return holder[key];
}

// Evaluates a getter once and stores the result in its place, so later reads of the table see the
// same value. Nil becomes an empty table, which is stored too.
Value readBack(Table& t, const char* key) {
    const Value stored = t.get(key);
    // A plain value is already what would be written back.
    if (!stored.isNil() && !stored.isFunction()) return stored;
    Value v = getParam(stored);
    if (v.isNil()) v = T{};
    t.set(Key(key), v);
    return v;
}

// The record's operations own the Order, while the Order points back weakly, so the two don't keep
// each other alive. The cooldown's callback is weak as well: whoever wants the order to go on must
// keep the record.
class Order : public std::enable_shared_from_this<Order> {
  public:
    std::weak_ptr<ActionRecord> record;
    Value entity;  // held for the life of the record
    TablePtr params, items, type, time;

    std::shared_ptr<ActionRecord> alive() const {
        auto r = record.lock();
        return r && !r->ended() ? r : nullptr;
    }

    // Does nothing the second time, since alive() is then null. The pending cooldown is removed
    // before the record, so that no timer is left running for an ended order.
    void end() {
        if (auto r = alive()) {
            if (auto cooldown = params->get("cooltime").as<ActionRecord>(); cooldown && cooldown->f) {
                const Value remove = cooldown->f->get("remove");
                if (remove.isFunction()) remove();
            }
            params->set(kCooltimeKey, Value());
            r->remove();
        }
    }

    // Steps are tried in a loop, not by recursion, until one acts or the pass has been tried.
    Value cycle() {
        for (;;) {
            auto r = alive();
            // Returning without wait() breaks the chain of cooldowns, which is how a stopped
            // entity comes to rest. indexItem is left as it was, so a later cycle goes on with the
            // step after it.
            if (!r || !checkIsAction(entity)) return false;
            const auto n = static_cast<std::int64_t>(items->length());
            const auto idx = params->get("indexItem").toNumber();
            // indexItem is the 1-based step tried last; without one the pass starts at 1. With
            // three steps and an index of 3, `at` is 4, so the loop rule is asked and, if it
            // agrees, the pass restarts at 1. An empty list ends the order without asking.
            std::int64_t at = idx ? static_cast<std::int64_t>(*idx) + 1 : 1;
            if (n == 0 || (at > n && !checkLoopCountAtAfter(Value(type)))) {
                end();
                return true;
            }
            if (at > n) at = 1;
            // Must be stored before the loop continues: the next turn reads it back, and without
            // it the same failing step would be tried forever.
            params->set(kIndexItemKey, at);
            bool acted = false;
            if (const TablePtr step = items->get(at).table()) {
                step->forEach([&](const Key&, const Value& entry) {
                    // Each entry of the step runs, even after one has acted. Any result but false
                    // counts as acting; a step that isn't a table counts as not having acted.
                    if (!(doFunc(entry) == Value(false))) acted = true;
                });
            }
            // An entry may have ended the order itself, and then no new cooldown may be started.
            if (!alive()) return true;
            if (acted) {
                // Turns the list into priorities: if step 1 fails and step 2 acts, the next cycle
                // tries step 1 again instead of step 3.
                if (type->get("oneAction") == Value(true)) params->set(kIndexItemKey, Value());
            } else if (n > 1 && at < n) {
                continue;
            }
            wait();
            return true;
        }
    }

    void wait() {
        // Keeps to one cooldown at a time, even when cycle is called from outside while one is
        // pending.
        if (auto pending = params->get("cooltime").as<ActionRecord>(); pending && !pending->ended())
            return;
        const auto read = getParam(time->get("millisecond")).toNumber();
        const double ms =
            read && !std::isnan(*read) ? std::max(0.0, *read) : kDefaultCooldownMs;
        const Value model = fieldOf(entity, "model");
        const Value name = model["name"];
        std::weak_ptr<Order> weak = shared_from_this();
        auto item = Function::make([weak](const Value&) {
            auto self = weak.lock();
            if (!self || !self->alive()) return Value();
            // The timer runs its items before it ends its own record, so that record still counts
            // as pending here. Unless the slot is cleared first, wait() inside cycle() would
            // return early and the order would stall.
            self->params->set(kCooltimeKey, Value());
            self->cycle();
            return Value(true);
        });
        // Tables of its own: the order's `time` must stay a getter for the next cooldown.
        const Value cooldown =
            actionTimer(T{{"name", (name.isText() ? name.text() : std::string()) +
                                       "_ActionOrder_cooltime"},
                          {"items", T{{1, item}}},
                          {"type", T{{"loop", 1}}},
                          {"time", T{{"millisecond", ms}}}});
        if (alive()) params->set(kCooltimeKey, cooldown);
    }
};

}  // namespace

Value actionOrder(const Value& params) {
    TablePtr t = params.table();
    if (!t) return params;
    const Value items = readBack(*t, "items");
    const Value type = readBack(*t, "type");
    const Value time = readBack(*t, "time");
    const Value entity = getParam(t->get("oneself"));
    // An inactive entity gets its parameters back instead of a record, though the getters above
    // have already been replaced by their values.
    if (!checkIsAction(entity)) return params;

    auto record = ActionRecord::create(t);
    auto order = std::make_shared<Order>();
    order->record = record;
    order->entity = entity;
    order->params = t;
    order->items = items.isTable() ? items.table() : Table::make();
    order->type = type.isTable() ? type.table() : Table::make();
    order->time = time.isTable() ? time.table() : Table::make();
    auto ops = Table::make();
    ops->set(Key("doFunc"), Function::make([order](const Value&) { return order->cycle(); }));
    ops->set(Key("remove"), Function::make([order](const Value&) {
                 order->end();
                 return Value();
             }));
    record->f = ops;
    // The first step is tried at once; the cooldown comes after it. The order may therefore
    // already have ended when its record is returned.
    order->cycle();
    return Value(record);
}

Value actionPlay(const Value& params) {
    const Value target = getParam(params["target"]);
    if (!checkTargetNil(target) || checkIsAction(target)) return false;
    const TablePtr ai = fieldOf(target, "ai").table();
    if (!ai) return false;
    // Has to come before the action is run: actionOrder and cycle both turn down an entity that
    // checkIsAction rejects.
    ai->set(Key("isAction"), true);
    const Value action = ai->get("action");
    // A record that has not ended is run again rather than rebuilt, so its order keeps its place
    // in the steps.
    if (auto running = action.as<ActionRecord>(); running && !running->ended()) {
        running->run();
    } else {
        const Value result = doFunc(action);
        // An ended order gives nothing and is not restarted.
        ai->set(Key("action"), result.isNil() || result == Value(false) ? Value() : result);
    }
    return true;
}

Value actionStop(const Value& params) {
    const Value target = getParam(params["target"]);
    if (!checkTargetNil(target) || !checkIsAction(target)) return false;
    // Just the flag changes. A pending cooldown still runs out, and cycle then finds the entity
    // inactive and starts no other.
    if (const TablePtr ai = fieldOf(target, "ai").table()) ai->set(Key("isAction"), false);
    return true;
}

void registerOrder(Table& m) {
    m.set(Key("actionOrder"), Value(Function::make(actionOrder, "action.actionOrder")));
    m.set(Key("actionPlay"), Value(Function::make(actionPlay, "action.actionPlay")));
    m.set(Key("actionStop"), Value(Function::make(actionStop, "action.actionStop")));
}

}  // namespace stage::actionfactory
