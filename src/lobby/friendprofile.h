#pragma once
// What a profile lookup (`userInfo` with a player's id) tells of another player, as the
// profile card shows it; the friends' list and the group detail build it.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace lobby {

inline constexpr const char* kGunnerClass = "PROP_VAROZ_CLASS_GUNNER";
inline constexpr const char* kMageClass = "PROP_VAROZ_CLASS_MAGE";

struct FriendProfile {
    double maxScore = 0;
    std::string name = "NO NAME";
    nlohmann::json weapon = nlohmann::json::object();  // the equipped weapon, or {}
    std::string classCode;
    std::optional<double> level;
    std::optional<std::string> ability, elemental;

    // From a reply's `data`; anything missing or malformed takes its default.
    static FriendProfile fromUserInfo(const nlohmann::json& data, const std::string& defaultClass);
    // The record reports carry: {maxScore, name, weapon, class[, level, ability, elemental]}.
    nlohmann::json toJson() const;
    static FriendProfile fromJson(const nlohmann::json& value);
};

}  // namespace lobby
