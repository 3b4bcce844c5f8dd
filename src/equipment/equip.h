#pragma once
// The equip panel, the left half of the status tab: Varoz at half size in her class with her
// weapon, the player's name, level and damage, the level-up button with the next level's price
// and the class, orb, special and weapon slots. It reads the stores and redraws; every touch on
// the button or a slot goes to its delegate (the status tab) as {"equip", phase, the panel}.
// One panel exists at a time: a new `init` removes the one before.
#include <memory>
#include <optional>
#include <string>

#include "battle/playerview.h"
#include "foundation/addedvalidation.h"
#include "foundation/viewmanager.h"
#include "platform/display.h"

namespace equipment {

class EquipPanel : public foundation::EventTarget {
  public:
    static std::shared_ptr<EquipPanel> init(foundation::Delegate delegate);
    // The panel open now, or null.
    static std::shared_ptr<EquipPanel> current();
    ~EquipPanel();

    void refresh();
    void remove();
    const std::shared_ptr<platform::Group>& viewGroup() const { return viewGroup_; }

    // The redraw steps; `refresh` runs all seven in this order.
    void updateLevelUp();
    void updateCharClass();
    void updateCharElemetal();
    void updateCharAbility();
    void updatePlayerProfile();
    void updateEquippedWeapon();
    void updatePlayerCharacter();

    // What the panel shows, for its checks.
    const std::shared_ptr<foundation::ViewSet>& view() const { return view_; }
    std::shared_ptr<platform::Text> nameText() const;
    const std::shared_ptr<platform::Group>& nameGroup() const { return nameGroup_; }
    const std::shared_ptr<platform::Image>& classIcon() const { return classIcon_; }
    const std::shared_ptr<platform::Image>& elementalIcon() const { return elementalIcon_; }
    const std::shared_ptr<platform::Image>& abilityIcon() const { return abilityIcon_; }
    const std::shared_ptr<platform::Image>& weaponIcon() const { return weaponIcon_; }
    // The slot groups and the level-up button, where touches land.
    std::shared_ptr<platform::Group> slot(const std::string& phase) const;
    std::shared_ptr<foundation::CustomButton> levelUpButton() const;
    std::shared_ptr<battle::PlayerActor> figure() const;
    // The weapon picture the figure was made with ("" when none was made).
    const std::string& figureWeapon() const { return figureWeapon_; }
    bool isRemoved() const { return removed_; }

  private:
    EquipPanel() = default;
    void show();
    void report(const std::string& phase);
    std::shared_ptr<platform::Group> makeSlot(const std::string& phase, double cx, double cy,
                                              double size, const std::string& background);
    std::shared_ptr<platform::Image> slotIcon(const std::string& phase, const std::string& file,
                                              double size);

    foundation::Delegate delegate_;
    std::shared_ptr<platform::Group> viewGroup_;
    std::shared_ptr<foundation::ViewSet> view_;
    // Layers, bottom to top.
    std::shared_ptr<platform::Group> boardLayer_, figureLayer_, slotLayer_, levelLayer_,
        weaponLayer_, textLayer_;
    std::shared_ptr<platform::Group> classSlot_, elementalSlot_, abilitySlot_, weaponSlot_;
    std::shared_ptr<platform::Image> classIcon_, elementalIcon_, abilityIcon_, weaponIcon_;
    std::shared_ptr<platform::Group> nameGroup_;
    std::string userName_;
    std::optional<std::string> firstName_, lastName_;
    std::optional<std::string> drawnClass_, drawnElemental_, drawnAbility_;
    std::shared_ptr<battle::PlayerView> character_;
    std::string figureWeapon_;
    bool removed_ = false;
};

}  // namespace equipment
