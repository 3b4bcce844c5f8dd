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

constexpr const char* kStandby = "resource/sprite/entity_boss_standby";
constexpr const char* kIntroAttack = "resource/sprite/entity_boss_intro_attack";

// --- what a routine looks up at each run ---

Value stateAt(std::initializer_list<Key> path) {
    const auto& s = stageManager().v;
    return s ? s->path(path) : Value();
}
// A live framework object at `path` of the state, or nothing.
Value liveAt(std::initializer_list<Key> path) {
    const Value v = stateAt(path);
    const auto& o = v.object();
    return o && o->live() ? v : Value();
}
Value king(const char* slot) {
    return liveAt({"entity", "boss", slot});
}
Value heroine() {
    return liveAt({"entity", "player", "entity"});
}
std::shared_ptr<EnemyFactory> factory() {
    auto f = stateAt({"entity", "enemy", "factory"}).as<EnemyFactory>();
    return f && f->live() ? f : nullptr;
}
// An action of the registry, called with `params`; nothing when the registry lacks it.
Value act(const char* name, const Value& params) {
    const auto& f = stageManager().f;
    const Value fn = f ? f->path({"action", name}) : Value();
    return fn.isFunction() ? fn(params) : Value();
}
bool hasAction(const char* name) {
    const auto& f = stageManager().f;
    return f && f->path({"action", name}).isFunction();
}
// The grid cell of an entity's view.
struct Cell {
    double x = 0, y = 0;
};
std::optional<Cell> cellOf(const Value& entity) {
    auto v = viewOfEntity(entity);
    if (!v) return std::nullopt;
    return Cell{v->data().xUnit, v->data().yUnit};
}
platform::Sprite* spriteOf(const Value& entity) {
    auto v = viewOfEntity(entity);
    return v ? v->sprite() : nullptr;
}
Value sharedImpact(const char* name) {
    const Value t = stateAt({"default", "impact", name});
    return t.isTable() ? t : Value();
}
Value display() {
    return stateAt({"display"});
}
// One draw of a tenth from a..b tenths (a random tenth 0.3..1.0 is tenths(3, 10)).
double tenths(int a, int b) {
    return static_cast<double>(randomInt(a, b)) / 10;
}

// A one-shot timer of `ms` that a stage pause holds; its item answers nothing.
void later(const char* name, double ms, std::function<void()> run) {
    act("actionTimer", T{{"name", name},
                         {"time", T{{"millisecond", ms}}},
                         {"items", T{{"run", fn([run = std::move(run)](const Value&) -> Value {
                                          run();
                                          return {};
                                      })}}}});
}

// The king's understudy animation: the new one first hides and removes the old one.
void understudy(const Value& k, const char* motion) {
    auto record = fieldOf(k, "view").as<ViewRef>();
    if (!record || !record->live()) return;
    if (auto old = record->v->get("understudyView").as<ViewRef>(); old && old->live()) {
        if (auto v = old->get(); v && v->sprite()) v->sprite()->isVisible = false;
        old->remove();
    }
    const Value made = act("view", T{{"target", k},
                                     {"resource", T{{"resource", kIntroAttack}, {"motion", motion}}},
                                     {"type", T{{"understudy", true}, {"loop", 1}, {"toFront", true}}}});
    record->v->set(Key("understudyView"), made.as<ViewRef>() ? made : Value());
}

// --- DRAFT patterns: stand-ins until the shared builders land ---

