#pragma once
// The checks the scene manager offers the screens it opens. Screens find them on their
// delegate, so play never includes the lobby.
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "foundation/addedvalidation.h"

namespace play {

struct GoldRequest {
    double price = 0;
    // The confirmation's text, already localized by the caller.
    std::string msg;
    // Present (with any value): no confirmation dialog.
    std::optional<bool> confirm;
};

class SceneChecks {
  public:
    virtual ~SceneChecks() = default;
    // Calls back with true once the player confirmed and can pay; never with false.
    virtual void checkGold(std::function<void(bool)> callback, GoldRequest request) = 0;
    // True at once when the inventory has room; false after the inventory-full dialog.
    virtual void checkInven(std::function<void(bool)> callback) = 0;
    // From a game-end reply's data: true when the player rose in the friends' ranking.
    virtual bool checkRankup(const nlohmann::json& data) = 0;
};

// The checks of a delegate object, or null when the delegate is no such object.
SceneChecks* sceneChecks(const foundation::Delegate& delegate);

// What the rank-up screen shows; stored as JSON text under "game"/"rankup".
struct RankUpRecord {
    int rank = 100;
    std::string img;
    nlohmann::json score;
    std::string name;
};
void to_json(nlohmann::json& j, const RankUpRecord& r);
// Missing or mistyped fields keep their defaults.
RankUpRecord rankUpRecordFrom(const nlohmann::json& j);

// Where the weapon inventory board stands (its centre): inside the status tab and as the
// overlay of an inventory-full check alike.
struct BoardCentre {
    double x, y;
};
inline constexpr BoardCentre kInventoryBoardCentre{370, 200};

// Why the weapon inventory board, its list and a weapon card were opened.
struct WeaponViewType {
    bool getWeapon = false;
    bool closeButton = false;
    bool profil = false;
};
void to_json(nlohmann::json& j, const WeaponViewType& t);
// A missing record is an empty one; a flag counts only when it is exactly true.
WeaponViewType weaponViewTypeFrom(const nlohmann::json& j);

}  // namespace play
