#pragma once
// The stage's one enemy factory. `create` binds it to a stage (context, entity managers,
// heroine), reads the game mode and weapon level and sets the switches, the difficulty and
// the wave strength; it then brings the ordinary enemies onto the field (the spawners live in
// enemyfactory_spawn.cpp), hands every enemy a copy of its common delegate
// (commonenemydelegate.cpp) and acts on all enemies at once.
//
// `v` after `create`: switch {all, death, combo, hit, elementalDamage, drawRect},
// entityManager, playerManager, player, boss {spawnedCount}, delegate, gameMode,
// gameModeIndex, nWeaponLevel, gameModeDifficultIndex, gameModeDifficult,
// nExpectedWaveCount, waveEnemyStrongPercentMax, waveEnemyStrongPercent, waveCount,
// enemy {ghoul {countMax}, skull {countMax}}, display; `r`: stage (the StageContext).
#include <memory>
#include <string>

#include "stage/enemymaker.h"
#include "stage/value.h"

namespace platform {
class Sprite;
}

namespace stage {

class EnemyFactory : public EnemyMaker {
  public:
    // --- set-up, difficulty and health ---

    // {stage, enemyManager, playerManager} -> the factory (afresh), nothing without params.
    Value create(const Value& params);
    // Forgets the stage and every value; the factory needs a new `create` to work again.
    void remove();
    void setWaveCount(double wave);
    // {xUnit, yUnit}: column 45; row 1 or 20 with a boss on the field, else 1 to 20.
    Value getCommonSpawnPosition() const;
    void setCommonEnemyInitative(const Value& entity) const;
    void setCommonEnemyHealth(const Value& entity) const;
    void doCommonGoldBossMoney(const Value& entity);

    // --- spawns and drops (enemyfactory_spawn.cpp) ---

    Value createBuffEffect(const Value& entity);
    // A template, an entity, or a drop kind as text -> {items} or {money} (or empty).
    Value getIndemnity(const Value& subject) const;
    // {group, feature} -> a template copy named after its row, or nothing.
    Value spawnEnemyTypeProbability(const Value& params) const;
    void spawnEnemyGroup(const Value& params);
    Value spawnStandard(const Value& params = {});
    Value spawnTurtle(const Value& params = {});
    Value spawnMushroom(const Value& params = {});
    Value spawnRabbit(const Value& params = {});
    Value spawnSkull(const Value& params = {});
    Value spawnGhoul(const Value& params);
    // The spawner of a group name ("mushroom", "rabbit", "turtle", "ghoul", "skull", else
    // the standard zombie).
    Value spawnByName(const std::string& name, const Value& params);

    // --- kings (enemyfactory_kings.cpp) and the stage boss (enemyfactory_groundking.cpp) ---

    // {deathListener, scale, spawnPosition} -> the king, or nothing when refused (a stage boss
    // is up: deathListener runs at once without argument) or when no entity results.
    Value spawnStandardKing(const Value& params = {});
    Value spawnGasKing(const Value& params = {});
    Value spawnGoldGasKing(const Value& params = {});
    Value spawnSkullKing(const Value& params = {});
    Value spawnSobukKing(const Value& params = {});
    Value spawnGoldPigKing(const Value& params = {});
    Value spawnBullRabbitKing(const Value& params = {});
    Value spawnRichKing(const Value& params = {});
    Value spawnGroundKing(const Value& params = {});

    // --- the common delegate and sweeps (commonenemydelegate.cpp) ---

    Value createCommonDelegate() override;
    // Value none: each enemy's current health. Unless `who` is "player" the kills score
    // nothing and drop nothing.
    void doDamageEnemyAll(const Value& value = {}, const Value& who = {});
    void doKillEnemyAll(const Value& params = {});
    void doStopEnemyAll();
    void doPlayEnemyAll();
    void doActionEnemyAll(const Value& fn);
    // "MST_" + kind code + "_0" + mode index + R/S/N, or nothing.
    Value updateEnemyCode(const Value& entity) const;
    // Shows and pays an enemy's drop: the item title (its item applies when the title goes)
    // and the coin (gold paid on arrival).
    void doIndemnity(const Value& entity);
    // Applies a dropped item (its key and the drop table's `params` for it) to the heroine,
    // or the superbomb to the enemies.
    void applyDroppedItem(const std::string& key, const Value& tDefault);

    // --- entities (entityenemy.cpp) ---
    Value createEntity(const Value& params) override;

    // --- reads ---

    // The switch and the master switch both on.
    bool switchOn(const char* name) const;
    // The stage context given to `create`, or nothing.
    Value stage() const;
    // The display of the context (a StageDisplay), or nothing.
    Value display() const;
    Value value(std::string_view key) const { return live() ? v->get(key) : Value(); }

    static std::shared_ptr<EnemyFactory> make();

  private:
    EnemyFactory() = default;
    Value spawnKing(int kind, const Value& params);
    Value spawnOrdinary(const std::string& kind, const Value& params);
};

namespace enemyfactory {
// The factory of the process, made on first use.
std::shared_ptr<EnemyFactory> factory();
// A king's health gauge at the bottom of the screen, behind the rest of the stage display's
// `ui`, kept as `progress` of the king's `control.ui`; nothing without the king.
Value makeBossGauge(const Value& king, double x, double value);
// Sets a king's gauge to its current health; removes it with `remove`.
void updateBossGauge(const Value& king, bool remove = false);
// The factory that the current stage state holds (`entity.enemy.factory`), or null.
std::shared_ptr<EnemyFactory> stageFactory();

// A death's pieces (`views`, front and back) where `at` stands (its enemy's sprite; the
// origin without one), in the display's "die" group: one loop, kept 5000 ms after its end,
// every sprite event handed to `notify`.
void showDeathPieces(const EnemyFactory& f, const platform::Sprite* at, const Value& views,
                     const FunctionPtr& notify);
// How a death's back piece (the body) drifts: slides and turns, only turns, or stands.
enum class PieceDrift { Standard, NoSlide, Still };
// A death piece's sprite event of phase "next" or "ended": at each frame (`frame` counts
// from 0) the back piece drifts as `body` says and the front piece (the head) flies off; at
// the end the piece fades over 5000 ms and its view stops.
void moveDeathPiece(const Value& event, platform::Sprite& piece, double frame, PieceDrift body);
}  // namespace enemyfactory

}  // namespace stage
