// The final kings' tables: the ground king (the stage boss), and the gas, standard, sobuk and
// bull rabbit kings. Their inline routines are shared by every king bound to a table, so they
// keep nothing of their own: at each run they look up the king in its boss slot, the heroine,
// the managers, the factory, the shared templates and the registry's actions through the
// stage state, and do nothing when any of those they need is gone.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/addedlocation.h"
#include "foundation/random.h"
#include "stage/actionfactory.h"
#include "stage/actionsupport.h"
#include "stage/defaultai_patterns.h"
#include "stage/enemyfactory.h"
#include "stage/entity.h"
#include "stage/impact.h"
#include "stage/stagemanager.h"
#include "stage/stageview.h"
#include "stage/tablebuilder.h"

namespace stage::defaultai {

namespace {

using actionfactory::support::fieldOf;
using actionfactory::support::viewOfEntity;
using foundation::randomInt;

// The one-off views of the axe throw take their motions `alarm`, `ready` and `hit` from this
// sheet; `understudy` takes its motions from the other one.
constexpr const char* kStandby = "resource/sprite/entity_boss_standby";
constexpr const char* kIntroAttack = "resource/sprite/entity_boss_intro_attack";

// --- what a routine looks up at each run ---

// An action of the registry called with live values; nothing when the registry lacks it.
Value act(const char* name, const Value& params) {
    const Value f = action(name);
    return f.isFunction() ? f(params) : Value();
}
Value stageDisplay() {
    const auto& s = stageManager().v;
    return s ? s->get("display") : Value();
}
// A place in grid units. Sprites carry display coordinates instead, and the two must not be mixed:
// `throwAxe` places its warning by sprite and aims its shot by cell.
struct Cell {
    double x = 0, y = 0;
};
// No view gives no cell, so that a caller can skip the shot or spawn instead of using column 0,
// row 0. The result is a copy and does not follow the entity.
std::optional<Cell> cellOf(const Value& entity) {
    auto v = viewOfEntity(entity);
    if (!v) return std::nullopt;
    return Cell{v->data().xUnit, v->data().yUnit};
}
// The pointer is borrowed from the view, so use it at once and do not keep it over a timer;
// `moveAttack` asks for it again at each shot.
platform::Sprite* spriteOf(const Value& entity) {
    auto v = viewOfEntity(entity);
    return v ? v->sprite() : nullptr;
}
// A random tenth from a to b tenths (0.3..1.0 is tenths(3, 10)).
double tenths(int a, int b) {
    // The cast comes before the division, as whole-number division would turn 7 into 0 instead of
    // 0.7.
    return static_cast<double>(randomInt(a, b)) / 10;
}
// The row layer of the stage display for a grid row.
Value rowLayerOf(double row) {
    // Higher rows get lower layer numbers: row 2.5 gives `Y_MAX` - 3. The clamp keeps rows outside
    // the grid on a real layer, so row `Y_MAX` and those above it give 1, and a negative row gives
    // `Y_MAX`.
    const auto layer = static_cast<std::int64_t>(
        std::clamp(std::floor(foundation::Y_MAX - row), 1.0, static_cast<double>(foundation::Y_MAX)));
    auto g = stageview::rowGroup(stageDisplay(), layer);
    return g ? Value(DisplayRef::wrap(g)) : Value();
}

// A one-shot timer of `ms` that a stage pause holds; its item answers nothing.
void later(const char* name, double ms, std::function<void()> run) {
    // The callback can fire when the king that asked for it is gone, so the routines passed in
    // look things up again or hold weak references.
    act("actionTimer", T{{"name", name},
                         {"time", T{{"millisecond", ms}}},
                         {"items", T{{"run", fn([run = std::move(run)](const Value&) -> Value {
                                          run();
                                          return {};
                                      })}}}});
}

// The king's understudy animation: a new one first hides and removes the old one.
void understudy(const Value& k, const char* motion) {
    // The view record on the king remembers its current understudy. The old one is taken away
    // before the new one is made, so the two are not shown together.
    auto record = fieldOf(k, "view").as<ViewRef>();
    if (!record || !record->live()) return;
    if (auto old = record->v->get("understudyView").as<ViewRef>(); old && old->live()) {
        if (auto v = old->get(); v && v->sprite()) v->sprite()->isVisible = false;
        old->remove();
    }
    const Value made = act("view", T{{"target", k},
                                     {"resource", T{{"resource", kIntroAttack}, {"motion", motion}}},
                                     {"type", T{{"understudy", true}, {"loop", 1}, {"toFront", true}}}});
    // The next call finds the animation to remove through this field. When no view was made, an
    // empty value is stored, which drops the link to the one just removed.
    record->v->set(Key("understudyView"), made.as<ViewRef>() ? made : Value());
}

// `x` and `y` are passed on as they are, so they may be numbers, draws by `randomAtVisit` or the
// text `player.yUnit`. An empty `move` means that the caller sets no pace of its own.
Value walkTo(Value x, Value y, Value move = {}) {
    return moveFollow({}, T{{"x", std::move(x)}, {"y", std::move(y)}}, std::move(move));
}
// A success branch: the rush start's entries and the move.
Value rushStartAnd(Value move, double shockX, double shockY, double chargeX, double chargeY, double scaleX,
                   double scaleY) {
    // The move is added to the record that `rushStart` returns, so the shock, the charge and the
    // walk belong to one branch and start under the same conditions.
    Value branch = rushStart(shockX, shockY, chargeX, chargeY, scaleX, scaleY);
    branch.table()->set(Key("move"), std::move(move));
    return branch;
}
// The growing strike of `standardKingImpact` at the heroine, `columns` to the king's left.
Value kingStrike(double columns, int legs, double delayMs) {
    // Used while a table is built, so the impact comes from `findImpact`. The standard king's 10
    // columns in 2 legs make 5 columns per 100 ms, and the sobuk king's 30 in 5 legs make 6.
    // Counting their delays, the strikes end after about 700 ms and 1100 ms.
    Shot shot;
    shot.impact = findImpact("standardKingImpact");
    shot.to.xAdd = -columns;
    shot.moveCount = legs;
    shot.moveDuration = 100;
    shot.shootDelay = delayMs;
    shot.listener = growing();
    return strike(shot);
}

// --- the ground king ---

// The hit where the axe came down: at its logical place, as its sprite is gone by then.
Value axeLanded(const Value& event) {
    // The event's end point is the fallback, with a size of 0. When the impact still has a view,
    // its own cell and size are used instead.
    double x = event["position"]["ended"]["x"].number(), y = event["position"]["ended"]["y"].number();
    double w = 0, h = 0;
    if (auto i = event["impact"].as<Impact>()) {
        if (auto v = i->view()) {
            x = v->data().xUnit;
            y = v->data().yUnit;
            w = v->data().xSize;
            h = v->data().ySize;
        }
    }
    const auto at = foundation::unitToLocation(x, y, w, h);
    // The layer is chosen by the row where the axe landed, so that the mark and the shockwave are
    // drawn at that row's depth.
    const Value layer = rowLayerOf(y);
    act("view", T{{"displayGroup", layer},
                  {"position", T{{"x", at.x + 10}, {"y", at.y}}},
                  {"resource", T{{"resource", kStandby}, {"motion", "hit"}}},
                  {"time", T{{"removeDelay", 1000}}},
                  {"type", T{{"loop", 1}, {"toBack", true}}}});
    Shockwave wave;
    wave.position = T{{"x", at.x}, {"y", at.y - 25}};
    wave.displayGroup = layer;
    wave.front = false;
    run(shockwave(wave));
    return {};
}

// One throw: a warning at the heroine, the king's motions, the sound, then the shot. It runs at
// each tick of the timer, so everything is looked up anew, and nothing is shown when one of the
// two has no view.
void throwAxe() {
    const Value k = bossSlot("groundKing"), her = heroine();
    auto* herSprite = spriteOf(her);
    // Both cells are read once, here. The axe goes to where the heroine stood when the warning
    // appeared, so she can step away from it.
    const auto from = cellOf(k), to = cellOf(her);
    if (!from || !to || !herSprite) return;
    act("view", T{{"displayGroup", stageDisplay()["effect"]},
                  {"position", T{{"x", herSprite->x}, {"y", herSprite->y + 35}}},
                  {"resource", T{{"resource", kStandby}, {"motion", "alarm"}}},
                  {"time", T{{"continuousTime", 1500}}},
                  {"type", T{{"loop", 0}, {"toBack", true}}}});
    understudy(k, "attack");
    act("view", T{{"target", k},
                  {"position", T{{"x", 50}, {"y", -40}}},
                  {"resource", T{{"resource", kStandby}, {"motion", "ready"}}},
                  {"type", T{{"loop", 1}, {"toFront", true}}}});
    act("soundEffect", T{{"resource", "resource/sound/first_boss_throwing.wav"}, {"type", T{{"loop", 1}}}});
    Shot axe;
    // Routines that run during play take the impact from `sharedImpact`; entries built into a
    // table use `findImpact`.
    axe.impact = sharedImpact("throwAxeImpact");
    axe.target = actionfactory::getPlayerEntityManager();
    axe.oneself = k;
    axe.from = {from->x - 1, from->y + 5};
    axe.to = {to->x, to->y - 2};
    // The flight is 10 * 50 = 500 ms after a delay of 800 ms, so the axe lands about 1300 ms after
    // the warning appears, within the 1500 ms given to the `alarm` view. Keep that margin when
    // changing either value.
    axe.moveCount = 10;
    axe.moveDuration = 50;
    axe.shootDelay = 800;
    axe.shootDelayPosition = false;
    axe.listener = T{{"onFinish", T{{"landed", fn(axeLanded)}}}};
    act("bullet", bullet(axe));
}

Value doAttackThrowAxe() {
    if (!bossSlot("groundKing").truthy() || !heroine().truthy() || !action("actionTimer").isFunction()) return {};
    // The number of throws and their spacing are drawn once per run, so the throws of one run are
    // evenly spaced. An interval of 800 ms is shorter than the 1300 ms an axe needs, so the next
    // warning can appear before the last axe has landed.
    const auto throws = randomInt(1, 3);
    const auto interval = randomInt(800, 1000);
    act("actionTimer", T{{"name", "boss_groundKing_throwAxe_delay"},
                         {"time", T{{"millisecond", interval}}},
                         {"type", T{{"loop", throws}}},
                         {"items", T{{"throw", fn([](const Value&) -> Value {
                                          throwAxe();
                                          return {};
                                      })}}}});
    return {};
}

// The display is looked up inside the timer, as it may be gone after the wait. All the cracks go
// into one new group, so that a single removal takes them away together.
Value groundEffect() {
    if (!bossSlot("groundKing").truthy()) return {};
    later("boss_groundKing_ground_crash_delay", 500, [] {
        auto die = displayAs<platform::Group>(stageDisplay()["die"]);
        if (!die) return;
        auto group = platform::newGroup(die.get());
        for (int i = 0; i < 10; ++i) {
            auto img = platform::newImage("resource/image/effect_ground_crash.png", platform::BaseDir::Resource,
                                          100, 100, group.get());
            // An image that cannot be made is left out and the others are still placed.
            if (!img) continue;
            // The cracks are scattered over x from 197 to 397 and y from 128 to 308, turned by up
            // to 45 degrees either way.
            img->x = 297 + static_cast<double>(randomInt(-100, 100));
            img->y = 128 + static_cast<double>(randomInt(0, 180));
            img->rotation = static_cast<double>(randomInt(-45, 45));
            img->alpha = tenths(3, 10);
        }
        act("soundEffect", T{{"resource", "resource/sound/first_boss_posion.wav"}, {"type", T{{"loop", 1}}}});
        // Held weakly, so the second timer neither keeps the group alive nor touches one that has
        // already gone.
        std::weak_ptr<platform::DisplayObject> weak = group;
        later("boss_groundKing_ground_crash_remove_delay", 2000, [weak] {
            if (auto g = weak.lock()) g->removeSelf();
        });
    });
    return {};
}

Value viewUnderstudy() {
    if (const Value k = bossSlot("groundKing"); k.truthy()) understudy(k, "poison");
    return {};
}

Value doFrontJump() {
    if (!bossSlot("groundKing").truthy()) return {};
    // The wait is the same 500 ms as in `groundEffect`, which sits in the same branch, so the push
    // comes together with the cracks. Change both or they drift apart.
    later("boss_groundKing_front_jump_delay", 500, [] {
        act("doActionEnemyAll", fn([](const Value& enemy) -> Value {
                auto v = viewOfEntity(enemy);
                // Half of the enemy's size is added to its column, so a wide enemy is still pushed
                // when its column alone falls short of the limit. Enemies without a view are
                // passed over.
                if (!v || v->data().xUnit + v->data().xSize / 2 < foundation::unitX(3.5)) return {};
                act("knockback", T{{"target", enemy},
                                   {"move", T{{"x", -2}, {"y", 0}, {"duration", 300}}},
                                   {"type", T{{"weight", false}, {"wall", false}}}});
                return {};
            }));
    });
    return {};
}

Value groundKingVolley() {
    const Value k = bossSlot("groundKing");
    if (!k.truthy()) return {};
    RowVolley volley;
    volley.rows = 3;
    // Drawn inside the callable so that volleys differ; a number taken outside it would be fixed
    // before `rowVolley` asks.
    volley.startRow = [] { return static_cast<double>(randomInt(5, 10)); };
    volley.waves = {{-100, 0, false}, {-50, 60, true}};
    rowVolley(k, volley);
    return {};
}

Value groundKingGhouls() {
    auto f = factory();
    if (!f || !bossSlot("groundKing").truthy()) return {};
    // The draws 1 to 19 pass this test, so 19 runs in 100 bring a large group of rabbits and no
    // ghouls.
    if (randomInt(1, 100) < 20) return spawnGroup("rabbit", 15, 25, 200, 300);
    // `ensureTable` supplies the nested records if the factory has none yet. The value 4 is
    // written at every run and stays in the factory's own settings, so a different `countMax` set
    // elsewhere is overwritten when this king summons ghouls.
    const TablePtr ghoul = ensureTable(*ensureTable(*f->v, "enemy"), "ghoul");
    ghoul->set(Key("countMax"), 4);
    const auto cap = static_cast<int>(actionfactory::support::number(ghoul->get("countMax"), 4));
    return spawnGroup("ghoul", 1, cap, 800, 1200);
}

// Works like `groundKingGhouls`, on the `skull` record and without the rabbit draw. The added
// `feature` limits the group to `normal` skulls.
Value groundKingSkulls() {
    auto f = factory();
    if (!f || !bossSlot("groundKing").truthy()) return {};
    const TablePtr skull = ensureTable(*ensureTable(*f->v, "enemy"), "skull");
    skull->set(Key("countMax"), 4);
    const auto cap = static_cast<int>(actionfactory::support::number(skull->get("countMax"), 4));
    return spawnGroup("skull", 1, cap, 800, 1200, T{{"feature", L{"normal"}}});
}

Value groundKingAction() {
    // The five entries under `skillSpawnGhoul` make one skill and share its cooldown of 6000 ms:
    // the poison motion, the cracks, the push, the volley and the summons. The axe and the skulls
    // have timings of their own and can overlap with it.
    return aiTable(
        L{T{{"attackthrowAxe", conditionOrder(T{{"delay", delay(4000)}}, T{{"doAttackThrowAxe", fn(doAttackThrowAxe)}})}},
          T{{"skillSpawnGhoul", conditionOrder(T{{"cooltime", cooltime(6000)}},
                                               T{{"groundEffect", fn(groundEffect)},
                                                 {"viewUnderstudy", fn(viewUnderstudy)},
                                                 {"doFrontJump", fn(doFrontJump)},
                                                 {"doShoot", fn(groundKingVolley)},
                                                 {"spawnGhoulGroup", fn(groundKingGhouls)}})}},
          T{{"skillSpawnSkull",
             conditionOrder(T{{"cooltime", cooltime(8000)}}, T{{"spawnSkullGroup", fn(groundKingSkulls)}})}}},
        1500, true);
}

// --- the gas king ---

// A growing shot of the shared `mushroomImpact` at the heroine's manager, fired 500 ms later.
void sporeShot(const Value& k, ShotPoint from, ShotPoint to, int legs) {
    // The flight takes 100 ms per leg after the delay, so the 20 legs that `sporeStream` asks for
    // arrive about 2500 ms after the call.
    Shot shot;
    shot.impact = sharedImpact("mushroomImpact");
    shot.target = actionfactory::getPlayerEntityManager();
    shot.oneself = k;
    shot.from = std::move(from);
    shot.to = std::move(to);
    shot.moveCount = legs;
    shot.moveDuration = 100;
    shot.shootDelay = 500;
    shot.listener = growing();
    act("bullet", bullet(shot));
}

Value sporeStream() {
    // Five shots at intervals of 300 ms. This first test saves starting a timer for nothing; each
    // tick then looks up the king and the heroine again and aims at her cell of that moment, so
    // the stream follows her as she moves.
    if (!bossSlot("gasKing").truthy() || !heroine().truthy()) return {};
    act("actionTimer", T{{"name", "gasKing_curcle_effect_delay"},
                         {"time", T{{"millisecond", 300}}},
                         {"type", T{{"loop", 5}}},
                         {"items", T{{"shoot", fn([](const Value&) -> Value {
                                          const Value k = bossSlot("gasKing");
                                          const auto from = cellOf(k), to = cellOf(heroine());
                                          // When either cell is missing this shot is dropped, but
                                          // the timer keeps its remaining ticks.
                                          if (from && to) sporeShot(k, {from->x, from->y}, {to->x, to->y}, 20);
                                          return {};
                                      })}}}});
    return {};
}

Value gasKingAction() {
    Cloud big;
    big.scaleX = big.scaleY = 2;
    Shot sweep;
    sweep.impact = findImpact("changeMushroomImpact");
    sweep.target = "enemyList";
    sweep.from.xAdd = 10;
    sweep.moveCount = 5;
    sweep.moveDuration = 100;
    sweep.shootDelay = 500;
    sweep.listener = tintListener();
    // The two `attack` entries do not replace each other, because each sits in a record of its own
    // in the list: one is the stream on a cooldown of 6000 ms, the other the fan on a delay of
    // 8000 ms. The walk has an empty other branch, so left of column 20 this entry gives the king
    // no target.
    return aiTable(L{T{{"changeMushroom", conditionOrder(T{{"feature", feature("elite")}, {"cooltime", delay(1000)}},
                                                         T{{"transformCloud", transformCloud(big)},
                                                           {"changeMushroom", strike(sweep)}})}},
                     T{{"attack", conditionOrder(T{{"cooltime", cooltime(6000)}}, T{{"doShoot", fn(sporeStream)}})}},
                     T{{"attack", conditionOrder(T{{"delay", delay(8000)}}, T{{"doShoot", fn([] { return sporeFan("gasKing"); })}})}},
                     T{{"skillSpawnEnemy", conditionOrder(T{{"cooltime", cooltime(2000)}},
                                                          T{{"spawnEnemyGroup", fn([] { return gasKingSpawns("gasKing"); })}})}},
                     T{{"move", conditionOrder(T{{"position", column(">=", 20)}},
                                               T{{"move", walkTo(20, randomAtVisit(2, 20))}}, T{})}}});
}

// --- the standard king ---

Value standardKingGhouls() {
    auto f = factory();
    const Value k = bossSlot("standardKing");
    if (!f || !k.truthy()) return {};
    if (auto v = viewOfEntity(k)) v->play("attack");
    const auto count = randomInt(1, 3);
    for (std::int64_t i = 0; i < count; ++i) {
        // The cell is read again for each ghoul, since the spawn before it may have changed or
        // ended the king. Without a cell the rest of the group is dropped.
        const auto at = cellOf(k);
        if (!at) break;
        // The column offset is drawn from 0 to 2.0 and the row offset from -1.0 to 1.0, so ghouls
        // appear level with the king or to its right, and spread to both sides of its row.
        const double dx = foundation::unitX(tenths(0, 20));
        const double dy = foundation::unitY(tenths(-10, 10));
        f->spawnGhoul(T{{"spawnPosition", T{{"xUnit", at->x + dx}, {"yUnit", at->y + dy}}}});
    }
    return true;
}

Value standardKingSpawns() {
    if (!factory() || !bossSlot("standardKing").truthy()) return {};
    return spawnGroup("standard", 2, 5, 200, 300);
}

Value standardKingAction() {
    // Here the second branches do real work: a king that cannot rush yet walks to a random cell,
    // and one beyond column 10 summons ghouls instead of striking. At column 10 exactly both
    // position tests hold, so it may rush and strike from there.
    return aiTable(L{T{{"move", conditionOrder(T{{"cooltime", cooltime(5000)}, {"position", column(">=", 10)}},
                                               rushStartAnd(rush(), 20, 10, 40, 0, 0.5, 1),
                                               T{{"move", walkTo(randomAtVisit(10, 35), randomAtVisit(5, 15))}})}},
                     T{{"attack", conditionOrder(T{{"position", column("<=", 10)}},
                                                 T{{"readyFlash", readyFlash()}, {"attack", kingStrike(10, 2, 500)}},
                                                 T{{"spawnGhoulGroup", fn(standardKingGhouls)}})}},
                     T{{"spawnStandardGroup", conditionOrder(T{{"cooltime", cooltime(2000)}},
                                                             T{{"spawnStandardGroup", fn(standardKingSpawns)}})}}});
}

// --- the sobuk king (in the gold pig king's slot) ---

Value sobukKingPets() {
    // Unlike the gold pig king's spawner, this keeps no flag and no count: each run gives a totem
    // rabbit at once and a new row of turtles 3000 ms later.
    auto f = factory();
    const Value k = bossSlot("goldpigKing");
    const TablePtr model = actionfactory::support::modelOf(k);
    if (!f || !model) return {};
    if (!model->get("tSpawnedPet").isTable()) model->set(Key("tSpawnedPet"), T{{"max", 20}});
    // Read before the wait and copied into the timer, so a later change to the record does not
    // affect pets already on their way. A `max` that is no number counts as 20, which gives rows
    // 3, 7, 11, 15 and 19.
    const double max = actionfactory::support::number(model->path({"tSpawnedPet", "max"}), 20);
    f->spawnRabbit(T{{"feature", L{"elite"}}, {"indemnty", T{{"items", "berserktotem"}}}});
    std::weak_ptr<Object> weakKing = k.object();
    later("sobukKing_pet_spawn_delay", 3000, [weakKing, max] {
        // The factory and the king are checked again after the wait; if the king has died
        // meanwhile, no turtle appears.
        auto f = factory();
        auto o = weakKing.lock();
        if (!f || !o || !o->live()) return;
        for (double row = 3; row <= max; row += 4) {
            // Written into the shared template before each pet: it stays for later pets.
            const Value pet = sharedEntity("goldpigKingPet");
            const TablePtr petModel = pet["model"].table();
            if (!petModel) return;
            petModel->set(Key("feature"), "gold");
            petModel->set(Key("initative"), 1);
            petModel->set(Key("moveDistance"), 3);
            const Value table = stageManager().v ? stageManager().v->path({"default", "ai", "goldpigKingPetAction"})
                                                 : Value();
            f->spawnTurtle(T{{"entity", pet}, {"action", table}, {"spawnPosition", T{{"xUnit", 45}, {"yUnit", row}}}});
        }
    });
    return true;
}

Value sobukKingVolley() {
    // The same volley as `goldPigVolley`, from the same boss slot. The two are separate routines,
    // so a change to one does not reach the other.
    const Value k = bossSlot("goldpigKing");
    if (!k.truthy()) return {};
    RowVolley volley;
    volley.rows = 4;
    volley.startRow = [] { return -5.0; };
    volley.waves = {{0, 60, true}};
    rowVolley(k, volley);
    return {};
}

Value sobukKingAction() {
    // Column 30 links the entries: the king walks there on the heroine's row, rushes from there
    // once 8000 ms have passed, and strikes at or left of it. The strike reaches 30 columns, so
    // from column 30 it ends at column 0. Between columns 20 and 30 both attacks are possible,
    // each on its own cooldown.
    return aiTable(L{T{{"move", conditionOrder(T{{"delay", delay(8000)}, {"position", column(">=", 30)}},
                                               rushStartAnd(rush(), 15, 70, -15, 40, 0.8, 1),
                                               T{{"move", walkTo(30, "player.yUnit")}})}},
                     T{{"attack", conditionOrder(T{{"position", column("<=", 30)}, {"cooltime", cooltime(2000)}},
                                                 T{{"readyFlash", readyFlash()}, {"attack", kingStrike(30, 5, 600)}})}},
                     T{{"spawn", conditionOrder(T{{"cooltime", cooltime(10000)}},
                                                T{{"spawnSobukKingPetGroup", fn(sobukKingPets)}})}},
                     T{{"attack", conditionOrder(T{{"cooltime", cooltime(5000)}, {"position", column(">=", 20)}},
                                                 T{{"readyFlash", readyFlash()}, {"doShoot", fn(sobukKingVolley)}})}}});
}

// --- the bull rabbit king ---

// Five shots at its own cell (read from its sprite) as it runs, at the enemies' manager,
// which holds the king too.
Value moveAttack() {
    if (!bossSlot("bullrabbitKing").truthy()) return {};
    // Five ticks of 100 ms cover 500 ms, the same as the duration given to the move of the charge
    // in `bullrabbitKingAction`.
    act("actionTimer", T{{"name", "bullrabbitKing_moveAttack_delay"},
                         {"time", T{{"millisecond", 100}}},
                         {"type", T{{"loop", 5}}},
                         {"items", T{{"shoot", fn([](const Value&) -> Value {
                                          const Value k = bossSlot("bullrabbitKing");
                                          // The place is read at each tick, so the shots form a
                                          // trail behind the running king. Without a sprite the
                                          // tick does nothing.
                                          auto* s = spriteOf(k);
                                          if (!s) return {};
                                          const auto cell = foundation::locationToUnit(s->x, s->y);
                                          Shot shot;
                                          shot.impact = sharedImpact("richKingImpact");
                                          shot.target = actionfactory::getEnemyEntityManager();
                                          shot.oneself = k;
                                          shot.from = {cell.column, cell.row - 4};
                                          // Start and end are the same cell, so the hit stays
                                          // where it was made and does not travel.
                                          shot.to = shot.from;
                                          shot.moveDuration = 100;
                                          shot.animation = false;
                                          act("bullet", bullet(shot));
                                          return {};
                                      })}}}});
    return {};
}

Value bullrabbitKingRabbits() {
    if (!factory() || !bossSlot("bullrabbitKing").truthy()) return {};
    return spawnGroup("rabbit", 2, 5, 200, 300);
}

Value bullrabbitKingAction() {
    // The charge heads for column 0 on the heroine's row. `moveAttack` is added to the same branch
    // below, so the trail of shots starts with the run and not during the walk back.
    Value charge = rushStartAnd(walkTo(0, "player.yUnit", T{{"x", 100}, {"y", 100}, {"duration", 500}, {"initative", 10}}),
                                15, 15, -15, 25, 0.5, 0.5);
    charge.table()->set(Key("moveAttack"), fn(moveAttack));
    Shot strikeHer;
    strikeHer.impact = findImpact("standardImpact");
    // The king swings between two states: from column 30 or beyond it charges, and otherwise it
    // walks back to column 30 on a random row, from where it can charge again. It strikes on a
    // touch at column 5 or less, near the end of a charge. The rabbits have no condition here.
    return aiTable(
        L{T{{"move", conditionOrder(T{{"delay", delay(1000)}, {"position", column(">=", 30)}}, charge,
                                    T{{"move", walkTo(30, randomAtVisit(2, 20),
                                                      T{{"x", randomAtVisit(5, 30)},
                                                        {"y", randomAtVisit(1, 10)},
                                                        {"duration", 500},
                                                        {"initative", 10}})}})}},
          T{{"attack", conditionOrder(T{{"collision", collision()}, {"position", column("<=", 5)}},
                                      T{{"attack", strike(strikeHer)}}, {}, true)}},
          T{{"spawnRabbitGroup", fn(bullrabbitKingRabbits)}}});
}

}  // namespace

// Runs after `addWaveTables` and before `addGoldKingTables` on the same table. A key holds one
// value, so a name used here must not be used by either of them.
void addKingTables(Table& into) {
    into.set(Key("groundKingAction"), groundKingAction());
    into.set(Key("gasKingAction"), gasKingAction());
    into.set(Key("standardKingAction"), standardKingAction());
    into.set(Key("sobukKingAction"), sobukKingAction());
    into.set(Key("bullrabbitKingAction"), bullrabbitKingAction());
}

}  // namespace stage::defaultai
