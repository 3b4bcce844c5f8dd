/*
 * Builds the two-pane ranking board and switches between its lists. create makes the group and the
 * frame, show adds both panes and footer the reward line; from then on taps reach choose, which
 * toggles visibility and makes a list when its sub-tab is first opened. A list once made is kept
 * while hidden and not made again. USING_FACEBOOK decides which list lies in friendGroup_ and
 * which in countryGroup_, so show and choose must agree on it. After remove has set removed_,
 * choose does nothing.
 */
#include "lobby/board.h"

#include <cmath>

#include "foundation/addedformat.h"
#include "foundation/addedstring.h"
#include "foundation/addedlocalization.h"
#include "foundation/gamedata.h"
#include "foundation/preference.h"
#include "foundation/sceneglobals.h"
#include "lobby/ranklist.h"

namespace lobby {

using foundation::ViewManager;
using foundation::ViewSpec;
using nlohmann::json;

namespace {

// Places in the board's group.
constexpr double kPaneX = 6, kPaneY = 30, kPaneW = 184, kPaneH = 200;
// Two titles fill the pane's width exactly: the left one spans x 6 to 98, the right one, placed at
// kPaneX + kTitleW, 98 to 190, which is kPaneX + kPaneW. They end at y 4 + 26 = 30, where the pane
// begins.
constexpr double kTitleY = 4, kTitleW = 92, kTitleH = 26;
// The sub-tabs span x 10 to 96 and 100 to 186, which leaves 4 units at each side of the pane and 4
// between them.
constexpr double kSubY = 34, kSubW = 86, kSubH = 20, kSubLeftX = 10, kSubRightX = 100;

// Hooks the same action to tap and to the end of a touch. Should both arrive for one press, the
// second run of choose changes nothing, because it sets the same visibility and makes a list only
// where none exists. An action added here must bear being repeated in the same way.
ViewSpec tappable(ViewSpec s, std::function<void()> act) {
    s.tapEvent = [act](const platform::TapEvent&) {
        act();
        return true;
    };
    s.touchEvent = [act](const platform::TouchEvent& e) {
        if (e.phase == platform::TouchPhase::Ended) act();
        return true;
    };
    return s;
}

}  // namespace

std::shared_ptr<Board> Board::create(BoardParams params) {
    // The constructor is private, so make_shared could not call it.
    std::shared_ptr<Board> b(new Board(std::move(params)));
    b->group_ = platform::newGroup();
    b->group_->name = "board";
    b->group_->x = b->params_.x;
    b->group_->y = b->params_.y;
    // The frame goes into the group before show adds the panes, so that it lies behind them. With
    // both anchors at 0 its top-left corner sits on the group's origin, the point given in the
    // params.
    if (auto frame = platform::newImage("resource/image/board_main_list.png",
                                        platform::BaseDir::Resource, b->group_.get())) {
        frame->anchorX = 0;
        frame->anchorY = 0;
        frame->name = "board_frame";
    }
    b->show();
    return b;
}

Board::~Board() { remove(); }

// Covers plain display objects and buttons alike by trying both lookups; a null set, or a name
// that yields neither, changes nothing.
void Board::setVisible(const std::shared_ptr<foundation::ViewSet>& set, const char* name, bool on) {
    if (!set) return;
    if (auto o = set->object(name)) o->isVisible = on;
    if (auto btn = set->button(name)) btn->button()->isVisible = on;
}

// Reads false once remove has dropped the set.
bool Board::groupPaneShown() const { return groupSet_ && groupSet_->group()->isVisible; }

void Board::show() {
    const bool social = foundation::sceneGlobals().USING_FACEBOOK;
    friendGroup_ = platform::newGroup();
    countryGroup_ = platform::newGroup();
    allGroup_ = platform::newGroup();
    myGroup_ = platform::newGroup();
    friendGroup_->name = "friendGroup";
    countryGroup_->name = "countryGroup";
    allGroup_->name = "allGroup";
    myGroup_->name = "myGroup";
    // friendGroup_ holds the list seen first, and the only one made here. Without USING_FACEBOOK
    // that is the "all" ranking, so the two individual groups then hold the opposite of what their
    // names say.
    friendList_ = PersonalTable::create(params_.delegate, social ? "friends" : "all", friendGroup_.get());

    // The board lives as long as the home tab; its elements act through a weak handle.
    Board* self = this;
    auto act = [self](const char* element) { return [self, element] { self->choose(element); }; };
    const std::string img = "resource/image/";
    // Each "on" picture shares its place with an "off" one and comes later in the list, so it
    // covers its twin while visible. Switching a sub-tab therefore touches only the "on" pictures;
    // the "off" ones keep their listeners and stay visible beneath.
    individual_ = ViewManager.create({
        foundation::imageSpec("individual_board", img + "bg_main_list_left.png", kPaneX, kPaneY, kPaneW, kPaneH),
        tappable(foundation::imageSpec("individual_title", img + "btn_main_list_individual.png", kPaneX,
                                       kTitleY, kTitleW, kTitleH),
                 act("individual_title")),
        tappable(foundation::imageSpec("friend_off", img + "btn_group_myfriend_off.png", kSubRightX, kSubY,
                                       kSubW, kSubH),
                 act("friend_off")),
        tappable(foundation::imageSpec("country_off", img + "btn_group_all_off.png", kSubLeftX, kSubY,
                                       kSubW, kSubH),
                 act("country_off")),
        foundation::imageSpec("friend_on", img + "btn_group_myfriend_on.png", kSubRightX, kSubY, kSubW, kSubH),
        foundation::imageSpec("country_on", img + "btn_group_all_on.png", kSubLeftX, kSubY, kSubW, kSubH),
    });
    setVisible(individual_, "country_on", false);
    groupSet_ = ViewManager.create({
        foundation::imageSpec("group_board", img + "bg_main_list_right.png", kPaneX, kPaneY, kPaneW, kPaneH),
        tappable(foundation::imageSpec("group_title", img + "btn_main_list_group.png", kPaneX + kTitleW,
                                       kTitleY, kTitleW, kTitleH),
                 act("group_title")),
        tappable(foundation::imageSpec("all_off", img + "btn_group_all_off.png", kSubLeftX, kSubY, kSubW,
                                       kSubH),
                 act("all_off")),
        tappable(foundation::imageSpec("my_off", img + "btn_group_mygroup_off.png", kSubRightX, kSubY,
                                       kSubW, kSubH),
                 act("my_off")),
        foundation::imageSpec("all_on", img + "btn_group_all_on.png", kSubLeftX, kSubY, kSubW, kSubH),
        foundation::imageSpec("my_on", img + "btn_group_mygroup_on.png", kSubRightX, kSubY, kSubW, kSubH),
    });
    individual_->group()->name = "individual";
    groupSet_->group()->name = "groups";
    // The list groups go in after the pane's pictures, so that the rows are drawn over the pane's
    // background.
    individual_->group()->insert(friendGroup_);
    individual_->group()->insert(countryGroup_);
    groupSet_->group()->insert(myGroup_);
    groupSet_->group()->insert(allGroup_);
    group_->insert(individual_->group());
    group_->insert(groupSet_->group());
    // Both titles stay visible and tappable whichever pane shows.
    if (auto t = groupSet_->object("group_title")) group_->insert(t);
    if (auto t = individual_->object("individual_title")) group_->insert(t);
    // The group pane starts hidden and without lists; choosing "group_title" makes the first one.
    groupSet_->group()->isVisible = false;
    // Moves the marks to "all", to match the list put into friendGroup_ above.
    if (!social) {
        setVisible(individual_, "friend_on", false);
        setVisible(individual_, "country_on", true);
        setVisible(groupSet_, "all_on", true);
        setVisible(groupSet_, "my_on", false);
    }
    footer();
}

void Board::footer() {
    const double x = 100, y = 234;
    std::vector<ViewSpec> specs = {
        foundation::imageSpec("imgInvite", "resource/image/img_main_list_invite_info.png", x, y, 90, 32)};
    footer_ = ViewManager.create(specs);
    footer_->group()->name = "board_footer";
    group_->insert(footer_->group());
    double heart = 0, gold = 0;
    // An unknown item, or a reward that is missing or no object, leaves both amounts at 0. The
    // is_object checks come first because value() throws on JSON that is not an object.
    if (auto item = foundation::itemByCode("SYSTEM_REWARD_FB_INVITE")) {
        const json reward = item->raw.is_object() ? item->raw.value("reward", json()) : json();
        heart = ranklist::numberOr0(reward.is_object() ? reward.value("heart", json()) : json());
        gold = ranklist::numberOr0(reward.is_object() ? reward.value("gold", json()) : json());
    }
    rewardHeart_ = ranklist::text(footer_->group().get(), foundation::numberText(std::trunc(heart)),
                                  x + 28, y + 10, 10);
    rewardHeart_->name = "reward_heart";
    rewardGold_ = ranklist::text(footer_->group().get(), foundation::comma_value(std::trunc(gold)),
                                 x + 58, y + 10, 10);
    rewardGold_->name = "reward_gold";
    const auto stored = foundation::TempPreference.get("info", "clear_score_date");
    const auto seconds = stored ? foundation::readNumber(*stored) : std::nullopt;
    // The stored value is taken as a count of seconds and shown as whole days, rounded down:
    // 259199 gives 2, 259200 gives 3. A value that is absent, unreadable, negative or not finite
    // makes no label, and initializeTime_ stays null.
    if (seconds && std::isfinite(*seconds) && *seconds >= 0) {
        const double days = std::floor(*seconds / 86400);
        initializeTime_ = ranklist::text(footer_->group().get(),
                                         foundation::lc("app_initialize_time",
                                                        {{"day", foundation::numberText(days)}}),
                                         8, y + 4, 9, platform::TextAlign::Left, 90);
        initializeTime_->name = "initializeTime";
    }
}

void Board::choose(const std::string& element) {
    // The view sets and list groups are null after remove, and the branches below use them
    // unchecked.
    if (removed_) return;
    const bool social = foundation::sceneGlobals().USING_FACEBOOK;
    if (element == "individual_title") {
        groupSet_->group()->isVisible = false;
        individual_->group()->isVisible = true;
    } else if (element == "group_title") {
        groupSet_->group()->isVisible = true;
        individual_->group()->isVisible = false;
        // Goes on to a sub-tab at once, which makes its list on the first visit and sets the "on"
        // marks. Each press of the title thus returns to this default sub-tab, even if the other
        // one was open before.
        choose(social ? "my_off" : "all_off");
    } else if (element == "country_off") {
        setVisible(individual_, "country_on", true);
        setVisible(individual_, "friend_on", false);
        if (social) {
            if (!countryList_) countryList_ = PersonalTable::create(params_.delegate, "all", countryGroup_.get());
            countryGroup_->isVisible = true;
            friendGroup_->isVisible = false;
        } else {
            // The "all" list was made by show in friendGroup_, so here the friends' group is the
            // one to reveal.
            friendGroup_->isVisible = true;
            countryGroup_->isVisible = false;
        }
    } else if (element == "friend_off") {
        setVisible(individual_, "friend_on", true);
        setVisible(individual_, "country_on", false);
        if (social) {
            friendGroup_->isVisible = true;
            countryGroup_->isVisible = false;
        } else {
            // The counterpart of the swap in show: countryGroup_ takes the "friends" list, made on
            // the first visit only.
            if (!countryList_)
                countryList_ = PersonalTable::create(params_.delegate, "friends", countryGroup_.get());
            countryGroup_->isVisible = true;
            friendGroup_->isVisible = false;
        }
    } else if (element == "all_off") {
        setVisible(groupSet_, "all_on", true);
        setVisible(groupSet_, "my_on", false);
        // Made once and then only hidden or shown, so changing sub-tabs sends no new request from
        // here.
        if (!allList_) allList_ = GroupTable::create(params_.delegate, "allgroup", allGroup_.get());
        allGroup_->isVisible = true;
        myGroup_->isVisible = false;
    } else if (element == "my_off") {
        setVisible(groupSet_, "my_on", true);
        setVisible(groupSet_, "all_on", false);
        if (!myList_) myList_ = GroupTable::create(params_.delegate, "mygroup", myGroup_.get());
        myGroup_->isVisible = true;
        allGroup_->isVisible = false;
    }
}

void Board::remove() {
    if (removed_) return;
    // Set before anything is taken down, so that a call to remove or choose arriving meanwhile
    // returns at once.
    removed_ = true;
    // The lists go first, while the groups they were built in still exist; the view sets follow
    // and the board's own group, with the frame, comes last.
    for (auto* l : {&friendList_, &countryList_})
        if (*l) (*l)->remove();
    for (auto* l : {&allList_, &myList_})
        if (*l) (*l)->remove();
    friendList_.reset();
    countryList_.reset();
    allList_.reset();
    myList_.reset();
    ViewManager.remove(individual_);
    ViewManager.remove(groupSet_);
    ViewManager.remove(footer_);
    individual_.reset();
    groupSet_.reset();
    footer_.reset();
    friendGroup_.reset();
    countryGroup_.reset();
    allGroup_.reset();
    myGroup_.reset();
    rewardHeart_.reset();
    rewardGold_.reset();
    initializeTime_.reset();
    if (group_) group_->removeSelf();
    group_.reset();
    params_.delegate = nullptr;
}

}  // namespace lobby
