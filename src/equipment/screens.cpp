#include "equipment/screens.h"

#include "equipment/characterclass.h"
#include "equipment/gamble.h"
#include "equipment/profil.h"
#include "equipment/special.h"
#include "equipment/status.h"
#include "lobby/screens.h"

namespace equipment {

void registerScreens() {
    lobby::registerScreen("profil", [](const lobby::ScreenParams& p) -> std::shared_ptr<play::SceneObject> {
        return Profil::init(p.delegate, lobby::FriendProfile::fromJson(p.data));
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
        const auto type = p.data.is_object() ? p.data.value("type", nlohmann::json()) : nullptr;
        return SpecialPicker::init(p.delegate, type.is_string() ? type.get<std::string>() : "");
    });
}

}  // namespace equipment
