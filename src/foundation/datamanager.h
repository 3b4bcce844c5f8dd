#pragma once
// DataManager: the read-only view of the player's account for the screens and the battle,
// from the two stores and the catalogue. It keeps nothing of its own and writes nothing.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/gamedata.h"

namespace foundation {

struct LevelInfo {
    int level = 1;
    // Gold for the next level, or the text "MAX LEVEL".
    json price;
    json toJson() const;
    static std::optional<LevelInfo> fromJson(const json& value);
};

struct ItemSlots {
    int slot_cnt = 1;
    std::optional<std::string> slot_1, slot_2;
    json toJson() const;
    static std::optional<ItemSlots> fromJson(const json& value);
};

struct SocketValue {
    std::string code;
    double value = 0;
    std::string model;
    std::string desc;
    std::string name;
    double naming_value = 0;
    double option_value = 0;
    json toJson() const;
    static std::optional<SocketValue> fromJson(const json& value);
};

struct WeaponSummary {
    std::string name;
    std::optional<std::array<int, 3>> color;
    double equip_Level = 0;
    std::string itemPath, itemPath_basic, icon;
    double default_damage = 0, option_damage = 0, total_damage = 0;
    std::vector<std::string> socket_desc;
    std::vector<SocketValue> socket;
    json toJson() const;
    static std::optional<WeaponSummary> fromJson(const json& value);
};

struct DamageBreakdown {
    double base = 0, level = 0, weapon = 0, total = 0;
    json toJson() const;
    static std::optional<DamageBreakdown> fromJson(const json& value);
};

namespace DataManager {

int getInventoryCount();
// Records that do not read as weapons are left out; broken or absent JSON gives {}.
std::map<std::string, PlayerWeapon> getWeaponInventory();
double getGold();
std::optional<double> getHeart();
std::optional<CatalogueItem> getAbility();
std::optional<CatalogueItem> getElemental();
// The equipped weapon's record; {} when none is equipped or its text is broken.
json getWeapon();
ItemSlots getItemSlot();
LevelInfo getLevel();
std::optional<CatalogueItem> getStage();
std::optional<CatalogueItem> getClass();
std::optional<std::string> getReward();
// The level bonus.
double getDamage(int level);
DamageBreakdown getDamage();
// Nothing when the argument is not a list, or any socket's option or its level is unknown.
std::optional<std::vector<SocketValue>> getSocket(const json& sockets);
std::optional<std::vector<SocketValue>> getSocket(const std::vector<WeaponSocket>& sockets);
// Nothing for a non-record, an empty record, a record that is no weapon, or a weapon whose
// definition or socket options are unknown.
std::optional<WeaponSummary> getWeaponInfo(const json& weapon);
std::optional<WeaponSummary> getWeaponInfo(const PlayerWeapon& weapon);
inline void getTotalDamage() {}

}  // namespace DataManager
}  // namespace foundation
