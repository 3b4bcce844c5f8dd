#pragma once
// The lobby's home tab: the start button with the hearts count, the hearts bar, the gold box,
// the invite button, Varoz in her equipped class and weapon, the ranking board and the message
// badge on the menu bar. Each build also offers what is due: the first-reward chest, one
// stage-unlock notice, the review prompt, the invitation bubble and the server's notices.
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "battle/playerview.h"
#include "foundation/addedvalidation.h"
#include "foundation/viewmanager.h"
#include "lobby/board.h"
#include "lobby/life.h"
#include "play/sceneobject.h"

namespace lobby {

// The first reward's box: "GAMBLE_BOX_1" to "_5" drawn 50, 20, 15, 10 and 5 times in 100.
std::string firstRewardBox();

// The chest overlay: the report's target, which the scene manager removes once the box has
// been given.
class ChestOverlay : public foundation::EventTarget, public play::SceneObject {
  public:
    explicit ChestOverlay(std::shared_ptr<foundation::ViewSet> set) : set_(std::move(set)) {}
    void remove() override;
    std::shared_ptr<platform::Group> viewGroup() const override;
    const std::shared_ptr<foundation::ViewSet>& set() const { return set_; }
    bool isRemoved() const { return !set_; }

  private:
    std::shared_ptr<foundation::ViewSet> set_;
};

class Home : public foundation::EventTarget,
             public play::SceneObject,
             public foundation::Notifier,
             public HeartsNumberOwner {
  public:
    // Builds the tab at once; the delegate is the scene manager.
    static std::shared_ptr<Home> init(foundation::Delegate delegate);

    // Redraws the hearts count, gold, hearts bar, figure and badge from the stores.
    void refresh() override;
    void remove() override;
    std::shared_ptr<platform::Group> viewGroup() const override { return viewGroup_; }
    // Relays the board's and its lists' profile reports to the scene manager.
    foundation::Reply notify(foundation::NotifyEvent& event) override;
    // The scene manager's word that the chest request has its answer (false).
    void setClick(bool click) override;
    std::shared_ptr<platform::Text> heartsNumber() const override;

    // A stage-unlock notice: the per-language picture of `imagePath` over a dark veil, and OK,
    // which clears the "notify_open" flag `flagKey`.
    static void showPopup(const std::string& imagePath, const std::string& flagKey);
    // The server's notices, one after the other; anything but a non-empty list shows nothing.
    static void showViewPopup(const nlohmann::json& list);
    // A web page over the content: this desktop has no embedded web view, so the page opens in
    // the browser and the veil waits for its close button.
    static void showWebPopup(const std::string& address);

    // What the tab shows, for its checks.
    bool isClick() const { return isClick_; }
    const std::shared_ptr<foundation::ViewSet>& vm() const { return vm_; }
    const std::shared_ptr<platform::Group>& goldGroup() const { return goldGroup_; }
    const std::shared_ptr<platform::Group>& badgeGroup() const { return badgeGroup_; }
    const std::shared_ptr<platform::Text>& badgeCnt() const { return badgeCnt_; }
    const std::shared_ptr<Life>& life() const { return life_; }
    const std::shared_ptr<Board>& board() const { return board_; }
    const std::shared_ptr<platform::Group>& charGroup() const { return charGroup_; }
    std::shared_ptr<battle::PlayerActor> figure() const;
    const std::shared_ptr<ChestOverlay>& reward() const { return reward_; }
    const std::shared_ptr<foundation::ViewSet>& notice() const { return notice_; }
    bool isRemoved() const { return removed_; }

    // Rest place of the hearts count on the start button.
    static constexpr double kHeartX = 434, kHeartY = 280;
    static constexpr double kPressDrop = 7;

  private:
    Home() = default;
    void show();
    void buildMain();
    void drawCharacter();
    void drawBadge();
    void offerChest();
    void chestReleased();
    void reviewPrompt();
    void inviteBubble();
    void hideBubble();
    void report(const std::string& phase, nlohmann::json data = nullptr,
                std::shared_ptr<foundation::EventTarget> target = nullptr);

    foundation::Delegate delegate_;
    std::shared_ptr<platform::Group> viewGroup_, goldGroup_;
    std::shared_ptr<platform::Group> badgeGroup_;
    std::shared_ptr<platform::Image> badgeBack_;
    std::shared_ptr<platform::Text> badgeCnt_;
    bool isClick_ = false;
    // The chest's report went out and its answer is awaited.
    bool rewardAsked_ = false;
    std::shared_ptr<platform::Image> bg_;
    std::shared_ptr<foundation::ViewSet> vm_;
    std::shared_ptr<Life> life_;
    std::shared_ptr<Board> board_;
    std::shared_ptr<platform::Group> charGroup_;
    std::shared_ptr<battle::PlayerView> character_;
    std::shared_ptr<ChestOverlay> reward_;
    std::shared_ptr<foundation::ViewSet> notice_;
    bool removed_ = false;
};

}  // namespace lobby
