#include "equipment/screens.h"

#include "equipment/profil.h"
#include "lobby/screens.h"

namespace equipment {

void registerScreens() {
    lobby::registerScreen("profil", [](const lobby::ScreenParams& p) -> std::shared_ptr<play::SceneObject> {
        return Profil::init(p.delegate, lobby::FriendProfile::fromJson(p.data));
    });
}

}  // namespace equipment
