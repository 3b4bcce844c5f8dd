/*
 * Rolls a random weapon for a box of level 1 to 5. The box's weight table picks an item code, the
 * definition of that item gives the damage spread and the number of sockets, and a loop then fills
 * the sockets one by one with options of different models. A missing catalogue record gives up the
 * whole roll, so a caller never gets a half-filled weapon, while a missing number merely counts as
 * 0. The roll reaches the network module as a callback that returns the weapon as JSON.
 */
#include "foundation/box.h"

#include <string>
#include <vector>

#include "foundation/addednetwork.h"
#include "foundation/addedstring.h"
#include "foundation/addedtable.h"
#include "foundation/preference.h"
#include "foundation/random.h"

namespace foundation {

namespace {

// Gives up on a socket after this many draws, so that a catalogue with too few distinct
// option models cannot hold the game in the loop.
constexpr int kDrawsPerSocket = 100;

double numberIn(const json& record, const char* key) {
    if (!record.is_object()) return 0;
    auto it = record.find(key);
    return it == record.end() ? 0 : readNumberValue(*it).value_or(0);
}

// Spreads and levels from outside data, kept where a whole number can hold them.
std::int64_t whole(double n) {
    // The limits are tested before the cast because casting a double that the integer cannot hold
    // is undefined. NaN fails the first comparison and becomes 0; other values are cut towards
    // zero, so 2.9 gives 2 and -2.9 gives -2.
    constexpr double kLimit = 1e12;
    if (!(n > -kLimit)) return n != n ? 0 : static_cast<std::int64_t>(-kLimit);
    if (!(n < kLimit)) return static_cast<std::int64_t>(kLimit);
    return static_cast<std::int64_t>(n);
}

std::vector<std::string> drawableOptions() {
    auto text = SharedPreference.get("weapon_option_list");
    if (!text) return {};
    auto [ok, list] = json_decode(*text);
    std::vector<std::string> out;
    if (!ok || !list.is_array()) return out;
    // A code listed twice stays in twice and is drawn twice as often.
    for (const auto& c : list)
        if (c.is_string() && !c.get<std::string>().empty()) out.push_back(c.get<std::string>());
    return out;
}

// A pick by weight as a whole number: a map's key read as a number, a list's position.
std::int64_t pickNumber(const json& weights) {
    json picked = seeding(weights);
    // No pick counts as 0: as a socket count that means a weapon without sockets, as an option
    // level it fails the range check in boxSeeding.
    if (picked.is_null()) return 0;
    return whole(readNumberValue(picked).value_or(0));
}

std::optional<std::array<int, 3>> socketColor(std::size_t n) {
    switch (n) {
        case 1:
            return std::array<int, 3>{0, 134, 255};
        case 2:
            return std::array<int, 3>{0, 255, 37};
        case 3:
            return std::array<int, 3>{235, 255, 0};
        case 4:
            return std::array<int, 3>{255, 72, 0};
        case 5:
            return std::array<int, 3>{255, 0, 0};
        default:
            return std::nullopt;
    }
}

}  // namespace

std::optional<PlayerWeapon> boxSeeding(int level) {
    if (level < 1 || level > 5) return std::nullopt;
    auto box = itemByCode("GAMBLE_BOX_" + std::to_string(level));
    if (!box) return std::nullopt;
    auto weights = box->raw.find("weapon");
    if (weights == box->raw.end() || !weights->is_object()) return std::nullopt;
    json picked = seeding(*weights);
    if (!picked.is_string()) return std::nullopt;
    auto definition = itemByCode(picked.get<std::string>(), kWeapon);
    if (!definition) return std::nullopt;

    PlayerWeapon weapon;
    weapon.itemCode = picked.get<std::string>();
    weapon.type1 = definition->type1;
    weapon.type2 = definition->type2;
    const json& data = definition->data;
    // The lower bound is stored as a positive number and negated here. With damage_min 500 and
    // damage_max 1000 the roll lies between -0.05 and 0.1, a share of the base damage that
    // DataManager::getWeaponInfo adds on top.
    weapon.damage_value = static_cast<double>(randomInt(-whole(numberIn(data, "damage_min")),
                                                        whole(numberIn(data, "damage_max")))) /
                          10000.0;

    // The lambda returns references, so this fallback must live as long as `levels` and `fixed`
    // are read.
    const json empty = json::array();
    auto field = [&](const char* key) -> const json& {
        auto it = data.find(key);
        return it == data.end() ? empty : *it;
    };
    const std::int64_t wanted = pickNumber(field("option_count"));
    const json& levels = field("option_level");
    const json& fixed = field("fixed_option");
    const std::vector<std::string> drawable = drawableOptions();
    std::size_t fixedPosition = 0;

    while (static_cast<std::int64_t>(weapon.socket.size()) < wanted) {
        bool placed = false;
        for (int draw = 0; draw < kDrawsPerSocket && !placed; ++draw) {
            std::int64_t optionLevel = pickNumber(levels);
            // Tested inside the loop, so a weapon that wants no sockets can be made without an
            // option list.
            if (drawable.empty()) return std::nullopt;
            std::string code = drawable[static_cast<std::size_t>(
                randomInt(0, static_cast<std::int64_t>(drawable.size()) - 1))];
            // Fixed options replace the random code in list order, at level 1. The position moves
            // on even if the option turns out to be a duplicate, so the next draw tries the next
            // entry instead of the same one again.
            if (fixed.is_array() && fixedPosition < fixed.size()) {
                const json& f = fixed[fixedPosition];
                if (f.is_string() && !f.get<std::string>().empty()) {
                    code = f.get<std::string>();
                    optionLevel = 1;
                    ++fixedPosition;
                }
            }
            // The upper bound keeps the later cast to int in range.
            if (optionLevel < 1 || optionLevel > 1000000) return std::nullopt;
            auto option = itemByCode(code, kWeaponOption);
            if (!option) return std::nullopt;
            auto at = option->data.find(std::to_string(optionLevel));
            if (at == option->data.end() || !at->is_object()) return std::nullopt;
            WeaponSocket socket;
            socket.code = code;
            socket.level = static_cast<int>(optionLevel);
            socket.type = option->model;
            socket.gap = static_cast<double>(
                             randomInt(-whole(numberIn(*at, "min")), whole(numberIn(*at, "max")))) /
                         10000.0;
            bool duplicate = false;
            // Options are compared by model, not by code: two codes of the same model cannot share
            // a weapon. A duplicate uses up one of the kDrawsPerSocket draws.
            for (const auto& s : weapon.socket) duplicate = duplicate || s.type == socket.type;
            if (duplicate) continue;
            weapon.socket.push_back(std::move(socket));
            placed = true;
        }
        if (!placed) return std::nullopt;
    }
    weapon.color = socketColor(weapon.socket.size());
    return weapon;
}

namespace box {

void load() {
    network::setRewardWeaponGenerator([](int level) -> std::optional<json> {
        if (auto weapon = boxSeeding(level)) return weapon->toJson();
        return std::nullopt;
    });
}

}  // namespace box
}  // namespace foundation
