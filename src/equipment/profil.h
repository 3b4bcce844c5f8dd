#pragma once
// The friend profile card: another player's name, level and damage, best score, class,
// elemental and ability icons, equipped weapon and the heroine in that class and weapon.
// Reports {"profil", "cancel", the card} on close and {"profil", "weapon", the weapon} on a
// tap of the weapon; the scene manager acts on both.
#include <memory>
#include <optional>
#include <string>

#include "battle/playerview.h"
#include "foundation/addedvalidation.h"
#include "foundation/viewmanager.h"
#include "lobby/friendprofile.h"
#include "play/sceneobject.h"

namespace equipment {

// The damage a profile shows: the level's part, the class's attack and the weapon's total.
double profileDamage(const lobby::FriendProfile& p);

class Profil : public foundation::EventTarget, public play::SceneObject {
  public:
    static std::shared_ptr<Profil> init(foundation::Delegate delegate, lobby::FriendProfile data);
    ~Profil() override;
    void remove() override;
    std::shared_ptr<platform::Group> viewGroup() const override;

    const std::shared_ptr<foundation::ViewSet>& view() const { return view_; }
    std::shared_ptr<battle::PlayerActor> figure() const;
    const lobby::FriendProfile& data() const { return data_; }
    bool isRemoved() const { return removed_; }

  private:
    Profil() = default;
    void show();
    void report(const std::string& phase, nlohmann::json data, bool withTarget);

    foundation::Delegate delegate_;
    lobby::FriendProfile data_;
    std::shared_ptr<foundation::ViewSet> view_;
    std::shared_ptr<battle::PlayerView> character_;
    bool removed_ = false;
};

}  // namespace equipment
