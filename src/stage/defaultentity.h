#pragma once
// The framework's entity templates (the wave enemies, their elites, the nine kings and two
// pets) and the four spawn-probability tables that pick an ordinary enemy's elite, gold or
// normal variant. Sizes and distances are grid cells, worked out here; range texts ("3.0~5.0")
// stay texts and are drawn when a spawner phases its copy.
#include "stage/value.h"

namespace stage::defaultentity {

// A new record of the 21 templates and the four spawn tables on each call.
TablePtr templates();

// The row of a spawn table that a percent roll takes: the first whole-number key at or above
// the roll, keys in ascending order, keys of 0 passed over. Nothing when no key takes it or
// the table is none.
Value spawnRowForRoll(const Value& table, double roll);

}  // namespace stage::defaultentity
