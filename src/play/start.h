#pragma once
// The start screen between the lobby and a battle: gold and hearts, the six stage rows, the
// item panel with its two slots, the shop of battle items, the info box and the level bar.
// Purchases take effect in the stores at once and wait in `check`; they are sent in one
// `trade` before the screen closes, before the tutorial and before `gamestart`. Unlike the
// other screens of a game there is one object per opening.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/addednetwork.h"
#include "foundation/addedvalidation.h"
#include "foundation/custombutton.h"
#include "play/sceneobject.h"

namespace platform {
class Image;
class Rect;
class Text;
}  // namespace platform

namespace play {

class StartScreen : public foundation::EventTarget, public SceneObject {
  public:
    // Use start::init.
    StartScreen() = default;

    // The veil, the board, the backgrounds and the gold (init's first half).
    void build();
    // Builds the close button, the item panel, the stage column and the hearts, then
    // selects the first slot as a tap on it does.
    void show();
    void remove() override;
    std::shared_ptr<platform::Group> viewGroup() const override { return viewGroup_; }
    bool isRemoved() const { return removed_; }

    // The purchases not yet sent.
    std::vector<foundation::network::TradeEntry> check;
    // "" at first, then an ITEM code of the grid or a slot button's name.
    std::string selectItem;

    // Display, back to front.
    std::shared_ptr<platform::Rect> mask;
    std::shared_ptr<platform::Image> board;
    std::shared_ptr<platform::Group> selectGroup, goldGroup, itemGroup;
    std::shared_ptr<platform::Text> txtGold, txtHeart;
    struct Mode {
        std::map<std::string, std::shared_ptr<foundation::CustomButton>> btnMode;
        std::map<std::string, std::shared_ptr<platform::Image>> imgInac, imgLock;
    } mode;
    struct Item {
        // "cancel", "buy", "sell", "unlock", "level_up".
        std::map<std::string, std::shared_ptr<foundation::CustomButton>> btnUi;
        // "default", "second", "lock".
        std::map<std::string, std::shared_ptr<foundation::CustomButton>> btnSlot;
        // By ITEM code.
        std::map<std::string, std::shared_ptr<foundation::CustomButton>> btnItem;
        std::map<std::string, std::shared_ptr<platform::Image>> imgItem;
    } item;
    std::shared_ptr<platform::Image> defaultSlotItem, secondSlotItem, border;
    std::shared_ptr<platform::Text> itemName, description, price, txtLevel, levelPrice;

  private:
    enum class Road { Close, Tutorial, Start };

    // Buttons act on a release inside them, after the button sound.
    std::shared_ptr<foundation::CustomButton> makeButton(const std::string& name,
                                                         const std::string& none,
                                                         const std::string& over, double x,
                                                         double y, double w, double h,
                                                         platform::Group& parent,
                                                         void (StartScreen::*act)(const std::string&));
    void report(const std::string& phase);

    // The stage road (start.cpp).
    void showStages();
    void onStage(const std::string& code);
    void onClose(const std::string&);
    void sendPending(Road road);
    void pendingSent(Road road);
    void pendingFailed(Road road);
    void gameStart();

    // The item panel (start_items.cpp).
    void buildPanel();
    void onSlot(const std::string& slot);
    void onGrid(const std::string& code);
    void onBuy(const std::string&);
    void onSell(const std::string&);
    void onUnlock(const std::string&);
    void onLevelUp(const std::string&);
    void unlockAnswered(const std::string& phase, const nlohmann::json& price);
    void buyInto(const std::string& code, double price);
    void refreshNumbers();
    void clearInfo();
    void fillInfo(const std::string& code, double priceFactor);
    void showAction(const std::string& name);
    void moveBorder(const foundation::CustomButton& onto);
    std::shared_ptr<platform::Image> slotImage(const std::string& code, int slot);

    std::shared_ptr<platform::Group> viewGroup_;
    std::vector<std::shared_ptr<platform::DisplayObject>> backgrounds_;
    bool removed_ = false;
};

namespace start {

// Makes a screen for the delegate (the scene manager), draws it and returns it.
std::shared_ptr<StartScreen> init(foundation::Delegate delegate);

}  // namespace start
}  // namespace play
