#pragma once
// The older item shop: the two battle-item slots filled with the six items for gold, an item
// sold back from a slot for half its price, and the second slot unlocked. Gold and slots
// change in the store at once; every change is kept in `check`, which the host hands to the
// scene manager's pending trades when the shop closes (see oldershape.h). One exists at a
// time.
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "equipment/oldershape.h"
#include "foundation/custombutton.h"
#include "foundation/viewmanager.h"
#include "play/sceneobject.h"

namespace equipment {

class OlderShop : public foundation::EventTarget, public play::SceneObject, public OlderDelegate {
  public:
    // Removes an open one first.
    static std::shared_ptr<OlderShop> init(std::weak_ptr<OlderDelegate> delegate);
    ~OlderShop() override;
    void remove() override;
    std::shared_ptr<platform::Group> viewGroup() const override;
    // The answers of its dialogs ("notify" in the older shape).
    void notifyOlder(OlderEvent& answer) override;

    // The trade entries made so far, oldest first.
    const nlohmann::json& check() const { return check_; }
    // An item code, "default", "second", "lock", or "" before any selection.
    const std::string& selectItem() const { return selectItem_; }
    std::shared_ptr<foundation::CustomButton> btnItem(const std::string& code) const;
    // "default", "second", "lock" (null once the lock is gone for good).
    std::shared_ptr<foundation::CustomButton> btnSlot(const std::string& name) const;
    // "back", "buy", "unlock", "sell".
    std::shared_ptr<foundation::CustomButton> btn(const std::string& name) const;
    // The item pictures on the slots (1 or 2), null when empty.
    std::shared_ptr<platform::Image> slotItem(int slot) const { return slot == 1 ? defaultSlotItem_ : secondSlotItem_; }
    // The selection's texts (null before their first use), the gold and the frame.
    std::shared_ptr<platform::Text> itemName() const { return itemName_; }
    std::shared_ptr<platform::Text> description() const { return description_; }
    std::shared_ptr<platform::Text> price() const { return price_; }
    std::shared_ptr<platform::Text> txtGold() const;
    std::shared_ptr<platform::DisplayObject> border() const;
    const std::shared_ptr<foundation::ViewSet>& view() const { return view_; }
    bool isRemoved() const { return removed_; }

  private:
    OlderShop() = default;
    void show();
    void chooseItem(const std::string& code);
    void chooseSlot(const std::string& name);
    void buy();
    void sell();
    void unlock(const nlohmann::json& price);
    void showActions(bool buy, bool unlock, bool sell);
    void frameOn(const std::shared_ptr<foundation::CustomButton>& b);
    void setTexts(const std::string& name, const std::string& description, const std::string& price);
    void emptyTexts();
    void updateGold();
    void drawSlotItem(int slot);
    void openDialog(const std::string& kind, std::optional<std::string> msg);

    std::weak_ptr<OlderDelegate> delegate_;
    nlohmann::json check_ = nlohmann::json::array();
    std::string selectItem_;
    std::shared_ptr<foundation::ViewSet> view_;
    std::shared_ptr<platform::Image> defaultSlotItem_, secondSlotItem_;
    std::shared_ptr<platform::Text> itemName_, description_, price_;
    // The dialog kind asked for last; answers of other kinds are ignored.
    std::string asked_;
    bool removed_ = false;
};

}  // namespace equipment
