#pragma once
// The weapon inventory board: the weapon list under its "weapon" title, the count of weapons
// against places, and the sale of one more place from the list's locked last row. It stands in
// the status tab's right half (no view type) and as the overlay of an inventory-full check
// ({getWeapon, closeButton}: a dimming mask under it and a close button). Reports to its
// delegate, the scene manager: {"inventory", "weapon", data {type, weaponInfo}} for a row,
// {"inventory", "refresh", data the place purchase} and {"inventory", "cancel", the board}.
#include <memory>
#include <string>

#include "equipment/inventoryweapon.h"
#include "foundation/addedvalidation.h"
#include "foundation/viewmanager.h"
#include "play/scenechecks.h"
#include "play/sceneobject.h"

namespace equipment {

// The board's size; its creator places it by its centre.
inline constexpr double kInventoryBoardW = 196, kInventoryBoardH = 240;

class InventoryBoard : public foundation::EventTarget,
                       public foundation::Notifier,
                       public play::SceneObject {
  public:
    struct Params {
        foundation::Delegate delegate;
        play::WeaponViewType type;
    };
    static std::shared_ptr<InventoryBoard> init(Params params);
    ~InventoryBoard() override;

    void refresh() override;
    void remove() override;
    foundation::Reply notify(foundation::NotifyEvent& event) override;
    std::shared_ptr<platform::Group> viewGroup() const override { return group_; }

    // Puts the board's centre at (x, y) of its parent.
    void placeAt(double x, double y);

    bool isRemoved() const { return removed_; }
    const play::WeaponViewType& type() const { return type_; }
    const std::string& currentTab() const { return current_; }
    const std::shared_ptr<WeaponList>& list() const { return list_; }
    const std::shared_ptr<foundation::ViewSet>& view() const { return view_; }
    // The dimming mask of the overlay (null on the status tab).
    const std::shared_ptr<platform::Rect>& mask() const { return mask_; }
    std::string countText() const;

  private:
    InventoryBoard() = default;
    void show();
    void updateCount();
    void buyPlace();
    void report(const std::string& phase, nlohmann::json data, bool withTarget);

    foundation::Delegate delegate_;
    play::WeaponViewType type_;
    std::string current_;
    std::shared_ptr<platform::Group> group_;
    std::shared_ptr<platform::Rect> mask_;
    std::shared_ptr<foundation::ViewSet> view_;
    std::shared_ptr<platform::Text> count_;
    std::shared_ptr<WeaponList> list_;
    bool removed_ = false;
};

namespace inventory {

std::shared_ptr<InventoryBoard> init(InventoryBoard::Params params);

// What the status tab calls for its right half: a board with no view type, reporting to
// `delegate` (the scene manager), inserted into `parent` at the one place the inventory board
// stands. The tab refreshes and removes it with itself.
std::shared_ptr<InventoryBoard> placeInStatusTab(platform::Group& parent, foundation::Delegate delegate);

}  // namespace inventory
}  // namespace equipment
