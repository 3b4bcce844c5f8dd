#pragma once
// The fixed tuning numbers of the battle that do not come from the server. Every accessor
// builds a fresh record from the player's choices in TempPreference, the scene manager's
// code tables and the constants here; callers may change what they get.
#include <optional>
#include <string>
#include <string_view>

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

// Lean reads for the battle's per-hit paths: the same values as the records above without
// building them (the records are rebuilt from the stored choices on every call).

// The elemental of getElemental(name): `name` when it is text, else the stored choice's row
// name; "none" when that is empty.
std::string elementalName(const json& name = nullptr);
// The effect record of one elemental ("none", "ice", "fire", "lightning"), as
// getElemental() holds it under that name; null for any other name.
const json& elementalEffect(std::string_view name);
// getElemental(name)["sprite"]["damage"].
json elementalDamageSprite(const json& name = nullptr);

// The numbers of getComboStrongValuePercent().
struct ComboStrong {
    double countChange = 0;          // ["count"]["countChange"]
    double unitStrong = 0;           // ["unitStrong"]
    double enemyActionDuration = 0;  // ["enemy"]["actionDuration"]
    double playerDamage = 0;         // ["player"]["damage"]
};
ComboStrong comboStrong();

}  // namespace foundation::defaultdata
