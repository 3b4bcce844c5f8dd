#pragma once
// The fixed tuning numbers of the battle that do not come from the server. Every accessor
// builds a fresh record from the player's choices in TempPreference, the scene manager's
// code tables and the constants here; callers may change what they get.
#include <optional>

#include <nlohmann/json.hpp>

#include "foundation/sceneglobals.h"

namespace foundation::defaultdata {

using nlohmann::json;

// The GAMEMODE row of the stored "game"/"stage" (default the first row's code); nullptr
// when no row has that code.
const GameModeRow* getGameMode();
// An argument that is not text is ignored where a name is expected.
json getCharacterClass(const json& name = nullptr);
json getAbility(const json& name = nullptr);
json getItem();
json getElemental(const json& name = nullptr);
json getWeaponLevel(std::optional<double> level = std::nullopt);
json getWave();
json getComboStrongValuePercent();
json getCheat();
json getSlot();

}  // namespace foundation::defaultdata
