// The gold kings' tables and their pets': the rich king, the gold pig king and its gold
// turtles, the skull king and its skulls, and the gold gas king. The routines are shared by
// every enemy bound to a table, so they keep nothing of their own: at each run they look up
// the king in its boss slot, the factory, the shared templates and the registry's actions,
// and do nothing when one they need is gone. What they remember lives on the king's model
// (`tSpawnedPet`, `lSpawndPetCount`).
#include <memory>
#include <string>

#include "foundation/addedlocation.h"
#include "foundation/random.h"
#include "stage/actionsupport.h"
#include "stage/defaultai_patterns.h"
#include "stage/enemyfactory.h"
#include "stage/entity.h"
#include "stage/stagemanager.h"
#include "stage/tablebuilder.h"

namespace stage::defaultai {

namespace {

using actionfactory::support::modelOf;
using actionfactory::support::viewOfEntity;
using foundation::randomInt;

// An action of the registry called with `params`; nothing when the registry lacks it.
Value act(const char* name, const Value& params) {
    const Value f = action(name);
    return f.isFunction() ? f(params) : Value();
}

// The pointer is tested before the object is asked, so a value that holds no object counts as not
// live.
bool live(const Value& v) {
    const auto& o = v.object();
    return o && o->live();
}

// Timers and listeners hold a king or pet through a weak reference and come back here for it. A
// freed object and one that is no longer live both give an empty value.
Value liveOf(const std::weak_ptr<Object>& weak) {
    auto o = weak.lock();
    return o && o->live() ? Value(o) : Value();
}

// A one-shot timer of `ms` that a stage pause holds.
template <class F>
void later(const char* name, double ms, F run) {
    // `run` is copied into the timer's item and may fire after the entity that asked for it is
    // gone, so callers capture weak references and plain numbers instead of the entity itself.
    act("actionTimer", T{{"name", name},
                         {"time", T{{"millisecond", ms}}},
                         {"items", T{{"run", fn([run](const Value&) -> Value {
                                          run();
                                          return {};
                                      })}}}});
}

// A missing table reads as 0, and so does a value that does not convert to a number.
double numberAt(const TablePtr& t, const char* key) {
    return t ? t->get(key).toNumber().value_or(0) : 0;
}

// A branch for `conditionOrder`. The action is named by its path and not called here, because this
// runs while the tables are being built.
Value selfDestruction() {
    return T{
        {"selfDeternination", ref({"action", "selfDeternination"}, T{{"oneself", "oneself"}})}};
}

// The skull king's and its pets' touch: a shot from and to their cell one row down.
Value skullStrike() {
    Shot s;
    s.impact = findImpact("skullImpact");
    s.from.yAdd = -1;
    s.to.yAdd = -1;
    // One leg of 100 ms after a delay of 100 ms, so the strike is over about 200 ms after it
    // begins.
    s.moveCount = 1;
    s.moveDuration = 100;
    s.shootDelay = 100;
    return strike(s);
}

// --- the rich king ---

Value richKingAction() {
    // The target comes from `randomAtVisit` because a `randomInt` here would be drawn once, while
    // the table is built, and every king bound to it would walk to that one cell. The rabbit entry
    // has no condition around it, so nothing in this table limits how often it runs.
    return aiTable(L{
        T{{"move", moveFollow({}, T{{"x", randomAtVisit(3, 35)}, {"y", randomAtVisit(5, 25)}})}},
        T{{"spawnRabbitGroup",
           fn([](const Value&) -> Value { return spawnGroup("rabbit", 2, 5, 200, 300); })}},
    });
}

// --- the gold pig king and its pets ---

TablePtr petRecord(const Value& king, double max) {
    // `max` counts only when the record is first made; a record already on the model keeps its
    // own. The caller gets the same record that the model holds, so what it writes there is seen
    // by `makeGoldPigPets` and `countPets`. Null means that the king has no model.
    const TablePtr model = modelOf(king);
    if (!model) return nullptr;
    TablePtr record = model->get("tSpawnedPet").table();
    if (!record) {
        record = T{{"max", max}, {"isSpawnd", false}, {"now", 0}};
        model->set(Key("tSpawnedPet"), record);
    }
    return record;
}

// Keeps two copies of the count in step: `now` in the record, and `lSpawndPetCount` on the model,
// which the `petCount` condition of `goldpigKingAction` reads. Change them together. Without a
// record nothing is counted.
void countPets(const Value& king, double change) {
    const TablePtr model = modelOf(king);
    const TablePtr record = model ? model->get("tSpawnedPet").table() : nullptr;
    if (!record) return;
    const double now = numberAt(record, "now") + change;
    record->set(Key("now"), now);
    model->set(Key("lSpawndPetCount"), now);
}

// The gold pets, one every fourth row from 3 up to the record's `max`, at column 45.
void makeGoldPigPets(const std::weak_ptr<Object>& weakKing) {
    // Runs from the timer of `spawnGoldPigPetGroup`, so the king and the factory are looked up
    // again after the wait. With a `max` of 20 the loop visits rows 3, 7, 11, 15 and 19, which
    // makes five pets.
    const Value king = liveOf(weakKing);
    auto f = factory();
    if (!live(king) || !f) return;
    const TablePtr record = modelOf(king)->get("tSpawnedPet").table();
    const double max = numberAt(record, "max");
    for (double row = 3; row <= max; row += 4) {
        // These writes go into the shared template and stay there, so a later pet made from it
        // starts with them too. They must come before the spawn that uses the template.
        const Value tmpl = sharedEntity("goldpigKingPet");
        const Value ai = stageManager().v->path({"default", "ai", "goldpigKingPetAction"});
        const TablePtr model = tmpl["model"].table();
        if (!model || !ai.isTable()) return;
        model->set(Key("feature"), "gold");
        model->set(Key("initative"), 1);
        // The listener captures the weak reference, since a strong one would keep the king's
        // object alive for as long as a pet holds its listener. A pet that dies after the king
        // changes no count.
        const Value pet = f->spawnTurtle(T{{"entity", tmpl},
                                           {"action", ai},
                                           {"spawnPosition", T{{"xUnit", 45}, {"yUnit", row}}},
                                           {"deathListener", fn([weakKing](const Value&) -> Value {
                                                if (const Value k = liveOf(weakKing); live(k))
                                                    countPets(k, -1);
                                                return {};
                                            })}});
        // Only a pet that was made counts; its spawn may also have ended the king.
        if (!live(liveOf(weakKing))) return;
        if (live(pet)) countPets(king, 1);
    }
}

// The gold pig king's spawner: its five pets once, 3000 ms after its first run, then a
// berserk-totem rabbit at every later run.
Value spawnGoldPigPetGroup() {
    auto f = factory();
    const Value king = bossSlot("goldpigKing");
    if (!f || !live(king)) return {};
    const TablePtr record = petRecord(king, 20);
    if (!record) return {};
    if (record->get("isSpawnd") == Value(true)) {
        f->spawnRabbit(T{{"feature", L{"elite"}}, {"indemnty", T{{"items", "berserktotem"}}}});
        return true;
    }
    // The flag means that the pets are scheduled, not that they exist, and nothing here clears it.
    // If the king is gone when the timer fires, no pets are made.
    record->set(Key("isSpawnd"), true);
    std::weak_ptr<Object> weakKing = king.object();
    later("goldpigKing_pet_spawn_delay", 3000, [weakKing] { makeGoldPigPets(weakKing); });
    return true;
}

// A four-row volley, each shot starting 5 rows below the king, one shockwave when fired.
Value goldPigVolley() {
    const Value king = bossSlot("goldpigKing");
    if (!live(king)) return {};
    RowVolley volley;
    volley.rows = 4;
    // The start row is a callable, which lets a volley choose it when it is fired; the ground king
    // draws a random one this way, while this one is fixed.
    volley.startRow = [] { return -5.0; };
    volley.waves = {{0, 60, true}};
    rowVolley(king, volley);
    return {};
}

Value goldpigKingAction() {
    // With three pets counted and the king at column 20 or beyond, the king is sent to column 20.
    // When a death brings the count to 2, the test `> 2` fails and the other branch sends it
    // towards column 55. The spawner and the volley are wrapped in `fn` so that they run at a
    // visit and not while the table is built.
    return aiTable(L{
        T{{"selfDeternination",
           conditionOrder(T{{"position", column(">", 55)}}, selfDestruction())}},
        T{{"move",
           conditionOrder(
               T{{"petCount", status("lSpawndPetCount", ">", 2)}, {"position", column(">=", 20)}},
               T{{"move", moveFollow({}, T{{"x", 20}, {"y", 10}})}},
               T{{"move", moveFollow({}, T{{"x", 55}, {"y", 10}},
                                     T{{"x", 5}, {"y", 0.5}, {"duration", 500}})}})}},
        T{{"spawn",
           conditionOrder(T{{"cooltime", cooltime(10000)}},
                          T{{"spawn", fn([](const Value&) { return spawnGoldPigPetGroup(); })}})}},
        T{{"attack",
           conditionOrder(T{{"cooltime", cooltime(5000)}, {"position", column("<=", 45)}},
                          T{{"readyFlash", readyFlash()},
                            {"doShoot", fn([](const Value&) { return goldPigVolley(); })}})}},
    });
}

Value goldpigKingPetAction() {
    // Both ends carry the same row offset, so the shot travels level, 5 columns to the left in one
    // leg. It is over about 700 ms after the collision: 600 ms of delay and 100 ms of flight.
    Shot hit;
    hit.impact = findImpact("standardImpact");
    hit.from.yAdd = -2;
    hit.to.xAdd = -5;
    hit.to.yAdd = -2;
    hit.moveCount = 1;
    hit.moveDuration = 100;
    hit.shootDelay = 600;
    return aiTable(L{
        T{{"barrier", conditionOrder(T{{"cooltime", cooltime(10000)}}, barrier())}},
        T{{"attack", conditionOrder(T{{"collision", collision()}}, T{{"attack", strike(hit)}})}},
        T{{"conditionMove",
           conditionOrder(T{{"position", column(">=", 1)}}, T{{"move", followStep()}})}},
    });
}

// --- the skull king and its pets ---

// 1 % of the skull king's maxHealth, 0 without a king.
double skullKingFloor() {
    // A `maxHealth` of 5000 gives 50. `skullKingAction` passes this as a callable, so the limit is
    // worked out from the king in the slot when the condition is tested, not when the table is
    // built.
    const TablePtr model = modelOf(bossSlot("skullKing"));
    return model ? numberAt(model, "maxHealth") / 100 : 0;
}

// The last stage of a king's skull: it leaves the circling table and goes on with the ordinary
// `skullAction`. The pet and the table are both checked before the first write, so a missing one
// changes nothing.
void switchSkullPet(const std::weak_ptr<Object>& weakPet) {
    const Value pet = liveOf(weakPet);
    const Value ai =
        stageManager().v ? stageManager().v->path({"default", "ai", "skullAction"}) : Value();
    if (!live(pet) || !ai.isTable()) return;
    modelOf(pet)->set(Key("moveDistance"), 10);
    // This is written to the shared template and outlasts the pet. The king's spawner draws a new
    // value before each of its own skulls.
    if (const TablePtr skull = sharedEntity("skull")["model"].table())
        skull->set(Key("actionDuration"), 200);
    // Comes last, so that the pet's new `moveDistance` is in place when the new table takes over.
    act("setAction", T{{"target", pet}, {"action", ai}});
}

// `x` and `y` name the cell to reach, but `moveToUnit` is given the distance from the pet's
// present cell: from column 12 to column 10 it gets -2. The running action is stopped first, as
// its circling would pull against this move.
void lineUpSkullPet(const std::weak_ptr<Object>& weakPet, double x, double y) {
    const Value pet = liveOf(weakPet);
    auto view = viewOfEntity(pet);
    if (!view) return;
    act("actionStop", T{{"target", pet}});
    act("moveToUnit", T{{"target", pet},
                        {"unitX", x - view->data().xUnit},
                        {"unitY", y - view->data().yUnit},
                        {"duration", 1000}});
    // The wait equals the move's duration, so the pet changes its table as it arrives. Change the
    // two values together.
    later("skullKing_pet_switch_delay", 1000, [weakPet] { switchSkullPet(weakPet); });
}

// Four skulls for five slots (one drawn to be left out), each paid for with the king's health.
Value spawnSkullKingPetGroup() {
    auto f = factory();
    const Value king = bossSlot("skullKing");
    if (!f || !live(king)) return {};
    const TablePtr model = modelOf(king);
    TablePtr record = model->get("tSpawnedPet").table();
    if (!record) {
        record = T{{"max", 5}};
        model->set(Key("tSpawnedPet"), record);
    }
    // Played before the health test, so a king too weak to pay still shows the attack motion.
    if (auto view = viewOfEntity(king)) view->play("attack");
    const double floor = numberAt(model, "maxHealth") / 100;
    if (numberAt(model, "health") <= floor) return true;
    // The draw is fixed at 1 to 5 while the loop runs to the record's `max`, so the two must agree
    // for one slot to be left out. Drawing 3 fills slots 1, 2, 4 and 5.
    const auto skip = randomInt(1, 5);
    const auto max = static_cast<std::int64_t>(numberAt(record, "max"));
    for (std::int64_t i = 1; i <= max; ++i) {
        if (i == skip) continue;
        // Tested again for each skull because the payment before it may have ended the king or
        // brought it to the floor. With a `maxHealth` of 10000 the floor is 100: a king at 250
        // pays down to 150 and then 50 if each hit takes its full 100, and the third skull is not
        // made.
        if (!live(king) || numberAt(model, "health") <= floor) break;
        act("damageTarget", T{{"target", king}, {"value", 100}, {"type", T{{"score", false}}}});
        // The view is fetched after the payment, which may have removed it. The cell read here is
        // where the skull appears.
        auto view = viewOfEntity(king);
        if (!view) break;
        const double x = view->data().xUnit, y = view->data().yUnit;
        // Slots 1 to 5 stand at rows 2, 6.5, 11, 15.5 and 20. The slot left out keeps its gap,
        // since the row depends on `i` and not on the number of skulls made.
        const double lineY = static_cast<double>(i - 1) * 4.5 + 2;
        if (const TablePtr skull = sharedEntity("skull")["model"].table()) {
            skull->set(Key("initative"), -2);
            skull->set(Key("moveDistance"), static_cast<double>(randomInt(5, 10)));
            skull->set(Key("actionDuration"), static_cast<double>(randomInt(250, 500)));
        }
        const Value ai = stageManager().v->path({"default", "ai", "skullKingPetAction"});
        const Value pet = f->spawnSkull(T{{"feature", L{"normal"}},
                                          {"action", ai},
                                          {"type", T{{"spawnEffect", false}}},
                                          {"spawnPosition", T{{"xUnit", x}, {"yUnit", y}}}});
        // The health is already spent at this point; a skull that failed to appear is not
        // refunded, and it gets no timer.
        if (!live(pet)) continue;
        std::weak_ptr<Object> weakPet = pet.object();
        // The column is fixed from the king's place at the spawn, so the timer does not need the
        // king and the line forms there even if it has moved on. A skull circles for 2000 ms,
        // lines up for 1000 ms and then changes its table, about 3000 ms after its spawn.
        const double lineX = x + foundation::unitX(1);
        later("skullKing_pet_line_up_delay", 2000,
              [weakPet, lineX, lineY] { lineUpSkullPet(weakPet, lineX, lineY); });
    }
    return true;
}

Value skullKingAction() {
    // Above the health floor the king circles around a fixed position. At or below it, the king is
    // sent towards column -40, and on the way it meets the first entry's limit at column -20,
    // which ends it.
    return aiTable(L{
        T{{"selfDeternination",
           conditionOrder(T{{"position", column("<=", -20)}}, selfDestruction())}},
        T{{"attack", conditionOrder(T{{"collision", collision({"center", "vertext"})}},
                                    T{{"attack", skullStrike()}})}},
        T{{"conditionMove",
           conditionOrder(
               T{{"health", status("health", "<=", fn([](const Value&) -> Value {
                                       return skullKingFloor();
                                   }))}},
               T{{"move",
                  moveFollow({}, T{{"x", -40}, {"y", randomAtVisit(5, 15)}},
                             T{{"x", 10}, {"y", 10}, {"duration", 500}, {"initative", 5}})}},
               T{{"move",
                  ref({"action", "moveCercle"},
                      T{{"oneself", "oneself"},
                        {"position", T{{"x", 30}, {"y", 0}}},
                        {"move", T{{"x", 3}, {"y", 10}, {"distance", 1}, {"duration", 1000}}}})}},
               true)}},
        T{{"spawn", conditionOrder(
                        T{{"delay", delay(1500)}},
                        T{{"spawn", fn([](const Value&) { return spawnSkullKingPetGroup(); })}})}},
    });
}

Value skullKingPetAction() {
    // Serves a skull only until `lineUpSkullPet` stops it and `switchSkullPet` replaces the table.
    // The centre of the circle is a callable, because the table is built without a king at hand
    // and has to find the one now in the slot.
    return aiTable(L{
        T{{"selfDeternination",
           conditionOrder(T{{"position", column("<=", -30)}}, selfDestruction())}},
        T{{"attack", conditionOrder(T{{"collision", collision({"center", "vertext"})}},
                                    T{{"attack", skullStrike()}})}},
        T{{"move", ref({"action", "moveCercle"},
                       T{{"oneself", "oneself"},
                         {"target", fn([](const Value&) { return bossSlot("skullKing"); })},
                         {"move", T{{"x", 10}, {"y", 8}, {"distance", 10}, {"duration", 500}}}})}},
    });
}

// --- the gold gas king ---

// A sweep from 10 columns right of the king to its cell, 5 legs of 100 ms after 500 ms.
Value sweep(const char* impact, Value listener) {
    // Runs while the table is built, so the target is given as a name and not as a looked-up
    // manager. Delay and flight together take 500 + 5 * 100 = 1000 ms.
    Shot s;
    s.impact = findImpact(impact);
    s.target = "enemyList";
    s.from.xAdd = 10;
    s.moveCount = 5;
    s.moveDuration = 100;
    s.shootDelay = 500;
    s.listener = std::move(listener);
    return strike(s);
}

Value goldGasKingAction() {
    // The gold cloud sets its own colour ranges, while the green one keeps the defaults of `Cloud`
    // and changes only its scale. They pair with the `gold` and `elite` conditions below. The fan
    // and the spawner take the slot's name, as the gas king uses the same two routines. The empty
    // last branch gives the king no walk while it is left of column 20.
    Cloud gold;
    gold.x = 30;
    gold.y = 30;
    gold.scaleX = gold.scaleY = 2;
    gold.red = 255;
    gold.greenLo = 200;
    gold.greenHi = 250;
    gold.blueLo = 100;
    gold.blueHi = 150;
    Cloud green;
    green.scaleX = green.scaleY = 2;
    return aiTable(L{
        T{{"changeFeatureGold",
           conditionOrder(T{{"feature", feature("gold")}, {"cooltime", delay(3000)}},
                          T{{"cloud", transformCloud(gold)},
                            {"sweep", sweep("changeFeatureGoldImpact", T{})}})}},
        T{{"changeMushroom",
           conditionOrder(T{{"feature", feature("elite")}, {"cooltime", delay(1000)}},
                          T{{"cloud", transformCloud(green)},
                            {"sweep", sweep("changeMushroomImpact", tintListener())}})}},
        T{{"attack", conditionOrder(T{{"delay", delay(3000)}}, T{{"doShoot", fn([](const Value&) {
                                                                      return sporeFan(
                                                                          "goldGasKing");
                                                                  })}})}},
        T{{"skillSpawnEnemy", conditionOrder(T{{"cooltime", cooltime(2000)}},
                                             T{{"spawnEnemyGroup", fn([](const Value&) {
                                                    return gasKingSpawns("goldGasKing");
                                                })}})}},
        T{{"move",
           conditionOrder(T{{"position", column(">=", 20)}},
                          T{{"move", moveFollow({}, T{{"x", 20}, {"y", randomAtVisit(2, 20)}})}},
                          T{})}},
    });
}

}  // namespace

// The keys are looked up as text elsewhere: `makeGoldPigPets` and the sobuk king ask for
// `goldpigKingPetAction`, and `spawnSkullKingPetGroup` asks for `skullKingPetAction`. Rename a key
// here and its lookups must follow; without its table `makeGoldPigPets` makes no pet.
void addGoldKingTables(Table& into) {
    into.set(Key("richKingAction"), richKingAction());
    into.set(Key("goldpigKingAction"), goldpigKingAction());
    into.set(Key("goldpigKingPetAction"), goldpigKingPetAction());
    into.set(Key("skullKingAction"), skullKingAction());
    into.set(Key("skullKingPetAction"), skullKingPetAction());
    into.set(Key("goldGasKingAction"), goldGasKingAction());
}

}  // namespace stage::defaultai
