#pragma once
// The battle scene's level design: one stage's catalogue records become the wave design the
// world runs (spawn lists per wave, the boss wave, random waves, boss lists, drop tables,
// timing and score parameters).
#include <optional>
#include <string>
#include <string_view>

#include "battle/battleconfig.h"
#include "foundation/gamedata.h"

namespace play::battleground {

// The enemy class of a module name, looked up lower-cased in the fixed class table; null for
// a name outside it.
const battle::ClassData* requireActor(std::string_view name);

// A wave design, or the record and field that stopped it ("STAGE_ZOMBIEHILL_01
// raw.wave.capacity").
struct LevelDesign {
    std::optional<battle::WaveDesign> wave;
    std::string fault;
};

// From the stage item of "game" "stage" and "SYSTEM_CONTROL". Each call draws afresh.
LevelDesign levelDesign(int stageIndex);
// The same from given records; `stageCode` names a missing stage item in the fault.
LevelDesign levelDesign(int stageIndex, const std::optional<foundation::CatalogueItem>& stage,
                        const std::optional<foundation::CatalogueItem>& system,
                        const std::string& stageCode);

}  // namespace play::battleground
