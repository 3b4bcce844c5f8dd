#pragma once
// The heroine's class sheets, her skills' and projectiles' sheets and the bosses' projectile
// sheets, with the shipped frame counts, for tests and benchmarks that play the real heroine.
#include "kit/sheets.h"

namespace battle::kit {

void addHeroineSheets(platform::testing::Harness& harness, SheetFolder& folder);

}  // namespace battle::kit