Value rowLayerOf(double row) {
    const auto layer = static_cast<std::int64_t>(
        std::clamp(std::floor(foundation::Y_MAX - row), 1.0, static_cast<double>(foundation::Y_MAX)));
    auto g = stageview::rowGroup(display(), layer);
    return g ? Value(DisplayRef::wrap(g)) : Value();
}
Value shockwave(Value params) {
    params.table()->set(Key("resource"), T{{"resource", "resource/sprite/effect_shockwave"}, {"motion", "shockwave"}});
    return params;
}
Value readyFlash() {
    return ref({"action", "view"}, T{{"target", "oneself"},
                                     {"position", T{{"x", 10}, {"y", -20}}},
                                     {"resource", T{{"resource", kStandby}, {"motion", "ready"}}},
                                     {"type", T{{"loop", 1}, {"toFront", true}}}});
}
Value growingShot() {
    auto grow = fn([](const Value& e) -> Value {
        if (auto i = e["impact"].as<Impact>())
            if (auto v = i->view(); v && v->sprite() && v->sprite()->xScale < 0.8) {
                v->sprite()->xScale = 2;
                v->sprite()->yScale = 2;
            }
        return {};
    });
    return T{{"onStart", T{{"grow", grow}}}, {"onSprite", T{{"grow", grow}}}};
}
Value strikeWith(const char* impact, const char* target, const char* xAdd, const char* yAdd, int legs, double ms,
                 double delayMs, Value listener) {
    return ref({"action", "shoot"},
               T{{"oneself", "oneself"},
                 {"bullet", T{{"oneself", "oneself"},
                              {"target", target},
                              {"impact", refReturn({"find", "impact"}, T{{"name", impact}})},
                              {"startingPoint", T{{"position", T{{"x", "oneself.xUnit"}, {"y", "oneself.yUnit"}}}}},
                              {"destination", T{{"position", T{{"x", "oneself.xUnit"}, {"y", "oneself.yUnit"},
                                                              {"xAdd", xAdd}, {"yAdd", yAdd}}}}},
                              {"params", T{{"moveCount", legs}, {"moveDuration", ms}, {"shootDelay", delayMs}}},
                              {"listener", std::move(listener)}}}});
}
Value strike(const char* impact, const char* target, const char* xAdd, const char* yAdd, int legs, double ms,
             double delayMs) {
    return strikeWith(impact, target, xAdd, yAdd, legs, ms, delayMs, T{});
}
Value growingStrike(const char* impact, const char* xAdd, int legs, double ms, double delayMs) {
    return strikeWith(impact, "playerList", xAdd, "+0", legs, ms, delayMs, growingShot());
}
Value tintedShot(const char* impact, const char* target, const char* xAdd, const char* yAdd, int legs, double ms,
                 double delayMs) {
    return strikeWith(impact, target, xAdd, yAdd, legs, ms, delayMs, T{});
}
Value rush() {
    return ref({"action", "moveFollow"},
               T{{"oneself", "oneself"}, {"target", "player"},
                 {"move", T{{"x", 100}, {"y", 100}, {"duration", 500}, {"initative", 1}}}});
}
Value rushStart(double sx, double sy, double cx, double cy, double scx, double scy, Value move) {
    return T{{"shockwave", ref({"action", "view"}, shockwave(T{{"displayGroup", "oneself.displayGroup"},
                                                               {"position", T{{"x", "oneself.x"}, {"y", "oneself.y"},
                                                                             {"xAdd", "+" + numberText(sx)},
                                                                             {"yAdd", "+" + numberText(sy)}}},
                                                               {"type", T{{"loop", 1}, {"toFront", true}}}}))},
             {"chargeEffect", ref({"action", "view"}, T{{"target", "oneself"},
                                                        {"position", T{{"x", cx}, {"y", cy}}},
                                                        {"resource", T{{"resource", "resource/sprite/effect_charge"}, {"motion", "charge"}}},
                                                        {"time", T{{"continuousTime", 500}}},
                                                        {"type", T{{"loop", 0}, {"toFront", true}, {"xScale", scx}, {"yScale", scy}}}})},
             {"move", std::move(move)}};
}
Value transformCloud(double, double) {
    return ref({"action", "view"}, T{{"target", "oneself"},
                                     {"resource", T{{"resource", "resource/sprite/effect_transformcloud"}, {"motion", "transformcloud"}}},
                                     {"time", T{{"continuousTime", 1000}}},
                                     {"type", T{{"loop", 0}, {"toBack", true}, {"flip", true}}}});
}
void spawnGroup(EnemyFactory& f, const char* name, std::int64_t count, int minMs, int maxMs, Value extra = T{}) {
    const double ms = static_cast<double>(randomInt(minMs, maxMs));
    const TablePtr p = extra.table();
    p->set(Key("name"), name);
    p->set(Key("time"), T{{"millisecond", ms}});
    p->set(Key("type"), T{{"loop", count}});
    f.spawnEnemyGroup(extra);
}
void rowVolley(const Value& k, int rows, const std::function<double()>& raise, const Value& shockwaves) {
    const int skip = static_cast<int>(randomInt(1, 4));
    for (int i = 1; i <= rows; ++i) {
        if (i == skip) continue;
        const auto from = cellOf(k);
        if (!from) return;
        const double row = 6.0 * i;
        act("bullet", T{{"oneself", k},
                        {"target", liveAt({"entity", "player", "entityManager"})},
                        {"impact", sharedImpact("goldpigKingImpact")},
                        {"startingPoint", T{{"position", T{{"x", from->x}, {"y", from->y + raise()}}}}},
                        {"destination", T{{"position", T{{"x", 0}, {"y", row}}}}},
                        {"params", T{{"moveCount", 10}, {"moveDuration", 150}, {"shootDelay", 600}}},
                        {"type", T{{"shootDelayPosition", false}}}});
    }
    (void)shockwaves;
}

