#pragma once
// The delegate all enemies share: row layers, the enemy's own listeners, the on-hit effects,
// the hit score and, at a death, the group removal, the drop, the kill score with its
// floating points and the enemy code. It keeps nothing: it reads the stage's factory, the
// stage state and the enemy. The factory's sweeps and drop display sit beside it
// (commonenemydelegate.cpp).
#include "stage/value.h"

namespace stage::commonenemydelegate {

// A new CommonEnemyDelegate: {v = {}, notify}.
Value create();
// What every CommonEnemyDelegate's `notify` does: true when an enemy's listener swallowed
// the event.
Value notify(const Value& event);
// The kill score of an enemy that died at `column` with `maxHealth`, for a mode of
// difficulty index `d` (1 to 3), the weapon level and the mode's base score.
double killPoints(double column, double maxHealth, int d, double weaponLevel, double nowScore = 1);

}  // namespace stage::commonenemydelegate
