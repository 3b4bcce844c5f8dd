/*
 * Binds the enemy factory to a stage and works out the numbers that scale its enemies: health,
 * initiative, spawn rows and the money shaken out of a gold boss. The factory is born without its
 * two tables and stays unusable until `create` fills them from the stage and the game mode;
 * `remove` drops them again. `setWaveCount` turns the wave into a strength percentage that
 * `setCommonEnemyHealth` adds later, so the wave has to be set before its enemies get their
 * health. Two free lookups find the score counter and the factory through the current stage and
 * give null when there is no live one.
 */
#include "stage/enemyfactory.h"

#include <string>

#include "foundation/addedlog.h"
#include "foundation/defaultdata.h"
#include "foundation/preference.h"
#include "foundation/random.h"
#include "stage/actionfactory.h"
#include "stage/actionsupport.h"
#include "stage/stagemanager.h"
#include "stage/stagescorecounter.h"
#include "stage/tablebuilder.h"
#include "stage/viewevents.h"

namespace stage {

using actionfactory::checkTargetNil;
using actionfactory::support::modelOf;

namespace {

// `difficult` multiplies base health and divides the growth cap; `expectedWaves` is the number of
// waves past the tenth needed to reach that cap. Growth per wave is 4096000 / difficult /
// expectedWaves: 10 percent for the first two modes, 5 for the third (16000 / 3200).
struct ModeRule {
    const char* name;
    int index;
    double difficult, expectedWaves;
};
// Any other mode plays as the first.
constexpr ModeRule kModes[] = {
    {"underworld", 1, 1, 409600}, {"nightmare", 2, 16, 25600}, {"hell", 3, 256, 3200}};

// Kings live in other slots of the boss record, so a king alone does not count here; the ground
// king does, once it is stored as `entity`.
bool bossOnField() {
    const auto& s = stageManager().v;
    return s && checkTargetNil(s->path({"entity", "boss", "entity"}));
}

}  // namespace

std::shared_ptr<StageScoreCounter> stageScoreCounter() {
    const auto& s = stageManager().v;
    auto c = s ? s->path({"ui", "score"}).as<StageScoreCounter>() : nullptr;
    return c && c->live() ? c : nullptr;
}

std::shared_ptr<EnemyFactory> EnemyFactory::make() {
    std::shared_ptr<EnemyFactory> f(new EnemyFactory());
    // Not usable before `create`.
    f->v.reset();
    f->r.reset();
    return f;
}

namespace enemyfactory {

std::shared_ptr<EnemyFactory> factory() {
    static std::shared_ptr<EnemyFactory> one = EnemyFactory::make();
    return one;
}

std::shared_ptr<EnemyFactory> stageFactory() {
    const auto& s = stageManager().v;
    auto f = s ? s->path({"entity", "enemy", "factory"}).as<EnemyFactory>() : nullptr;
    return f && f->live() ? f : nullptr;
}

}  // namespace enemyfactory

// Both tables are replaced, so nothing from an earlier stage survives; params that are no table
// leave the current binding as it was.
Value EnemyFactory::create(const Value& params) {
    if (!params.isTable()) return {};
    v = Table::make();
    r = Table::make();
    v->set(Key("switch"), T{{"all", true},
                            {"death", true},
                            {"combo", true},
                            {"hit", true},
                            {"elementalDamage", true},
                            {"drawRect", false}});
    const Value stage = params["stage"];
    r->set(Key("stage"), stage);
    // The context is a StageContext (state in `v`, display in `r`) or a table of the same.
    const auto& object = stage.object();
    const Value state = object ? (object->live() ? Value(object->v) : Value()) : stage["v"];
    const Value display = object ? (object->live() ? object->r->get("display") : Value()) : stage["display"];
    Value enemies = params["enemyManager"];
    if (enemies.isNil()) enemies = state.isTable() ? state.table()->path({"entity", "enemy", "entityManager"}) : Value();
    Value players = params["playerManager"];
    if (players.isNil()) players = state.isTable() ? state.table()->path({"entity", "player", "entityManager"}) : Value();
    v->set(Key("entityManager"), enemies);
    v->set(Key("playerManager"), players);
    // Takes the heroine as the first entry of the list at this moment; a later change of the list
    // is not followed.
    if (auto pm = players.as<EntityManager>(); pm && pm->live()) v->set(Key("player"), pm->list()->get(1));
    v->set(Key("boss"), T{{"spawnedCount", 0}});
    if (const auto& st = state.table())
        if (auto boss = st->path({"entity", "boss"}).table()) boss->set(Key("isVisible"), false);
    v->set(Key("delegate"), createCommonDelegate());

    // A stored stage code that names no mode plays as the first mode.
    const foundation::GameModeRow* mode = foundation::defaultdata::getGameMode();
    const std::string name = mode ? mode->name : std::string("underworld");
    v->set(Key("gameMode"), name);
    v->set(Key("gameModeIndex"), mode ? mode->index : 1);
    foundation::print("gameMode : " + name);
    v->set(Key("nWeaponLevel"), foundation::TempPreference.get("shop", "PROP_VAROZ_LV", 1.0));

    ModeRule rule = kModes[0];
    for (const auto& m : kModes)
        if (name == m.name) rule = m;
    v->set(Key("gameModeDifficultIndex"), rule.index);
    v->set(Key("gameModeDifficult"), rule.difficult);
    v->set(Key("nExpectedWaveCount"), rule.expectedWaves);
    v->set(Key("waveEnemyStrongPercentMax"), 409600.0 * 10 / rule.difficult);
    v->set(Key("waveEnemyStrongPercent"), 0);
    v->set(Key("enemy"), T{{"ghoul", T{{"countMax", 4}}}, {"skull", T{{"countMax", 3}}}});
    if (!display.isNil()) v->set(Key("display"), display);
    return Value(std::static_pointer_cast<EnemyFactory>(shared_from_this()));
}

void EnemyFactory::remove() {
    if (!live()) return;
    v.reset();
    r.reset();
}

bool EnemyFactory::switchOn(const char* name) const {
    if (!live()) return false;
    const Value s = v->get("switch");
    return s["all"].truthy() && s[name].truthy();
}

Value EnemyFactory::stage() const {
    return live() ? r->get("stage") : Value();
}

Value EnemyFactory::display() const {
    return value("display");
}

void EnemyFactory::setWaveCount(double wave) {
    if (!live()) return;
    v->set(Key("waveCount"), wave);
    double strength = 0;
    // Past wave 10 the strength grows in a straight line up to the cap. In the first mode the cap
    // is 4096000, so wave 11 gives 10 percent and wave 60 gives 500, six times the base health.
    if (wave >= 11) {
        const double cap = numberOr(v->get("waveEnemyStrongPercentMax"));
        const double expected = numberOr(v->get("nExpectedWaveCount"), 1);
        strength = cap / expected * (wave - 10);
        foundation::print("Max Percent : " + numberText(cap));
        if (strength >= cap) strength = cap;
    }
    v->set(Key("waveEnemyStrongPercent"), strength);
}

Value EnemyFactory::getCommonSpawnPosition() const {
    const double row = bossOnField() ? (foundation::randomInt(1, 2) == 1 ? 1 : 20)
                                     : static_cast<double>(foundation::randomInt(1, 20));
    return T{{"xUnit", 45}, {"yUnit", row}};
}

void EnemyFactory::setCommonEnemyInitative(const Value& entity) const {
    const TablePtr model = checkTargetNil(entity) ? modelOf(entity) : nullptr;
    if (!model) return;
    if (numberOr(model->get("initative")) <= 1) return;
    model->set(Key("initative"), foundation::randomInt(2, bossOnField() ? 5 : 10));
}

// Writes the scaled value back into `maxHealth`, which it also reads, so a second call on the same
// enemy would scale it again. Base 100 in nightmare at wave 20: 16 x 100 = 1600, plus 100 percent,
// gives 3200.
void EnemyFactory::setCommonEnemyHealth(const Value& entity) const {
    if (!live() || !checkTargetNil(entity)) return;
    const TablePtr model = modelOf(entity);
    if (!model) return;
    double h = numberOr(v->get("gameModeDifficult"), 1) * numberOr(model->get("maxHealth"));
    h += h * numberOr(v->get("waveEnemyStrongPercent")) / 100;
    model->set(Key("health"), h);
    model->set(Key("maxHealth"), h);
}

void EnemyFactory::doCommonGoldBossMoney(const Value& entity) {
    if (!live() || !checkTargetNil(entity)) return;
    const TablePtr model = modelOf(entity);
    if (!model) return;
    if (!v->get("goldBossDamageMoneyList").isTable()) {
        v->set(Key("goldBossDamageMoneyList"), L{2, 20, 100});
        v->set(Key("goldBossDamageMoneyPercent"),
               L{L{60, 80, 100}, L{40, 80, 100}, L{20, 60, 100}, L{20, 40, 100}});
    }
    // Modes past the fourth pay as the fourth; no mode at all as the first.
    const foundation::GameModeRow* mode = foundation::defaultdata::getGameMode();
    const std::int64_t index = std::clamp<std::int64_t>(mode ? mode->index : 1, 1, 4);
    // The row holds rising upper bounds, not separate chances: with 60, 80, 100 a roll of 70
    // passes the first bound and stops at the second, paying 20. The chances are thus 60, 20 and
    // 20 percent.
    const Value row = v->get("goldBossDamageMoneyPercent")[index];
    const Value amounts = v->get("goldBossDamageMoneyList");
    const auto roll = static_cast<double>(foundation::randomInt(1, 100));
    double money = 2;
    for (std::int64_t i = 1; i <= 3; ++i) {
        const double bound = numberOr(row[i]);
        if (bound != 0 && bound >= roll) {
            money = numberOr(amounts[i]);
            break;
        }
    }
    // `doIndemnity` pays what the model's `indemnity` says, so the rolled money has to replace it
    // first.
    model->set(Key("indemnity"), T{{"money", money}});
    doIndemnity(entity);
}

}  // namespace stage