// --- table pieces ---

Value aiTable(Value wait, bool oneAction, Value steps) {
    return T{{"action", ref({"action", "actionOrder"},
                            T{{"oneself", "oneself"},
                              {"time", T{{"millisecond", std::move(wait)}}},
                              {"type", T{{"oneAction", oneAction}, {"loop", 0}}},
                              {"items", std::move(steps)}})}};
}
Value conditions(const char* combine, Value list, Value success, Value fail = T{}) {
    return ref({"action", "conditionOrder"},
               T{{"type", T{{combine, true}, {"loop", 0}}},
                 {"conditionList", std::move(list)},
                 {"items", T{{"success", std::move(success)}, {"fail", std::move(fail)}}}});
}
Value delay(double ms) {
    return ref({"action", "conditionItemDelay"}, T{{"time", T{{"millisecond", ms}}}, {"type", T{{"loop", 0}}}});
}
Value cooltime(double ms) {
    return ref({"action", "conditionItemCooltime"}, T{{"time", T{{"millisecond", ms}}}, {"type", T{{"loop", 0}}}});
}
Value column(const char* op, double n) {
    return ref({"action", "conditionItemPosition"},
               T{{"target", "oneself"}, {"position", T{{"xUnit", n}}}, {"type", T{{op, true}}}});
}
Value isElite() {
    return ref({"action", "conditionItemStatus"},
               T{{"target", "oneself"}, {"status", T{{"model", T{{"feature", "elite"}}}}}, {"type", T{{"==", true}}}});
}
Value touchesHer() {
    return ref({"action", "conditionItemCollision"},
               T{{"target", "player"}, {"oneself", "oneself"}, {"type", L{"center"}}});
}
Value drawn(double a, double b) {
    return refInstance({"math", "random"}, T{{"min", a}, {"max", b}});
}
// A step toward a fixed point with the king's own step sizes, or with `move`.
Value walkTo(Value x, Value y, Value move = {}) {
    T params{{"oneself", "oneself"}, {"position", T{{"x", std::move(x)}, {"y", std::move(y)}}}};
    if (!move.isNil()) params.ptr()->set(Key("move"), std::move(move));
    return ref({"action", "moveFollow"}, params);
}

// --- the ground king ---

// The hit effect where the axe came down: its logical place, as its sprite is gone by then.
Value axeLanded(const Value& event) {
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
    const Value layer = rowLayerOf(y);
    act("view", T{{"displayGroup", layer},
                  {"position", T{{"x", at.x + 10}, {"y", at.y}}},
                  {"resource", T{{"resource", kStandby}, {"motion", "hit"}}},
                  {"time", T{{"removeDelay", 1000}}},
                  {"type", T{{"loop", 1}, {"toBack", true}}}});
    act("view", shockwave(T{{"displayGroup", layer},
                            {"position", T{{"x", at.x}, {"y", at.y - 25}}},
                            {"type", T{{"loop", 1}, {"toBack", true}}}}));
    return {};
}

