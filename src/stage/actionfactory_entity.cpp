// Spawning an enemy with its AI, switching an AI, shooting, knockback, self-destruction,
// sounds, pausing an entity's view, removal and the note of the current action.
#include <cmath>

#include "foundation/addedlocation.h"
#include "stage/actionfactory.h"
#include "stage/actionrecord.h"
#include "stage/actionsupport.h"
#include "stage/enemymaker.h"
#include "stage/hotkeyphase.h"
#include "stage/stagemanager.h"
#include "stage/stageview.h"
#include "stage/tablebuilder.h"
#include "stage/tablephase.h"
#include "stage/viewevents.h"

namespace stage::actionfactory {

using namespace support;

namespace {

// Nil when the stage manager has no state table, so callers have only the result to check.
Value stateAt(std::initializer_list<Key> steps) {
    return stageManager().v ? stageManager().v->path(steps) : Value();
}

}  // namespace

// Makes the entity, places it in its display row, starts its AI and then enters it in the enemy
// group. It returns nil if the template or the maker is missing, or if the entity doesn't survive
// its own start.
Value spawn(const Value& params) {
    const Value tmpl = getParam(params["entity"]);
    if (!tmpl.isTable()) return {};
    auto maker = stateAt({"entity", "enemy", "factory"}).as<EnemyMaker>();
    if (!maker || !maker->live()) return {};
    const Value inst = tablephase::phase(tmpl);
    const Value given = params["delegate"];
    // The caller's delegate is copied, so its own table isn't the one handed to the new entity and
    // can serve for further spawns.
    const Value delegate = given.isNil() ? maker->createCommonDelegate() : tablephase::copy(given);
    const Value at = getParam(params["spawnPosition"]);
    const Value made = maker->createEntity(T{{"manager", getEnemyEntityManager()},
                                             {"model", inst["model"]},
                                             {"view", inst["view"]},
                                             {"control", inst["control"]},
                                             {"posSpawnX", getParam(at["xUnit"])},
                                             {"posSpawnY", getParam(at["yUnit"])},
                                             {"delegate", delegate}});
    const auto& entity = made.object();
    if (!entity || !entity->live()) return {};
    const TablePtr keys = hotkeyphase::getTargetHotkey(T{{"name", "oneself"}, {"target", made}});
    const Value row = setDisplayLayer(T{{"view", entity->v->get("view")}});
    if (const auto& d = entity->r->get("delegate").table()) {
        // Without a numeric row there is no row group, and `displayGroup` is cleared rather than
        // left at an old value.
        const auto group = row.isNumber()
                               ? stageview::rowGroup(stateAt({"display"}),
                                                     static_cast<std::int64_t>(row.number()))
                               : nullptr;
        d->set(Key("displayGroup"), group ? Value(DisplayRef::wrap(group)) : Value());
    }
    setAction(T{{"target", made}, {"action", params["action"]}});
    addCommonEffectTarget(T{{"target", made}});
    // `setAction` has already played the AI, which may have ended the entity; a dead one must not
    // enter the group.
    if (!entity->live()) return {};
    // The item is the hotkey entry for `oneself`, not the entity, so readers of the group have to
    // resolve it. The key returned is noted in the model as `index`.
    const Value key = groupInsert(T{{"group", stateAt({"entity", "enemy", "group"})},
                                    {"item", keys->get("oneself")},
                                    {"key", made}});
    if (!key.isNil()) ensureTable(*entity->v, "model")->set(Key("index"), key);
    return made;
}

// Replaces the target's AI by a copy of the given table with its hotkeys filled in, and plays it.
// The result is false for a nil target, but the target unchanged when there is no action table or
// it isn't an object.
Value setAction(const Value& params) {
    const Value target = getParam(params["target"]);
    // `changeParams` works on this table in place, so without the copy the first enemy's values
    // would stay in the caller's template.
    const Value table = tablephase::copy(params["action"]);
    if (!checkTargetNil(target)) return false;
    const auto& object = target.object();
    if (!table.isTable() || !object) return target;
    // With no heroine her getters give nothing (a bound AI then heads for (0, 0)).
    const Value keys = hotkeyphase::getDefaultHotkey();
    tablephase::addTable(keys, Value(hotkeyphase::getTargetHotkey(
                                   T{{"name", "player"}, {"target", getPlayer()}})));
    tablephase::addTable(keys, Value(hotkeyphase::getTargetHotkey(
                                   T{{"name", "oneself"}, {"target", target}})));
    tablephase::changeParams(table, keys);
    const Value phased = tablephase::phase(table);
    // The old action is removed while it can still be reached: once `ai` is overwritten, nothing
    // here could stop it.
    if (const auto& old = object->v->get("ai").table()) {
        if (auto running = old->get("action").as<ActionRecord>(); running && running->f) {
            const Value remove = running->f->get("remove");
            if (remove.isFunction()) remove();
        }
    }
    // An action that doesn't phase into a table leaves the entity with an empty AI instead of the
    // old one.
    const TablePtr ai = phased.isTable() ? phased.table() : Table::make();
    ai->set(Key("isAction"), false);
    object->v->set(Key("ai"), ai);
    actionPlay(T{{"target", target}});
    return target;
}

// Tests its own `oneself`; `bullet` then checks the one in the bullet table for itself. The result
// is the impact, or false.
Value shoot(const Value& params) {
    const Value oneself = getParam(params["oneself"]);
    if (!checkIsAction(oneself)) return false;
    return bullet(getParam(params["bullet"]));
}

Value knockback(const Value& params) {
    const Value target = getParam(params["target"]);
    auto entity = entityOf(target);
    if (!entity) return {};
    const Value move = getParam(params["move"]);
    if (!move.isTable()) return {};
    const Value type = getParam(params["type"]);
    // The check runs unless `exception` is exactly false, so a missing flag means the target's
    // exceptions are respected. The `weight` and `wall` flags below work the same way.
    if (type["exception"] != Value(false)) {
        const Value applies = checkActionException(
            T{{"target", target}, {"exception", L{"knockbackless", "moveless", "immunity"}}});
        if (applies == Value(false)) return false;
    }
    const double x = number(move["x"], 0);
    double d = std::fabs(x);
    const double sign = x > 0 ? 1 : -1;
    auto view = entity->view();
    if (!view) return {};
    if (type["weight"] != Value(false) && d > 0) {
        // Weight is a percentage taken off the distance: x -4 at weight 25 gives 4 - 1 = 3, and
        // the sign kept apart makes it 3 cells to the left. From 100 upwards nothing is left.
        const double w = std::min(100.0, number(fieldOf(target, "model")["weight"], 0));
        d = std::max(0.0, d - d * w / 100);
    }
    if (type["wall"] != Value(false) && d > 0) {
        const bool boss = checkTargetNil(stateAt({"entity", "boss", "entity"}));
        // The limit lies 3.5 units inside the right edge while there is a boss, otherwise 1. A
        // target whose right side is already past it gets no horizontal push, but the vertical
        // part still applies.
        const double wall = foundation::X_MAX - foundation::X_UNIT_SCALE * (boss ? 3.5 : 1);
        const auto& data = view->data();
        if (data.xUnit + data.xSize / 2 > wall) d = 0;
    }
    // The sprite's own cell, kept apart from the logical position.
    if (auto* sprite = view->sprite()) {
        const auto cell = foundation::locationToUnit(sprite->x, sprite->y);
        if (auto ref = entity->v->get("view").as<ViewRef>()) {
            ref->v->set(Key("xUnit"), cell.column);
            ref->v->set(Key("yUnit"), cell.row);
        }
    }
    // Waiting orders are dropped and the running move stopped before the new order is set. Setting
    // it before `clearOrder` would throw it away with the rest, and `nextOrder` is what starts it.
    entity->clearOrder();
    view->stopMove();
    entity->setOrder(T{{"type", "move"},
                       {"x", foundation::unitX(d) * sign},
                       {"y", foundation::unitY(number(move["y"], 0))},
                       {"r", number(move["rotation"], 0)},
                       {"duration", std::max(0.0, number(move["duration"], 0))}});
    entity->nextOrder();
    return {};
}

// With a bullet the entity is destroyed when that bullet starts, without one at once. True
// therefore means the request was accepted, not that the entity has gone: a shot cancelled before
// it starts destroys nothing.
Value selfDeternination(const Value& params) {
    const TablePtr t = params.table();
    if (!t) return false;
    const Value oneself = getParam(t->get("oneself"));
    if (!checkTargetNil(oneself)) return false;
    if (getParam(t->get("type"))["exception"] != Value(false)) {
        const Value applies =
            checkActionException(T{{"target", oneself}, {"exception", L{"selfDeterninationless"}}});
        if (applies == Value(false)) return false;
    }
    // The closure can stay in the bullet's listener table for long, so it holds an entity object
    // only weakly and does nothing once its model can't be found.
    std::weak_ptr<Object> weak = oneself.object();
    auto destroy = [weak, plain = oneself.object() ? Value() : oneself] {
        const Value e = plain.isNil() ? Value(weak.lock()) : plain;
        const TablePtr model = modelOf(e);
        if (!model) return;
        // Set before the damage is sent, so whatever handles that event already sees it.
        model->set(Key("quality"), T{{"extra", 100}});
        damageTarget(T{{"target", e}, {"value", model->get("maxHealth")}, {"type", T{{"score", false}}}});
        // The model is looked up again because the damage may have ended the entity.
        if (const TablePtr m = modelOf(e)) m->set(Key("defense"), 0);
    };
    const Value shot = getParam(t->get("bullet"));
    if (const auto& b = shot.table()) {
        const auto onStart = ensureTable(*ensureTable(*b, "listener"), "onStart");
        // Stored under a fixed key, so using the same bullet table again replaces the entry
        // instead of adding a second one.
        onStart->set(Key("selfDeternination"), Function::make([destroy](const Value&) {
                         destroy();
                         return Value();
                     }));
        shoot(T{{"oneself", oneself}, {"bullet", shot}});
    } else {
        destroy();
    }
    return true;
}

// Plays at once and returns a record whose `play` repeats the sound and whose `doFunc` runs the
// whole function again. Without a table or a text resource, `params` comes back and nothing is
// played.
Value soundEffect(const Value& params) {
    const TablePtr t = params.table();
    if (!t) return params;
    const Value resource = getParam(t->get("resource"));
    // Written back because `play` and the loop check read `resource` and `type` from the table on
    // each pass.
    t->set(Key("resource"), resource);
    Value type = getParam(t->get("type"));
    t->set(Key("type"), type);
    if (!resource.isText()) return params;
    auto play = [t] {
        const Value player = stageManager().f ? stageManager().f->path({"sound", "play"}) : Value();
        if (player.isFunction()) player(t->get("resource"));
    };
    // `loop` n plays n times at once; a loop of 0 or below, which would repeat for ever, once.
    const double loop = numberOr(type["loop"], 1);
    for (;;) {
        play();
        // A loop of 0 or below leaves before the counter is consulted; otherwise the check after
        // each play decides whether another follows.
        if (loop <= 0 || !checkLoopCountAtAfter(t->get("type"))) break;
    }
    auto record = ActionRecord::create(t);
    auto ops = Table::make();
    ops->set(Key("doFunc"), Function::make([t](const Value&) { return soundEffect(Value(t)); }));
    ops->set(Key("play"), Function::make([play](const Value&) {
                 play();
                 return Value();
             }));
    record->f = ops;
    return Value(record);
}

// Acts on the view only; the AI and its timers aren't touched here.
Value pause(const Value& entity) {
    const Value e = getParam(entity);
    if (!checkTargetNil(e)) return {};
    if (auto v = viewOfEntity(e)) v->pause();
    return {};
}

Value resume(const Value& entity) {
    const Value e = getParam(entity);
    if (!checkTargetNil(e)) return {};
    if (auto v = viewOfEntity(e)) v->resume();
    return {};
}

Value remove(const Value& params) {
    const Value target = getParam(params["target"]);
    if (!checkTargetNil(target)) return false;
    // A value is tried as a display object and as a live object in turn, and anything else is
    // passed over. Getters inside a table aren't resolved, so what they point to stays.
    auto removeOne = [](const Value& v) {
        if (auto d = displayOf(v)) d->removeSelf();
        if (const auto& o = v.object(); o && o->live()) o->remove();
    };
    if (const auto& t = target.table()) {
        // The table is emptied, and each object in it removed.
        std::vector<Value> items;
        t->forEach([&](const Key&, const Value& v) { items.push_back(v); });
        // Emptied before the first removal, so code run by a removal finds the table already clear
        // and can't disturb the walk, which uses the copied list.
        t->clear();
        for (const auto& v : items) removeOne(v);
    } else {
        removeOne(target);
    }
    return true;
}

// Keeps the params table itself as the note. It lives in the `ai` table, so the next `setAction`
// discards it together with the old AI.
Value setNowAction(const Value& params) {
    const Value oneself = getParam(params["oneself"]);
    if (!checkTargetNil(oneself)) return false;
    const TablePtr ai = fieldOf(oneself, "ai").table();
    if (!ai) return false;
    ai->set(Key("nowAction"), params);
    return true;
}

void registerEntity(Table& m) {
    auto put = [&](const char* name, Function::Fn f) {
        m.set(Key(name), Value(Function::make(std::move(f), std::string("action.") + name)));
    };
    put("spawn", spawn);
    put("setAction", setAction);
    put("shoot", shoot);
    put("knockback", knockback);
    put("selfDeternination", selfDeternination);
    put("soundEffect", soundEffect);
    put("pause", pause);
    put("resume", resume);
    put("remove", remove);
    put("setNowAction", setNowAction);
}

}  // namespace stage::actionfactory
