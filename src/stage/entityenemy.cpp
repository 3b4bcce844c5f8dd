/*
 * Turns one parameter table into a placed enemy. createEntity picks the given model, view and
 * control or builds defaults, scales the view by initiative, and hands everything to
 * Entity::create together with a new delegate. The delegate has to exist first, because the entity
 * already reports to it while being made. From then on events run from the entity into the
 * delegate's notify, first to the eventListener group and then, unless a listener claims them, to
 * the delegate named in the params.
 */
#include "stage/entityenemy.h"

#include "foundation/addedlocation.h"
#include "foundation/random.h"
#include "stage/actionfactory.h"
#include "stage/actionsupport.h"
#include "stage/consumable.h"
#include "stage/entity.h"
#include "stage/tablebuilder.h"
#include "stage/tablephase.h"
#include "stage/viewevents.h"

namespace stage::entityenemy {

namespace {

using foundation::randomInt;
using foundation::unitX;
using foundation::unitY;

Value field(const Value& params, const char* key, Value fallback) {
    // Only nil counts as missing, so a given 0 or false is kept. The fallback is worked out by the
    // caller either way, so the random defaults are drawn even when the field is present.
    const Value v = params[key];
    return v.isNil() ? fallback : v;
}

Value defaultModel(const Value& p) {
    // Read once for both health and maxHealth, so a default enemy starts at full health.
    const Value health = field(p, "health", 1);
    return T{{"name", field(p, "name", "entity")},
             {"health", health},
             {"maxHealth", health},
             {"defense", field(p, "defense", 0)},
             {"weight", field(p, "weight", 0)},
             {"attackDistance", field(p, "attackDistance", unitX(1))},
             {"moveDistance", field(p, "moveDistance", randomInt(1, 3))},
             {"initative", field(p, "initative", randomInt(2, 10))},
             {"actionDuration", field(p, "actionDuration", randomInt(200, 2000))},
             {"indemnity", p["indemnity"]},
             {"immediatelyRemove", field(p, "immediatelyRemove", false)},
             {"quality", field(p, "quality", T{})}};
}

Value defaultView(const Value& p) {
    return T{{"xSize", unitX(1)},
             {"ySize", unitY(1)},
             {"resource", p["resource"]},
             {"motion", T{{"idle", "idle1"}, {"attack", "attack1"}, {"move", "move1"}, {"death", "death1"}}},
             {"physics", T{{"idle", T{{"y", 80}, {"dy", 40}}}, {"move", T{{"y", 80}, {"dy", 40}}}}}};
}

}  // namespace

Value createDelegate(const Value& params) {
    if (!params.isTable()) return {};
    auto d = Table::make();
    d->set(Key("eventListener"), T{});
    d->set(Key("listener"), T{{"move", params["moveListener"]},
                              {"health", params["healthListener"]},
                              {"damage", params["damageListener"]},
                              {"death", params["deathListener"]}});
    d->set(Key("delegate"), params["delegate"]);
    std::weak_ptr<Table> weak = d;
    // The function is stored in the very table it reads, so it holds that table weakly; a strong
    // reference would form a cycle and the delegate would never be freed.
    d->set(Key("notify"), Function::make([weak](const Value& event) -> Value {
               auto self = weak.lock();
               if (!self) return {};
               // The followers first, over a snapshot: one may leave the group meanwhile.
               if (actionfactory::groupNotify(self->get("eventListener"), event)) return true;
               if (!event.isTable()) return {};
               // Reached only after the listeners were asked, so followers still hear every sprite
               // phase while the common delegate gets just "ended".
               if (event["name"] == Value("sprite") && event["phase"] != Value("ended")) return {};
               // Only an exact true claims the event; any other answer is turned into nothing.
               if (notifyDelegate(self->get("delegate"), event) == Value(true)) return true;
               return {};
           }));
    return d;
}

void addSkill(const Value& entity, const Value& impact) {
    if (impact.isNil()) return;
    const TablePtr control = actionfactory::support::tableOf(entity, "control");
    if (!control) return;
    // The template's own name is the key: a second impact with the same name replaces the first,
    // and a name that gives no key stores nothing.
    const Value name = impact["model"]["name"];
    if (auto key = Key::from(name)) ensureTable(*control, "impact")->set(*key, impact);
}

Value createEntity(const Value& params) {
    if (!params.isTable()) return {};
    // A model table is taken whole and not merged with the defaults, so the loose stat fields in
    // params count only when no model table is given.
    const Value model = params["model"].isTable() ? params["model"] : defaultModel(params);
    // The view spec is the entity's own copy: its sizes grow with the initiative scale.
    Value view = tablephase::copy(params["view"].isTable() ? params["view"] : defaultView(params));
    const Value control = params["control"].isTable() ? params["control"]
                                                      : Value(T{{"nowImpact", T{}}, {"impact", T{}}});
    // The default initiative range of 2 to 10 gives scales from 0.95 to 1.15.
    const double s = 0.9 + numberOr(model["initative"]) / 40;
    if (const auto& t = view.table()) {
        t->set(Key("xSize"), numberOr(t->get("xSize")) * s);
        t->set(Key("ySize"), numberOr(t->get("ySize")) * s);
        t->set(Key("xScale"), s);
        t->set(Key("yScale"), s);
    }
    auto e = Entity::create(T{{"manager", params["manager"]},
                              {"model", model},
                              {"control", control},
                              {"delegate", createDelegate(params)},
                              {"view", view}});
    // The delegate hears events during creation, so the entity may be gone by now; then nothing is
    // returned and no placing is tried.
    if (!e->live()) return {};
    if (auto v = e->view(); v && v->sprite()) {
        v->sprite()->xScale *= s;
        v->sprite()->yScale *= s;
    }
    // Each coordinate falls back on its own. Without x the enemy starts two units beyond X_MAX;
    // without y it gets a random whole number between 0.5 and 3.5 units, both bounds cut to
    // integers.
    const Value x = params["posSpawnX"], y = params["posSpawnY"];
    e->moveUnitTo(T{{"x", x.isNil() ? Value(foundation::X_MAX + unitX(2)) : x},
                    {"y", y.isNil() ? Value(randomInt(static_cast<std::int64_t>(unitY(0.5)),
                                                      static_cast<std::int64_t>(unitY(3.5))))
                                    : y},
                    {"r", 0},
                    {"motion", "move"}});
    e->motion("move");
    // Stored inside the entity's own record, so it must not own the entity, or the two would keep
    // each other alive.
    std::weak_ptr<Entity> weak = e;
    e->v->set(Key("addSkill"), Function::make([weak](const Value& impact) -> Value {
                  if (auto self = weak.lock()) addSkill(Value(self), impact);
                  return {};
              }));
    return Value(e);
}

}  // namespace stage::entityenemy
