#include "equipment/screens.h"

#include "equipment/inventory.h"
#include "equipment/popupweapon.h"
#include "equipment/profil.h"
#include "lobby/screens.h"

namespace equipment {

namespace {

const nlohmann::json& field(const nlohmann::json& data, const char* key) {
    static const nlohmann::json none;
    if (!data.is_object()) return none;
    auto it = data.find(key);
    return it == data.end() ? none : *it;
}

double numberOr(const nlohmann::json& v, double def) { return v.is_number() ? v.get<double>() : def; }

}  // namespace

void registerScreens() {
    lobby::registerScreen("profil", [](const lobby::ScreenParams& p) -> std::shared_ptr<play::SceneObject> {
        return Profil::init(p.delegate, lobby::FriendProfile::fromJson(p.data));
    });
    // The overlay of an inventory-full check: `type` and the board's centre (`x`, `y`).
    lobby::registerScreen("inventory", [](const lobby::ScreenParams& p) -> std::shared_ptr<play::SceneObject> {
        auto board = inventory::init({p.delegate, play::weaponViewTypeFrom(field(p.data, "type"))});
        board->placeAt(numberOr(field(p.data, "x"), play::kInventoryBoardCentre.x),
                       numberOr(field(p.data, "y"), play::kInventoryBoardCentre.y));
        return board;
    });
    lobby::registerScreen("popupweapon", [](const lobby::ScreenParams& p) -> std::shared_ptr<play::SceneObject> {
        return popupweapon::init(
            {p.delegate, play::weaponViewTypeFrom(field(p.data, "type")), field(p.data, "weaponInfo")});
    });
}

}  // namespace equipment