void throwAxe() {
    const Value k = king("groundKing"), her = heroine();
    auto* herSprite = spriteOf(her);
    const auto from = cellOf(k), to = cellOf(her);
    const Value herManager = liveAt({"entity", "player", "entityManager"});
    if (!from || !to || !herSprite) return;
    act("view", T{{"displayGroup", display()["effect"]},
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
    act("bullet", T{{"oneself", k},
                    {"target", herManager},
                    {"impact", sharedImpact("throwAxeImpact")},
                    {"startingPoint", T{{"position", T{{"x", from->x - 1}, {"y", from->y + 5}}}}},
                    {"destination", T{{"position", T{{"x", to->x}, {"y", to->y - 2}}}}},
                    {"params", T{{"moveCount", 10}, {"moveDuration", 50}, {"shootDelay", 800}}},
                    {"type", T{{"shootDelayPosition", false}}},
                    {"listener", T{{"onFinish", T{{"landed", fn(axeLanded)}}}}}});
}

Value doAttackThrowAxe() {
    if (!king("groundKing").truthy() || !heroine().truthy() || !hasAction("actionTimer")) return {};
    const int throws = static_cast<int>(randomInt(1, 3));
    const double interval = static_cast<double>(randomInt(800, 1000));
    act("actionTimer", T{{"name", "boss_groundKing_throwAxe_delay"},
                         {"time", T{{"millisecond", interval}}},
                         {"type", T{{"loop", throws}}},
                         {"items", T{{"throw", fn([](const Value&) -> Value {
                                          throwAxe();
                                          return {};
                                      })}}}});
    return {};
}

Value groundEffect() {
    if (!king("groundKing").truthy()) return {};
    later("boss_groundKing_ground_crash_delay", 500, [] {
        auto die = displayAs<platform::Group>(display()["die"]);
        if (!die) return;
        auto group = platform::newGroup(die.get());
        for (int i = 0; i < 10; ++i) {
            auto img = platform::newImage("resource/image/effect_ground_crash.png", platform::BaseDir::Resource,
                                          100, 100, group.get());
            if (!img) continue;
            img->x = 297 + static_cast<double>(randomInt(-100, 100));
            img->y = 128 + static_cast<double>(randomInt(0, 180));
            img->rotation = static_cast<double>(randomInt(-45, 45));
            img->alpha = tenths(3, 10);
        }
        act("soundEffect", T{{"resource", "resource/sound/first_boss_posion.wav"}, {"type", T{{"loop", 1}}}});
        std::weak_ptr<platform::DisplayObject> weak = group;
        later("boss_groundKing_ground_crash_remove_delay", 2000, [weak] {
            if (auto g = weak.lock()) g->removeSelf();
        });
    });
    return {};
}

Value viewUnderstudy() {
    if (const Value k = king("groundKing"); k.truthy()) understudy(k, "poison");
    return {};
}

Value doFrontJump() {
    if (!king("groundKing").truthy()) return {};
    later("boss_groundKing_front_jump_delay", 500, [] {
        act("doActionEnemyAll", fn([](const Value& enemy) -> Value {
                auto v = viewOfEntity(enemy);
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
    const Value k = king("groundKing");
    if (!k.truthy()) return {};
    rowVolley(k, 3, [] { return static_cast<double>(randomInt(5, 10)); },
              L{T{{"x", -100}, {"y", 0}, {"toBack", true}}, T{{"x", -50}, {"y", 60}, {"toFront", true}}});
    return {};
}

Value groundKingGhouls() {
    auto f = factory();
    if (!f || !king("groundKing").truthy()) return {};
    if (randomInt(1, 100) < 20) {
        spawnGroup(*f, "rabbit", randomInt(15, 25), 200, 300);
    } else {
        const TablePtr ghoul = ensureTable(*ensureTable(*f->v, "enemy"), "ghoul");
        ghoul->set(Key("countMax"), 4);
        spawnGroup(*f, "ghoul", randomInt(1, 4), 800, 1200);
    }
    return true;
}

Value groundKingSkulls() {
    auto f = factory();
    if (!f || !king("groundKing").truthy()) return {};
    const TablePtr skull = ensureTable(*ensureTable(*f->v, "enemy"), "skull");
    skull->set(Key("countMax"), 4);
    spawnGroup(*f, "skull", randomInt(1, 4), 800, 1200, T{{"feature", L{"normal"}}});
    return true;
}

Value groundKingAction() {
    return aiTable(1500, true,
                   L{T{{"attackthrowAxe",
                        conditions("and", T{{"delay", delay(4000)}}, T{{"doAttackThrowAxe", fn(doAttackThrowAxe)}})}},
                     T{{"skillSpawnGhoul", conditions("and", T{{"cooltime", cooltime(6000)}},
                                                      T{{"groundEffect", fn(groundEffect)},
                                                        {"viewUnderstudy", fn(viewUnderstudy)},
                                                        {"doFrontJump", fn(doFrontJump)},
                                                        {"doShoot", fn(groundKingVolley)},
                                                        {"spawnGhoulGroup", fn(groundKingGhouls)}})}},
                     T{{"skillSpawnSkull", conditions("and", T{{"cooltime", cooltime(8000)}},
                                                      T{{"spawnSkullGroup", fn(groundKingSkulls)}})}}});
}

// --- the gas king ---

// A growing shot of the shared `mushroomImpact` at the heroine.
void sporeShot(const Value& k, const Value& from, const Value& to, int legs) {
    act("bullet", T{{"oneself", k},
                    {"target", liveAt({"entity", "player", "entityManager"})},
                    {"impact", sharedImpact("mushroomImpact")},
                    {"startingPoint", T{{"position", from}}},
                    {"destination", T{{"position", to}}},
                    {"params", T{{"moveCount", legs}, {"moveDuration", 100}, {"shootDelay", 500}}},
                    {"listener", growingShot()}});
}

Value sporeStream() {
    if (!king("gasKing").truthy() || !heroine().truthy()) return {};
    act("actionTimer", T{{"name", "gasKing_curcle_effect_delay"},
                         {"time", T{{"millisecond", 300}}},
                         {"type", T{{"loop", 5}}},
                         {"items", T{{"shoot", fn([](const Value&) -> Value {
                                          const Value k = king("gasKing");
                                          const auto from = cellOf(k), to = cellOf(heroine());
                                          if (from && to)
                                              sporeShot(k, T{{"x", from->x}, {"y", from->y}},
                                                        T{{"x", to->x}, {"y", to->y}}, 20);
                                          return {};
                                      })}}}});
    return {};
}

// A getter of a live entity's column or row, read when the shot is aimed.
Value unitGetter(const Value& entity, bool columnWanted) {
    std::weak_ptr<Object> weak = entity.object();
    return fn([weak, columnWanted](const Value&) -> Value {
        auto o = weak.lock();
        const auto c = o && o->live() ? cellOf(Value(o)) : std::nullopt;
        if (!c) return {};
        return columnWanted ? c->x : c->y;
    });
}

Value sporeFan() {
    const Value k = king("gasKing"), her = heroine();
    if (!k.truthy() || !her.truthy()) return {};
    for (double shift : {-0.5, 0.0, 0.5})
        sporeShot(k, T{{"x", unitGetter(k, true)}, {"y", unitGetter(k, false)}},
                  T{{"x", unitGetter(her, true)}, {"y", unitGetter(her, false)},
                    {"yAdd", "+" + numberText(foundation::unitY(shift))}},
                  10);
    return {};
}

Value gasKingSpawns() {
    auto f = factory();
    if (!f || !king("gasKing").truthy()) return {};
    spawnGroup(*f, "standard", randomInt(3, 6), 200, 300);
    spawnGroup(*f, "mushroom", randomInt(1, 2), 800, 1200);
    return true;
}

Value gasKingAction() {
    return aiTable(
        "oneself.actionDuration", false,
        L{T{{"changeMushroom",
             conditions("and", T{{"feature", isElite()}, {"cooltime", delay(1000)}},
                        T{{"transformCloud", transformCloud(2, 2)},
                          {"changeMushroom", tintedShot("changeMushroomImpact", "enemyList", "+10", "+0", 5, 100, 500)}})}},
          T{{"attack", conditions("and", T{{"cooltime", cooltime(6000)}}, T{{"doShoot", fn(sporeStream)}})}},
          T{{"attack", conditions("and", T{{"delay", delay(8000)}}, T{{"doShoot", fn(sporeFan)}})}},
          T{{"skillSpawnEnemy",
             conditions("and", T{{"cooltime", cooltime(2000)}}, T{{"spawnEnemyGroup", fn(gasKingSpawns)}})}},
          T{{"move", conditions("and", T{{"position", column(">=", 20)}}, T{{"move", walkTo(20, drawn(2, 20))}})}}});
}

// --- the standard king ---

Value standardKingGhouls() {
    auto f = factory();
    const Value k = king("standardKing");
    if (!f || !k.truthy()) return {};
    if (auto v = viewOfEntity(k)) v->play("attack");
    const int count = static_cast<int>(randomInt(1, 3));
    for (int i = 0; i < count; ++i) {
        const auto at = cellOf(k);
        if (!at) break;
        const double dx = foundation::unitX(tenths(0, 20));
        const double dy = foundation::unitY(tenths(-10, 10));
        f->spawnGhoul(T{{"spawnPosition", T{{"xUnit", at->x + dx}, {"yUnit", at->y + dy}}}});
    }
    return true;
}

Value standardKingSpawns() {
    auto f = factory();
    if (!f || !king("standardKing").truthy()) return {};
    spawnGroup(*f, "standard", randomInt(2, 5), 200, 300);
    return true;
}

Value standardKingAction() {
    return aiTable(
        "oneself.actionDuration", false,
        L{T{{"move", conditions("and", T{{"cooltime", cooltime(5000)}, {"position", column(">=", 10)}},
                                rushStart(20, 10, 40, 0, 0.5, 1, rush()),
                                T{{"move", walkTo(drawn(10, 35), drawn(5, 15))}})}},
          T{{"attack", conditions("and", T{{"position", column("<=", 10)}},
                                  T{{"readyFlash", readyFlash()},
                                    {"attack", growingStrike("standardKingImpact", "-10", 2, 100, 500)}},
                                  T{{"spawnGhoulGroup", fn(standardKingGhouls)}})}},
          T{{"spawnStandardGroup", conditions("and", T{{"cooltime", cooltime(2000)}},
                                              T{{"spawnStandardGroup", fn(standardKingSpawns)}})}}});
}

// --- the sobuk king (in the gold pig king's slot) ---

Value sobukKingPets() {
    auto f = factory();
    const Value k = king("goldpigKing");
    const TablePtr model = actionfactory::support::modelOf(k);
    if (!f || !model) return {};
    if (!model->get("tSpawnedPet").isTable()) model->set(Key("tSpawnedPet"), T{{"max", 20}});
    const double max = actionfactory::support::number(model->path({"tSpawnedPet", "max"}), 20);
    f->spawnRabbit(T{{"feature", L{"elite"}}, {"indemnty", T{{"items", "berserktotem"}}}});
    std::weak_ptr<Object> weakKing = k.object();
    later("sobukKing_pet_spawn_delay", 3000, [weakKing, max] {
        auto f = factory();
        auto o = weakKing.lock();
        if (!f || !o || !o->live()) return;
        for (double row = 3; row <= max; row += 4) {
            const Value pet = stateAt({"default", "entity", "goldpigKingPet"});
            const TablePtr model = pet["model"].table();
            if (!model) return;
            model->set(Key("feature"), "gold");
            model->set(Key("initative"), 1);
            model->set(Key("moveDistance"), 3);
            f->spawnTurtle(T{{"entity", pet},
                             {"action", stateAt({"default", "ai", "goldpigKingPetAction"})},
                             {"spawnPosition", T{{"xUnit", 45}, {"yUnit", row}}}});
        }
    });
    return true;
}

Value sobukKingVolley() {
    const Value k = king("goldpigKing");
    if (!k.truthy()) return {};
    rowVolley(k, 4, [] { return -5.0; }, L{T{{"x", 0}, {"y", 60}, {"toFront", true}}});
    return {};
}

Value sobukKingAction() {
    return aiTable(
        "oneself.actionDuration", false,
        L{T{{"move", conditions("and", T{{"delay", delay(8000)}, {"position", column(">=", 30)}},
                                rushStart(15, 70, -15, 40, 0.8, 1, rush()),
                                T{{"move", walkTo(30, "player.yUnit")}})}},
          T{{"attack", conditions("and", T{{"position", column("<=", 30)}, {"cooltime", cooltime(2000)}},
                                  T{{"readyFlash", readyFlash()},
                                    {"attack", growingStrike("standardKingImpact", "-30", 5, 100, 600)}})}},
          T{{"spawn", conditions("and", T{{"cooltime", cooltime(10000)}},
                                 T{{"spawnSobukKingPetGroup", fn(sobukKingPets)}})}},
          T{{"attack", conditions("and", T{{"cooltime", cooltime(5000)}, {"position", column(">=", 20)}},
                                  T{{"readyFlash", readyFlash()}, {"doShoot", fn(sobukKingVolley)}})}}});
}

// --- the bull rabbit king ---

Value chargeShots() {
    if (!king("bullrabbitKing").truthy()) return {};
    act("actionTimer", T{{"name", "bullrabbitKing_moveAttack_delay"},
                         {"time", T{{"millisecond", 100}}},
                         {"type", T{{"loop", 5}}},
                         {"items", T{{"shoot", fn([](const Value&) -> Value {
                                          const Value k = king("bullrabbitKing");
                                          auto* s = spriteOf(k);
                                          if (!s) return {};
                                          const auto cell = foundation::locationToUnit(s->x, s->y);
                                          const Value at = T{{"x", cell.column}, {"y", cell.row - 4}};
                                          act("bullet",
                                              T{{"oneself", k},
                                                {"target", liveAt({"entity", "enemy", "entityManager"})},
                                                {"impact", sharedImpact("richKingImpact")},
                                                {"startingPoint", T{{"position", at}}},
                                                {"destination", T{{"position", at}}},
                                                {"params", T{{"moveCount", 1},
                                                             {"moveDuration", 100},
                                                             {"shootDelay", 0},
                                                             {"animation", false}}}});
                                          return {};
                                      })}}}});
    return {};
}

Value bullrabbitKingRabbits() {
    auto f = factory();
    if (!f || !king("bullrabbitKing").truthy()) return {};
    spawnGroup(*f, "rabbit", randomInt(2, 5), 200, 300);
    return true;
}

Value bullrabbitKingAction() {
    Value charge = rushStart(15, 15, -15, 25, 0.5, 0.5,
                             walkTo(0, "player.yUnit",
                                    T{{"x", 100}, {"y", 100}, {"duration", 500}, {"initative", 10}}));
    charge.table()->set(Key("moveAttack"), fn(chargeShots));
    return aiTable(
        "oneself.actionDuration", false,
        L{T{{"move", conditions("and", T{{"delay", delay(1000)}, {"position", column(">=", 30)}}, charge,
                                T{{"move", walkTo(30, drawn(2, 20),
                                                  T{{"x", drawn(5, 30)},
                                                    {"y", drawn(1, 10)},
                                                    {"duration", 500},
                                                    {"initative", 10}})}})}},
          T{{"attack", conditions("or", T{{"collision", touchesHer()}, {"position", column("<=", 5)}},
                                  T{{"attack", strike("standardImpact", "playerList", "+0", "+0", 1, 100, 0)}})}},
          T{{"spawnRabbitGroup", fn(bullrabbitKingRabbits)}}});
}

}  // namespace

void addKingTables(Table& into) {
    into.set(Key("groundKingAction"), groundKingAction());
    into.set(Key("gasKingAction"), gasKingAction());
    into.set(Key("standardKingAction"), standardKingAction());
    into.set(Key("sobukKingAction"), sobukKingAction());
    into.set(Key("bullrabbitKingAction"), bullrabbitKingAction());
}

}  // namespace stage::defaultai
