#pragma once
// The status tab: the equip panel on the left and the weapon inventory board on the right,
// over one background. It turns the panel's touches into a level bought for gold or into
// reports to the scene manager, which opens the pickers and the weapon card. One tab exists
// at a time: a new `init` replaces the one open.
#include <memory>

#include <nlohmann/json.hpp>

#include "equipment/equip.h"
#include "foundation/addedvalidation.h"
#include "play/sceneobject.h"

namespace equipment {

class StatusTab : public foundation::EventTarget,
                  public play::SceneObject,
                  public foundation::Notifier {
  public:
    static constexpr int maxLevel = 20;

    static std::shared_ptr<StatusTab> init(foundation::Delegate delegate);
    // The tab open now, or null.
    static std::shared_ptr<StatusTab> current();
    ~StatusTab() override;

    void refresh() override;
    void remove() override;
    std::shared_ptr<platform::Group> viewGroup() const override { return viewGroup_; }
    // The panel's "equip" reports; anything else is ignored.
    foundation::Reply notify(foundation::NotifyEvent& event) override;

    const std::shared_ptr<EquipPanel>& panel() const { return panel_; }
    // The right half: the container the inventory board stands in, and the board in it.
    const std::shared_ptr<platform::Group>& boardSlot() const { return boardSlot_; }
    const std::shared_ptr<play::SceneObject>& board() const { return board_; }
    bool isRemoved() const { return removed_; }

  private:
    StatusTab() = default;
    void show();
    // Opens the weapon inventory board (the screen registered as "inventory") with the
    // scene manager as its delegate and no type, into `boardSlot`.
    void openInventoryBoard();
    void levelUp();
    void report(const std::string& phase, nlohmann::json data,
                std::shared_ptr<foundation::EventTarget> target);

    foundation::Delegate delegate_;
    std::shared_ptr<platform::Group> viewGroup_, boardSlot_;
    std::shared_ptr<platform::Image> background_;
    std::shared_ptr<EquipPanel> panel_;
    std::shared_ptr<play::SceneObject> board_;
    bool removed_ = false;
};

namespace status {
inline std::shared_ptr<StatusTab> init(foundation::Delegate delegate) {
    return StatusTab::init(std::move(delegate));
}
}  // namespace status

}  // namespace equipment
