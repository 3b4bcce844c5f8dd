#pragma once
// The ranking board at the left of the home tab: the individual pane (friends and all
// players) and the group pane (all groups and my groups), each sub-tab showing one ranking
// list, and below them what an invitation earns and when the scores are reset. The lists
// report their profile lookups to the delegate, the home tab.
#include <memory>
#include <string>

#include "foundation/addedvalidation.h"
#include "foundation/viewmanager.h"
#include "lobby/grouptable.h"
#include "lobby/personaltable.h"
#include "platform/display.h"

namespace lobby {

struct BoardParams {
    double x = 0, y = 0;  // top-left corner
    foundation::Delegate delegate;
};

class Board {
  public:
    static std::shared_ptr<Board> create(BoardParams params);
    ~Board();

    // The board's display group; the owner inserts it into its own.
    const std::shared_ptr<platform::Group>& viewGroup() const { return group_; }
    // Removes everything; a second call does nothing.
    void remove();

    // The tappable elements: "individual_title", "group_title", "friend_off", "country_off"
    // (individual pane), "all_off", "my_off" (group pane).
    void choose(const std::string& element);

    // What the board shows, for its checks.
    const std::shared_ptr<foundation::ViewSet>& individual() const { return individual_; }
    const std::shared_ptr<foundation::ViewSet>& groups() const { return groupSet_; }
    const std::shared_ptr<platform::Group>& friendGroup() const { return friendGroup_; }
    const std::shared_ptr<platform::Group>& countryGroup() const { return countryGroup_; }
    const std::shared_ptr<platform::Group>& allGroup() const { return allGroup_; }
    const std::shared_ptr<platform::Group>& myGroup() const { return myGroup_; }
    const std::shared_ptr<PersonalTable>& friendList() const { return friendList_; }
    const std::shared_ptr<PersonalTable>& countryList() const { return countryList_; }
    const std::shared_ptr<GroupTable>& allList() const { return allList_; }
    const std::shared_ptr<GroupTable>& myList() const { return myList_; }
    const std::shared_ptr<platform::Text>& rewardHeart() const { return rewardHeart_; }
    const std::shared_ptr<platform::Text>& rewardGold() const { return rewardGold_; }
    // Null when the reset date is unknown.
    const std::shared_ptr<platform::Text>& initializeTime() const { return initializeTime_; }
    bool groupPaneShown() const;

  private:
    explicit Board(BoardParams p) : params_(std::move(p)) {}
    void show();
    void footer();
    void setVisible(const std::shared_ptr<foundation::ViewSet>& set, const char* name, bool on);

    BoardParams params_;
    std::shared_ptr<platform::Group> group_;
    std::shared_ptr<foundation::ViewSet> individual_, groupSet_, footer_;
    std::shared_ptr<platform::Group> friendGroup_, countryGroup_, allGroup_, myGroup_;
    std::shared_ptr<PersonalTable> friendList_, countryList_;
    std::shared_ptr<GroupTable> allList_, myList_;
    std::shared_ptr<platform::Text> rewardHeart_, rewardGold_, initializeTime_;
    bool removed_ = false;
};

}  // namespace lobby
