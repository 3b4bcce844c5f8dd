#pragma once
// The weapon card: one weapon in detail (icon, name in its colour, the class that uses it and
// the level it needs, damage, one line per socket option) and the actions its place allows:
// equip (asking for a class change when the weapon is another class's), disarm and throw out.
// Each action changes the stored weapons at once and ends in a report to the delegate, the
// scene manager, which closes the card: {"weaponPopup", "equipWeapon" | "disArmWeapon" |
// "throwOutWeapon" | "cancel", the card}.
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "foundation/addedvalidation.h"
#include "foundation/datamanager.h"
#include "foundation/viewmanager.h"
#include "play/scenechecks.h"
#include "play/sceneobject.h"

namespace equipment {

inline constexpr double kWeaponCardW = 180, kWeaponCardH = 240;

class WeaponCard : public foundation::EventTarget, public play::SceneObject {
  public:
    struct Params {
        foundation::Delegate delegate;
        play::WeaponViewType type;
        nlohmann::json weaponInfo;
    };
    // Null for an absent or empty record.
    static std::shared_ptr<WeaponCard> init(Params params);
    ~WeaponCard() override;

    void remove() override;
    std::shared_ptr<platform::Group> viewGroup() const override { return view_ ? view_->group() : nullptr; }

    bool isRemoved() const { return removed_; }
    const nlohmann::json& weaponInfo() const { return weaponInfo_; }
    const std::string& equipState() const { return equipState_; }
    const std::shared_ptr<foundation::ViewSet>& view() const { return view_; }
    // Whether the button "btnEquip", "btnDisarm", "btnThrowOut" or "btnClose" shows.
    bool shows(const std::string& button) const;

    // The buttons' actions, as a release on them runs them.
    void onEquip();
    void onDisarm();
    void onThrowOut();

    // The store steps.
    void updateEpuippedWeaponInWeaponInventroy();
    void updateDisArmWeaponInWeaponInventroy();
    void removeSelectWeaponInWeaponInventroy();

  private:
    WeaponCard() = default;
    void show();
    void report(const std::string& phase, nlohmann::json data = nullptr);

    foundation::Delegate delegate_;
    play::WeaponViewType type_;
    nlohmann::json weaponInfo_;
    std::string code_;
    std::string equipState_;
    std::optional<foundation::WeaponSummary> info_;
    std::shared_ptr<foundation::ViewSet> view_;
    bool removed_ = false;
};

namespace popupweapon {
std::shared_ptr<WeaponCard> init(WeaponCard::Params params);
}

// The class item's weapon type (its catalogue `raw` `weapon_type`); empty when unknown.
std::string classWeaponType(const std::string& classCode);

}  // namespace equipment
