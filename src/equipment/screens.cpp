/*
 * Ties screen names to factories, so that a screen can be opened by name with a delegate and a
 * JSON `data`. The factories capture nothing and read `data` leniently: a missing or mistyped
 * field becomes null or a default instead of an exception.
 */
#include "equipment/screens.h"

#include "equipment/inventory.h"
#include "equipment/popupweapon.h"
#include "equipment/characterclass.h"
#include "equipment/gamble.h"
#include "equipment/profil.h"
#include "equipment/special.h"
#include "equipment/status.h"
#include "lobby/screens.h"

namespace equipment {

namespace {

// A non-object or a missing key gives the shared static null, so a reference can be returned in
// either case. Otherwise it points into data and is valid as long as data is.
const nlohmann::json& field(const nlohmann::json& data, const char* key) {
    static const nlohmann::json none;
    if (!data.is_object()) return none;
    auto it = data.find(key);
    return it == data.end() ? none : *it;
}

// A number held in a string counts as no number and gives def.
double numberOr(const nlohmann::json& v, double def) { return v.is_number() ? v.get<double>() : def; }

}  // namespace

void registerScreens() {
    lobby::registerScreen("profil", [](const lobby::ScreenParams& p) -> std::shared_ptr<play::SceneObject> {
        return Profil::init(p.delegate, lobby::FriendProfile::fromJson(p.data));
    });
    // The overlay of an inventory-full check: `type` and the board's centre (`x`, `y`).
    lobby::registerScreen("inventory", [](const lobby::ScreenParams& p) -> std::shared_ptr<play::SceneObject> {
        auto board = inventory::init({p.delegate, play::weaponViewTypeFrom(field(p.data, "type"))});
        // x and y fall back separately, so data with x alone keeps the default y.
        board->placeAt(numberOr(field(p.data, "x"), play::kInventoryBoardCentre.x),
                       numberOr(field(p.data, "y"), play::kInventoryBoardCentre.y));
        return board;
    });
    lobby::registerScreen("popupweapon", [](const lobby::ScreenParams& p) -> std::shared_ptr<play::SceneObject> {
        // Without `weaponInfo` the card gets null and init() returns no card, so this factory can
        // return null.
        return popupweapon::init(
            {p.delegate, play::weaponViewTypeFrom(field(p.data, "type")), field(p.data, "weaponInfo")});
    });
    lobby::registerScreen("status", [](const lobby::ScreenParams& p) -> std::shared_ptr<play::SceneObject> {
        return status::init(p.delegate);
    });
    lobby::registerScreen("gamble", [](const lobby::ScreenParams& p) -> std::shared_ptr<play::SceneObject> {
        return gamble::init(p.delegate);
    });
    lobby::registerScreen("characterclass", [](const lobby::ScreenParams& p) -> std::shared_ptr<play::SceneObject> {
        return ClassPicker::init(p.delegate);
    });
    // Its `type` ("ability" or "elemental") comes in `data`.
    lobby::registerScreen("special", [](const lobby::ScreenParams& p) -> std::shared_ptr<play::SceneObject> {
        // value() throws on a non-object, hence the test before it.
        const auto type = p.data.is_object() ? p.data.value("type", nlohmann::json()) : nullptr;
        return SpecialPicker::init(p.delegate, type.is_string() ? type.get<std::string>() : "");
    });
}

}  // namespace equipment
