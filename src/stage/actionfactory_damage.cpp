// Small actions on one entity or on every enemy: damage and healing, freezes, touch
// listeners, the enemy sweep, a debug rectangle and the heroine's function table.
#include <cmath>

#include "platform/display.h"
#include "stage/actionfactory.h"
#include "stage/actionrecord.h"
#include "stage/actionsupport.h"
#include "stage/stagemanager.h"
#include "stage/tablebuilder.h"
#include "stage/viewevents.h"

namespace stage::actionfactory {

using namespace support;

// Healing is written to the model here, whereas damage is only notified, which leaves the health
// to the entity's own handling. The result is true for any target that passes the nil check, even
// one with no entity to notify.
Value damageTarget(const Value& params) {
    const Value target = getParam(params["target"]);
    if (!checkTargetNil(target)) return false;
    Value value = getParam(params["value"]);
    // A value that isn't a number becomes 0, and the event is still sent.
    if (!value.toNumber()) value = 0;
    Value type = getParam(params["type"]);
    if (!type.isTable()) type = T{};
    auto entity = entityOf(target);
    if (type["heal"] == Value(true)) {
        if (const TablePtr model = modelOf(target)) {
            // The sign is dropped, so -30 heals 30 as well. Health 80 healed by 30 becomes 100
            // with a `maxHealth` of 100, and 110 when there is no numeric maximum.
            const double health = numberOr(model->get("health")) + std::fabs(value.number());
            const Value max = model->get("maxHealth");
            model->set(Key("health"), max.toNumber() ? std::min(health, numberOr(max)) : health);
        }
        // Sent after the model has changed, so a handler reads the new health. `value` is the
        // amount asked for, not the part left after the cap.
        if (entity)
            entity->notify(T{{"target", target}, {"name", "changeHealth"}, {"value", value}, {"type", type}});
    } else if (entity) {
        entity->notify(T{{"target", target}, {"name", "damage"}, {"value", value}, {"type", type}});
    }
    return true;
}

// Stops the target's action and returns at once; a one-shot timer plays it again after
// `millisecond`, where a negative time counts as 0.
Value freeze(const Value& params) {
    const Value target = getParam(params["target"]);
    if (!checkIsAction(target)) return false;
    actionStop(T{{"target", target}});
    const Value time = getParam(params["time"]);
    const double ms = std::max(0.0, number(time["millisecond"], 0));
    std::weak_ptr<Object> weak = target.object();
    // An entity is held weakly, so a pending thaw doesn't keep it alive; a plain table is held by
    // value.
    const Value plain = target.object() ? Value() : target;
    const Value table = params;
    oneShot(modelName(target) + "_freeze_delay", ms, [weak, plain, table] {
        const Value t = plain.isNil() ? Value(weak.lock()) : plain;
        if (!checkTargetNil(t)) return;
        actionPlay(T{{"target", t}});
        // Each further round calls `freeze` with the same table, which reads target and time again
        // and repeats the `checkIsAction` test.
        if (checkLoopCountAtAfter(getParam(table["type"]))) freeze(table);
    });
    return true;
}

namespace {

// What is needed to detach the two listeners again. An id of 0 means there is none to remove.
struct Touch {
    std::weak_ptr<platform::DisplayObject> object;
    platform::ListenerId touchId = 0, tapId = 0;
};

}  // namespace

// Attaches touch and tap listeners to a display object, or to the sprite of a view, and returns a
// record that can remove them. With no usable object it hands back `params` instead.
Value eventTouch(const Value& params) {
    const TablePtr t = params.table();
    if (!t) return params;
    const Value given = getParam(t->get("displayObject"));
    Value listener = getParam(t->get("listener"));
    if (!listener.isTable()) listener = T{};
    t->set(Key("displayObject"), given);
    // Written back because `answer` looks the handler up in this table at each event, so a handler
    // replaced there later takes effect.
    t->set(Key("listener"), listener);
    auto object = displayOf(given);
    if (!object) {
        if (auto v = viewOf(given); v && v->sprite())
            object = v->sprite()->shared_from_this();
    }
    if (!object || object->isRemoved()) return params;

    auto record = ActionRecord::create(t);
    auto touch = std::make_shared<Touch>();
    touch->object = object;
    std::weak_ptr<Table> weakParams = t;
    auto answer = [weakParams](const char* kind, const Value& event) {
        printEvent(kind);
        auto p = weakParams.lock();
        const Value fn = p ? p->get("listener")[kind] : Value();
        // Without a handler the event is answered with true; with one, only a result of exactly
        // true counts as true.
        if (!fn.isFunction()) return true;
        return fn(event) == Value(true);
    };
    touch->touchId = object->addTouchListener([answer](const platform::TouchEvent& e) {
        // Indexed by the numeric value of `e.phase`, so the names must stay in the order of that
        // enumeration.
        static const char* phases[] = {"began", "moved", "ended", "cancelled"};
        return answer("touch", T{{"name", "touch"},
                                 {"phase", phases[static_cast<int>(e.phase)]},
                                 {"x", e.x},
                                 {"y", e.y},
                                 {"xStart", e.xStart},
                                 {"yStart", e.yStart},
                                 {"id", e.id}});
    });
    touch->tapId = object->addTapListener([answer](const platform::TapEvent& e) {
        return answer("tap", T{{"name", "tap"}, {"x", e.x}, {"y", e.y}, {"numTaps", e.numTaps}});
    });
    // The record keeps `ops`, which keeps this closure, so a strong reference here would form a
    // ring.
    std::weak_ptr<ActionRecord> weakRecord = record;
    auto removeListeners = [touch, weakRecord](const Value&) -> Value {
        if (auto o = touch->object.lock(); o && !o->isRemoved()) {
            if (touch->touchId) o->removeTouchListener(touch->touchId);
            if (touch->tapId) o->removeTapListener(touch->tapId);
        }
        // Cleared before the record is removed, so a second or nested call finds no listener to
        // detach.
        touch->touchId = touch->tapId = 0;
        if (auto r = weakRecord.lock()) r->remove();
        return {};
    };
    auto ops = Table::make();
    // Nothing is left to do for these two, as the listeners were attached above. `eventTouch` and
    // `eventTap` call the handlers directly with an event of the caller's own.
    ops->set(Key("doFunc"), Function::make([](const Value&) { return Value(); }));
    ops->set(Key("addEventListener"), Function::make([](const Value&) { return Value(); }));
    ops->set(Key("removeEventListener"), Function::make(removeListeners));
    ops->set(Key("eventTouch"), Function::make([answer](const Value& e) { return Value(answer("touch", e)); }));
    ops->set(Key("eventTap"), Function::make([answer](const Value& e) { return Value(answer("tap", e)); }));
    ops->set(Key("remove"), Function::make(removeListeners));
    record->f = ops;
    return Value(record);
}

// Entries are resolved with `getParam` first, because `spawn` files an enemy under its `oneself`
// hotkey entry rather than as the entity itself.
Value doActionEnemyAll(const Value& fn) {
    if (!fn.isFunction()) return {};
    const Value group = Value(stageManager().v)["entity"]["enemy"]["group"];
    // The walk goes over the keys present at its start and skips those taken out meanwhile.
    if (const auto& g = group.table())
        g->forEach([&](const Key&, const Value& entry) { fn(getParam(entry)); });
    return {};
}

Value drawRect(const Value& params) {
    auto view = viewOf(getParam(params["view"]));
    auto* sprite = view ? view->sprite() : nullptr;
    if (!sprite) return false;
    const auto bounds = sprite->contentBounds();
    // Takes the sprite's position and the size of its content bounds, and goes into the sprite's
    // own parent.
    auto rect = platform::newRect(sprite->x, sprite->y, bounds.width(), bounds.height(),
                                  sprite->parent());
    rect->setFillColor(0, 0, 0, 10);
    const Value time = getParam(params["time"]);
    const double ms = std::max(0.0, number(time["millisecond"], 1000));
    // The parent may drop the rectangle before the time is up; the weak link then makes the timer
    // do nothing.
    std::weak_ptr<platform::DisplayObject> weak = rect;
    oneShot("debug_rect_show_delay", ms, [weak] {
        if (auto r = weak.lock()) r->removeSelf();
    });
    return {};
}

// Built on first use and kept in the player's state. A nil result isn't kept, so a call made
// before there is a heroine doesn't stop a later one from succeeding.
Value getPlayerFunctionTable(const Value&) {
    const TablePtr player = stageManager().v ? Value(stageManager().v)["entity"]["player"].table()
                                             : nullptr;
    if (!player) return {};
    const Value kept = player->get("functionTable");
    if (!kept.isNil()) return kept;
    const Value made = createEntityFunctionTable(T{{"target", getPlayer()}, {"name", "player"}});
    if (!made.isNil()) player->set(Key("functionTable"), made);
    return made;
}

void registerDamage(Table& m) {
    // Each function is stored under its plain name and labelled with that name after "action.".
    auto put = [&](const char* name, Function::Fn f) {
        m.set(Key(name), Value(Function::make(std::move(f), std::string("action.") + name)));
    };
    put("damageTarget", damageTarget);
    put("freeze", freeze);
    put("eventTouch", eventTouch);
    put("doActionEnemyAll", doActionEnemyAll);
    put("drawRect", drawRect);
    put("getPlayerFunctionTable", getPlayerFunctionTable);
}

}  // namespace stage::actionfactory
