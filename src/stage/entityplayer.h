#pragma once
// The heroine of a stage: the entity "varoz" with her stats, her sprite and three attack
// impacts made from the equipped elemental and her level, and the delegate that turns her
// events into gauge updates, sounds and the stage events "playerDie", "playerAlive" and
// "gameover", forgets her buffs at death and revives her with a devil's blessing from an
// item slot. The module's own record owns the one heroine: `stage`, `delegate`, `entity`
// and the set-up operations under `f`; a second spawn replaces them.
#include "stage/value.h"

namespace stage::entityplayer {

// The owner record {stage, delegate, entity, f}, made on first use.
TablePtr module();

// {stage = StageContext}: makes the heroine in the stage's player manager, at (0, 10)
// playing "standby", and gives her entity.
Value spawn(const Value& params);

// The heroine's delegate: a table {eventListener, displayGroup, notify}. `notify` lets the
// listeners (effect views and buffs on her) hear each event first; a true answer from one,
// or a revival, answers true.
class HeroineDelegate {
  public:
    static TablePtr create(const TablePtr& owner);
};

// The set-up steps, also under `f` of the owner record.
TablePtr setDelegate(const TablePtr& owner);
Value setEntity(const TablePtr& owner);
// Her ability from `getAbility`, or from `ability` when one is given ({now, <name> {...}}).
// "paralysis" {percent}, "explosion" {percents}, "booster" {percent} and "cure" {coolTime,
// addValue} are known; a record without its number sets nothing up.
void setAbility(const TablePtr& owner, const Value& ability = {});
TablePtr setAttackBase();
TablePtr setAttackBoom();
TablePtr setAttackLaser();
// Moves the entity to grid (x, y) at once, unrotated, and plays its idle motion.
void spawnPostion(const Value& entity, double x, double y);

}  // namespace stage::entityplayer
