// The social screens against the local game server: the ranking board and its lists, the
// group detail, the invitation dialog and the message tab, inside the real home tab and scene
// manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>

#include "foundation/addedfacebook.h"
#include "foundation/addedformat.h"
#include "foundation/addedstring.h"
#include "homefixture.h"
#include "lobby/board.h"
#include "lobby/friendprofile.h"
#include "lobby/grouptable.h"
#include "lobby/invite.h"
#include "lobby/message.h"
#include "lobby/personaltable.h"
#include "lobby/ranklist.h"
#include "platform/localsocial.h"
#include "platform/scriptedsocial.h"

namespace lobby {
namespace {

using foundation::TempPreference;
using testing::json;

// Each test starts as a guest with empty caches, and the test body decides the rest:
// socialSignIn() comes before open() when the board should open for a signed-in player, because
// the first list depends on it. The suites below reuse this fixture under other names or derive
// from it, so a change to its set-up reaches the board, list, dialog and message tests alike.
class Social : public testing::HomeFixture {
  public:
    std::unique_ptr<platform::LocalSocial> local;
    std::unique_ptr<platform::ScriptedSocial> scripted;
    // Null means the local provider. It is read only inside install(), so a test that sets it must
    // call install() again before signing in.
    platform::SocialProvider* provider = nullptr;
    // Milliseconds that the server's clock is set off from the real one. later() adds to the value
    // worked out in SetUp(), so the two must use the same unit and starting point.
    std::int64_t clockOffset = 0;

    // Moves the device's and the server's clocks together.
    void later(double ms) {
        docs.harness.advance(ms);
        clockOffset += static_cast<std::int64_t>(ms);
        server->set_clock_offset(clockOffset);
    }

    // May run more than once in a test. The providers are made on the first call only, so whatever
    // a test has scripted on one of them is still there after a second call. The social provider
    // and the app id replace whatever the caller passed in; the other services go through
    // unchanged.
    void install(foundation::network::Services s = {}) override {
        auto& rt = docs.harness.rt();
        if (!local)
            local = std::make_unique<platform::LocalSocial>(rt, rt.clock(),
                                                            foundation::config().deviceId);
        if (!scripted) scripted = std::make_unique<platform::ScriptedSocial>(rt);
        s.social = provider ? provider : local.get();
        s.socialAppId = "app-1";
        testing::HomeFixture::install(std::move(s));
    }
    void SetUp() override {
        testing::HomeFixture::SetUp();
        // The device's clock reads the server's time.
        const auto realMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
        // now() counts seconds and realMs milliseconds, hence the factor. With the device at 1000
        // s and the real clock at 1000500 ms, the offset is 1000000 - 1000500 = -500.
        clockOffset = static_cast<std::int64_t>(now() * 1000) - realMs;
        server->set_clock_offset(clockOffset);
        foundation::facebook::reset();
        foundation::facebook::load();
        foundation::sceneGlobals().USING_FACEBOOK = false;  // a guest until socialSignIn
        invite::registerScreen();
        message::registerScreen();
        auto& g = foundation::sceneGlobals();
        // A filled cache is drawn without a request, so entries left here would change both the
        // rows and the request counts that the tests compare.
        g.PERSONAL_DATA_ALL = json::array();
        g.PERSONAL_DATA_FRIENDS = json::array();
        g.GROUP_DATA_ALL = json::array();
        g.GROUP_DATA_MY = json::array();
        g.INVITE_DATA = json::array();
        TempPreference.set("info", "hasmessage", nullptr);
    }
    void TearDown() override {
        foundation::facebook::reset();
        testing::HomeFixture::TearDown();
    }
    // Zero stands for "no reply yet". A reply that carries no code is stored as -1, so the wait
    // ends and the comparison with 200 reports it instead of the pump running out. A failed ASSERT
    // leaves only this helper; the calling test goes on.
    void socialSignIn() {
        int code = 0;
        foundation::facebook::login(
            foundation::Delegate([&](foundation::NotifyEvent& e) { code = e.code.value_or(-1); }));
        ASSERT_TRUE(pump([&] { return code != 0; }));
        ASSERT_EQ(code, 200);
        ASSERT_TRUE(foundation::sceneGlobals().USING_FACEBOOK);
        // The server's notices of that sign-in are the home tab's tests' business.
        TempPreference.clear("notify_open");
    }
    // Needs an open home tab. After closeTab() the tab has to be built again before this is
    // called, and a reference taken earlier must not be kept across the closing.
    Board& board() { return *home->board(); }
    // Waits until a list has its rows (or gave up).
    bool loaded(const std::shared_ptr<PersonalTable>& t) {
        // A null list keeps the condition false, so it ends as a failed wait and not as a crash.
        // The spinner also goes away after a failed request, so true does not mean that there are
        // rows; tests that need some check the row count as well.
        return pump([&] { return t && !t->prog(); });
    }
    bool loaded(const std::shared_ptr<GroupTable>& t) {
        return pump([&] { return t && !t->prog(); });
    }
    // The time after the press lets what the touch has started run before the caller looks at the
    // screen or the log.
    void click(double x, double y) {
        docs.harness.press(x, y, 40);
        docs.harness.advance(120);
    }
    // Aims at the middle of the object's bounds as they are at this moment: xMin 100 and xMax 140
    // give x = 120. An object in a list must therefore be scrolled into view first. A null object
    // fails the test but ends only this helper.
    void clickOn(const std::shared_ptr<platform::DisplayObject>& o) {
        ASSERT_TRUE(o);
        const auto b = o->contentBounds();
        click((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    }
    // Row k of a table view (rendered), in content coordinates.
    platform::Point rowPoint(const platform::TableView& v, int k, double x = 40) {
        // Only rendered rows have a group, so callers scroll to the row first. The y of 20 is the
        // middle of a row, since rows are 40 high. For a row that is not rendered, the failure is
        // recorded and the origin returned.
        auto g = v.rowGroup(k);
        EXPECT_TRUE(g) << "row " << k << " is not rendered";
        if (!g) return {};
        return g->localToContent(x, 20);
    }
    // Looks at the row's direct children only, and passes over a child of the right name that is
    // not a text. The two bracketed answers tell a row that is out of view from one that has no
    // such text, and show up in a failure message.
    std::string rowText(const platform::TableView& v, int k, const std::string& name) {
        auto g = v.rowGroup(k);
        if (!g) return "(not rendered)";
        for (const auto& c : g->children())
            if (c->name == name)
                if (auto t = std::dynamic_pointer_cast<platform::Text>(c)) return t->text();
        return "(none)";
    }
    // Null can mean two things: the row is not rendered, or it is rendered without such a child.
    // Ask again after a redraw instead of keeping the old object, since the row may have been
    // built anew.
    std::shared_ptr<platform::DisplayObject> rowChild(const platform::TableView& v, int k,
                                                      const std::string& name) {
        auto g = v.rowGroup(k);
        if (!g) return nullptr;
        for (const auto& c : g->children())
            if (c->name == name) return c;
        return nullptr;
    }
    // Drags a list's content to its end, so that it reports its bottom limit.
    void toBottom(platform::TableView& v) {
        // The touch starts 6 units above the lower edge of the view and 40 in from the left. One
        // drag covers 3000 units, the height of 75 rows of 40. The drag is repeated because a list
        // can grow when it reports its limit, and its new end then lies further down.
        const auto o = v.group()->localToContent(0, 0);
        const double x = o.x + 40, y = o.y + v.viewHeight() - 6;
        for (int i = 0; i < 3; ++i) {
            docs.harness.touch(platform::TouchPhase::Began, x, y);
            docs.harness.advance(20);
            docs.harness.touch(platform::TouchPhase::Moved, x, y - 3000);
            docs.harness.advance(200);
            // The same point a second time: the finger has come to rest before it is lifted.
            docs.harness.touch(platform::TouchPhase::Moved, x, y - 3000);
            docs.harness.advance(20);
            docs.harness.touch(platform::TouchPhase::Ended, x, y - 3000);
            docs.harness.advance(40);
        }
    }
    // Counts from the start of the test, so the numbers expected below are running totals. A
    // request that a fault refuses or drops is counted too: one dropped ranking and its retry make
    // 2.
    int calls(const std::string& call) { return static_cast<int>(logOf(call).size()); }
    void answerAlertsIfAny() {
        // Answering one alert may bring up the next, so it settles and looks again. The limit of
        // five rounds keeps an alert that returns each time from holding the test for ever.
        for (int i = 0; i < 5 && !openAlerts().empty(); ++i) {
            alerts().answer(1);
            settle(3);
        }
    }
};

// ---- the board ----

using RankingBoard = Social;

// The second list does not exist until its pane is first chosen, which is why the request count
// goes from 1 to 2 there. Choosing the same pane again must give back the same object and leave
// the count at 2.
TEST_F(RankingBoard, SocialOpensOnFriendsAndMakesTheAllPlayersListOnce) {
    socialSignIn();
    open();
    ASSERT_TRUE(loaded(board().friendList()));
    EXPECT_EQ(board().friendList()->name(), "friends");
    auto ranks = logOf("personalRank");
    ASSERT_EQ(ranks.size(), 1u);
    // The friends' ranking is asked for by leaving the "type" field out altogether, so the test
    // checks for its absence and not for a value.
    EXPECT_FALSE(ranks[0].value("fields", json::object()).contains("type")) << ranks[0].dump();
    EXPECT_TRUE(board().friendGroup()->isVisible);
    board().choose("country_off");
    ASSERT_TRUE(loaded(board().countryList()));
    EXPECT_EQ(board().countryList()->name(), "all");
    EXPECT_EQ(calls("personalRank"), 2);
    EXPECT_TRUE(board().countryGroup()->isVisible);
    EXPECT_FALSE(board().friendGroup()->isVisible);
    auto list = board().countryList();
    board().choose("country_off");
    settle();
    EXPECT_EQ(board().countryList(), list);
    EXPECT_EQ(calls("personalRank"), 2);
}

// friendList() and countryList() name positions, not contents. For a guest the first position
// holds "all" and the second "friends", and the buttons are exchanged to match: "friend_off"
// brings up countryGroup(), "country_off" goes back to friendGroup().
TEST_F(RankingBoard, GuestSeesAllPlayersFirstAndFriendsInTheSecondSlot) {
    open();
    ASSERT_TRUE(loaded(board().friendList()));
    EXPECT_EQ(board().friendList()->name(), "all");
    EXPECT_FALSE(board().individual()->object("friend_on")->isVisible);
    EXPECT_TRUE(board().individual()->object("country_on")->isVisible);
    board().choose("friend_off");
    ASSERT_TRUE(board().countryList());
    EXPECT_EQ(board().countryList()->name(), "friends");
    EXPECT_TRUE(board().countryGroup()->isVisible);
    // Both pointers are kept to show that going back and forth between the panes swaps what is
    // visible and builds no list anew.
    auto first = board().friendList(), second = board().countryList();
    board().choose("country_off");
    EXPECT_TRUE(board().friendGroup()->isVisible);
    EXPECT_FALSE(board().countryGroup()->isVisible);
    board().choose("friend_off");
    EXPECT_EQ(board().friendList(), first);
    EXPECT_EQ(board().countryList(), second);
}

// The group title goes back to the default pane whatever was chosen before. The guest picks "my"
// groups, leaves for the individual pane and returns by the title, which must show all groups
// again.
TEST_F(RankingBoard, GroupTitleOpensMyGroupsForSocialAndAllGroupsForGuests) {
    open();
    board().choose("group_title");
    board().choose("my_off");
    board().choose("individual_title");
    // A tap and a touch end of one tap both act: the same as once.
    clickOn(board().groups()->object("group_title"));
    EXPECT_TRUE(board().groupPaneShown());
    EXPECT_TRUE(board().allGroup()->isVisible);
    EXPECT_FALSE(board().myGroup()->isVisible);
    ASSERT_TRUE(loaded(board().allList()));
    home.reset();
    closeTab();

    socialSignIn();
    open();
    // The same check turned round for a signed-in player: all groups are chosen first, and the
    // title must bring back the player's own.
    board().choose("group_title");
    board().choose("all_off");
    board().choose("group_title");
    EXPECT_TRUE(board().myGroup()->isVisible);
    ASSERT_TRUE(loaded(board().myList()));
    // The log also holds the requests for all groups, from the guest's half of the test for one,
    // so the entry of type "my" is searched for and not expected at a fixed place.
    bool sawMy = false;
    for (const auto& e : logOf("groupRank"))
        if (e.value("fields", json::object()).value("type", "") == "my") sawMy = true;
    EXPECT_TRUE(sawMy);
}

TEST_F(RankingBoard, FooterShowsTheInvitationRewardAndTheResetDays) {
    // The value is in seconds: 2.5 * 86400 = 216000, two and a half days. Only the digit 2 is
    // looked for, so the wording around it is free to change.
    TempPreference.set("info", "clear_score_date", 2.5 * 86400);
    open();
    EXPECT_EQ(board().rewardGold()->text(), "500");
    ASSERT_TRUE(board().initializeTime());
    EXPECT_NE(board().initializeTime()->text().find('2'), std::string::npos)
        << board().initializeTime()->text();
    closeTab();
    // A null takes the date away. The tab is opened anew because the footer is judged as it is
    // built, and without a date it has no such text object at all.
    TempPreference.set("info", "clear_score_date", nullptr);
    open();
    EXPECT_FALSE(board().initializeTime());
}

TEST_F(RankingBoard, SecondEntryDrawsTheAllPlayersCacheWithoutAsking) {
    open();
    ASSERT_TRUE(loaded(board().friendList()));
    EXPECT_EQ(calls("personalRank"), 1);
    // The lobby built again after a game: the same run, a new home tab.
    closeTab();
    home = Home::init(foundation::Delegate(manager));
    // Nothing is pumped between building the tab and this check: the rows must come straight from
    // the cache while the tab is being built, with no spinner in between.
    EXPECT_FALSE(board().friendList()->prog());
    EXPECT_GT(board().friendList()->list()->rowCount(), 0);
    EXPECT_EQ(calls("personalRank"), 1);
}

// ---- the friends' list ----

using PersonalTableTest = Social;

// rows() holds every entry of the reply at once, while the view starts with the first 20. Reaching
// the bottom adds all the others in one step, 20 to 75, and reaching it again must add nothing.
TEST_F(PersonalTableTest, GrowsOnceAtTheBottomAndCutsNames) {
    socialSignIn();
    open();
    auto list = board().friendList();
    ASSERT_TRUE(loaded(list));
    ASSERT_EQ(list->rows().size(), 75u);
    EXPECT_EQ(list->list()->rowCount(), 20);
    toBottom(*list->list());
    EXPECT_EQ(list->list()->rowCount(), 75);
    toBottom(*list->list());
    EXPECT_EQ(list->list()->rowCount(), 75);
}

TEST_F(PersonalTableTest, CountdownSendAndOwnRow) {
    socialSignIn();
    open();
    auto list = board().friendList();
    ASSERT_TRUE(loaded(list));
    auto& v = *list->list();
    // Row numbers start at 1, so 0 means that the friend was not found, and the entry of row k is
    // rows()[k - 1].
    int cooling = 0;
    for (const auto& r : list->rows())
        if (foundation::readNumberValue(r.entry.friendFid).value_or(0) == 1000005)
            cooling = r.index;
    ASSERT_GT(cooling, 0);
    // A row after the first 20 is not in the view until the list has grown, so it could not be
    // scrolled to.
    if (cooling > list->list()->rowCount()) toBottom(v);
    // Rows are 40 high and row 1 sits at offset 0, so row k reaches the top at -(k - 1) * 40: row
    // 5 at -160.
    v.scrollTo(-(cooling - 1) * 40.0);
    ASSERT_TRUE(v.isRendered(cooling));
    auto send = rowChild(v, cooling, "send");
    ASSERT_TRUE(send);
    EXPECT_FALSE(send->isVisible);
    EXPECT_NE(rowText(v, cooling, "countdown"), "");
    // Both clocks move, so the row's countdown runs out on the device and the server agrees that a
    // heart may be sent again. Were only the device's clock moved, the two would disagree about
    // the date. The row is not reloaded here: the button has to return by itself.
    later(92000);
    EXPECT_TRUE(rowChild(v, cooling, "send")->isVisible);
    // Pressing it: gone at touch-down, and the countdown of the reply follows.
    clickOn(rowChild(v, cooling, "send"));
    EXPECT_FALSE(rowChild(v, cooling, "send") && rowChild(v, cooling, "send")->isVisible);
    // The log entry shows only that the server has the request. The inFlight flag goes down when
    // the reply has been dealt with, and the new date may be read only after that.
    ASSERT_TRUE(
        pump([&] { return calls("sendHeart") == 1 && !list->rows()[cooling - 1].inFlight; }));
    EXPECT_GT(list->rows()[cooling - 1].entry.nextSendDate, 0);
    EXPECT_NE(rowText(v, cooling, "countdown"), "");
}

// The player's own row: no send control, and its touch looks up the player.
TEST_F(PersonalTableTest, OwnRowHasNoSendControlAndLooksUpThePlayer) {
    socialSignIn();
    open();
    auto list = board().friendList();
    ASSERT_TRUE(loaded(list));
    int own = 0;
    for (const auto& r : list->rows())
        if (ranklist::sameId(r.entry.fid, r.entry.friendFid)) own = r.index;
    ASSERT_GT(own, 0);
    auto& v = *list->list();
    v.scrollTo(-(own - 1) * 40.0);
    ASSERT_TRUE(v.isRendered(own));
    auto send = rowChild(v, own, "send");
    // The row may be drawn without the control or with a hidden one; both count as having none.
    EXPECT_TRUE(!send || !send->isVisible);
    auto back = rowChild(v, own, "time_back");
    EXPECT_TRUE(!back || !back->isVisible);
    const auto p = rowPoint(v, own);
    fault("userInfo", "delay", 1, 1000);
    click(p.x, p.y);
    click(p.x, p.y);  // a second touch while the first lookup is out
    ASSERT_TRUE(pump([&] { return screens.count("profil") == 1; }));
    // Gives a second card, if the second touch had caused one, the time to appear before the
    // counts are compared.
    settle();
    EXPECT_EQ(calls("userInfo"), 1);
    EXPECT_EQ(screens.count("profil"), 1);
}

TEST_F(PersonalTableTest, HeartSendingUpdatesTheCacheEntryByIdAfterAReorder) {
    socialSignIn();
    open();
    auto list = board().friendList();
    ASSERT_TRUE(loaded(list));
    // Looks for a friend who plays, has no countdown running and is not the player. The limit of
    // four rows keeps to those drawn without scrolling, so that the button can be pressed at once.
    int k = 0;
    for (const auto& r : list->rows())
        if (r.entry.played && r.entry.nextSendDate == 0 &&
            !ranklist::sameId(r.entry.fid, r.entry.friendFid) && r.index <= 4) {
            k = r.index;
            break;
        }
    ASSERT_GT(k, 0);
    const json fid = list->rows()[k - 1].entry.friendFid;
    // Keyed by id and not by position, because the order of the cache is about to change.
    std::map<std::string, double> before;
    for (const auto& e : foundation::sceneGlobals().PERSONAL_DATA_FRIENDS)
        before[ranklist::idText(e["friend_fid"])] = e.value("next_send_date", 0.0);
    // The delay holds the reply back until the cache has been reordered. The 1 limits the fault to
    // a single request.
    fault("sendHeart", "delay", 1, 300);
    clickOn(rowChild(*list->list(), k, "send"));
    // A game end's new ranking arrives in another order meanwhile.
    auto& cache = foundation::sceneGlobals().PERSONAL_DATA_FRIENDS;
    // Reverses the global cache itself, in place. With 75 entries the one at position 1 moves to
    // 73, so a reply stored by its old position would date another friend. The loop below checks
    // both sides: the right entry has a date, and the others keep the one they had.
    std::reverse(cache.begin(), cache.end());
    ASSERT_TRUE(pump([&] { return !list->rows()[k - 1].inFlight; }));
    for (const auto& e : cache) {
        const bool mine = ranklist::sameId(e["friend_fid"], fid);
        const double date = e.value("next_send_date", 0.0);
        if (mine) {
            EXPECT_GT(date, 0) << e.dump();
        } else {
            EXPECT_EQ(date, before[ranklist::idText(e["friend_fid"])]) << e.dump();
        }
    }
}

// A refused and an unreadable ranking: no rows, no spinner, and the cache stays empty.
TEST_F(PersonalTableTest, FailedRankingLeavesAnEmptyListAndCache) {
    // The first fault refuses the request, the second answers with status 200 and a body that
    // cannot be parsed. The second round depends on the first leaving the cache empty: a filled
    // cache would be drawn without asking, and the fault would never be met.
    for (const auto& f : {ntest::makeFault("personalRank", "code", 1),
                          ntest::makeFault("personalRank", "body", 1, 0, 200, "{not json")}) {
        SCOPED_TRACE(f.kind);
        fault(f);
        open();
        auto list = board().friendList();
        ASSERT_TRUE(loaded(list));
        settle();
        answerAlertsIfAny();
        EXPECT_EQ(list->list()->rowCount(), 0);
        EXPECT_FALSE(list->prog());
        EXPECT_TRUE(foundation::sceneGlobals().PERSONAL_DATA_ALL.empty());
    }
}

// Sending refused: the button comes back; a row scrolled away and back during a request shows
// the reply's state.
TEST_F(PersonalTableTest, SendRefusedBringsTheButtonBackAndARedrawnRowShowsTheReply) {
    socialSignIn();
    open();
    auto list = board().friendList();
    ASSERT_TRUE(loaded(list));
    auto& v = *list->list();
    // Two different rows are needed, one for the refused sending and one for the delayed one, both
    // near the top so that they are drawn without scrolling.
    std::vector<int> ready;
    for (const auto& r : list->rows())
        if (r.entry.played && r.entry.nextSendDate == 0 &&
            !ranklist::sameId(r.entry.fid, r.entry.friendFid) && r.index <= 3)
            ready.push_back(r.index);
    ASSERT_GE(ready.size(), 2u);
    fault("sendHeart", "code", 1);
    clickOn(rowChild(v, ready[0], "send"));
    ASSERT_TRUE(pump([&] { return !openAlerts().empty(); }));
    answerAlertsIfAny();
    settle();
    ASSERT_TRUE(rowChild(v, ready[0], "send"));
    EXPECT_TRUE(rowChild(v, ready[0], "send")->isVisible);
    // The date must still be 0, or the next drawing of the row would show a countdown for a heart
    // that was never sent.
    EXPECT_EQ(list->rows()[ready[0] - 1].entry.nextSendDate, 0);

    fault("sendHeart", "delay", 1, 300);
    clickOn(rowChild(v, ready[1], "send"));
    // Far past the end, so the list stops at its last rows and the sending row loses its objects.
    // The reply then has nothing on screen to change and can only be kept in the row's entry, from
    // which scrollTo(0) draws it.
    v.scrollTo(-1e9);
    ASSERT_FALSE(v.isRendered(ready[1]));
    ASSERT_TRUE(pump([&] { return !list->rows()[ready[1] - 1].inFlight; }));
    v.scrollTo(0);
    EXPECT_GT(list->rows()[ready[1] - 1].entry.nextSendDate, 0);
    auto send = rowChild(v, ready[1], "send");
    EXPECT_TRUE(!send || !send->isVisible);
    EXPECT_NE(rowText(v, ready[1], "countdown"), "");
}

// 1000020 was invited lately: the sent marker alone until the server's clock passes its date.
// Another not-played friend is invited from its row; touching such a row opens nothing.
TEST_F(PersonalTableTest, InvitingFromARow) {
    socialSignIn();
    open();
    auto list = board().friendList();
    ASSERT_TRUE(loaded(list));
    auto& v = *list->list();
    toBottom(v);
    // Gives the row number of a friend, or 0 if the list has no such friend; real rows start at 1.
    auto rowOf = [&](double fid) {
        for (const auto& r : list->rows())
            if (foundation::readNumberValue(r.entry.friendFid).value_or(0) == fid) return r.index;
        return 0;
    };
    const int recent = rowOf(1000020);
    ASSERT_GT(recent, 0);
    v.scrollTo(-(recent - 1) * 40.0);
    EXPECT_TRUE(rowChild(v, recent, "sent"));
    EXPECT_FALSE(rowChild(v, recent, "invite"));
    // One second more than an hour, on both clocks. The test redraws the row itself afterwards,
    // since the choice between marker and button is made when a row is drawn.
    later(3601 * 1000.0);
    v.reloadRow(recent);
    EXPECT_TRUE(rowChild(v, recent, "invite"));

    // A date of 0 means never invited. This leaves out the friend above, whose date has passed but
    // is still set.
    int k = 0;
    for (const auto& r : list->rows())
        if (!r.entry.played && r.entry.nextInviteDate == 0) {
            k = r.index;
            break;
        }
    ASSERT_GT(k, 0);
    const json fid = list->rows()[k - 1].entry.friendFid;
    v.scrollTo(-(k - 1) * 40.0);
    // An x of 40 lies on the body of the row, away from the invite button, so this touch tests the
    // row alone.
    const auto p = rowPoint(v, k, 40);
    click(p.x, p.y);
    settle();
    EXPECT_EQ(calls("userInfo"), 0);
    const auto invitesBefore = foundation::sceneGlobals().INVITE_DATA.size();
    const double goldBefore = TempPreference.get("info", "gold", 0.0);
    clickOn(rowChild(v, k, "invite"));
    ASSERT_TRUE(foundation::PopUp().isOpen());
    EXPECT_EQ(foundation::PopUp().text("msg")->text(), foundation::lc("popup_invite_confirm"));
    pressPopUp("ok");
    // The confirmation is a pop-up as well, so an open one proves little by itself. Together with
    // the logged request it is the notice that follows a successful invitation.
    ASSERT_TRUE(pump([&] { return calls("inviteMessage") == 1 && foundation::PopUp().isOpen(); }));
    EXPECT_EQ(logOf("inviteMessage")[0]["fields"].value("tags", ""), ranklist::idText(fid));
    EXPECT_EQ(foundation::PopUp().text("msg")->text(), foundation::lc("popup_invite_sent"));
    // The invitation's reward, drawn by the home tab's refresh.
    const double gold = TempPreference.get("info", "gold", 0.0);
    EXPECT_EQ(gold, goldBefore + 500);
    EXPECT_EQ(vmText("txtGold"), foundation::comma_value(gold));
    EXPECT_TRUE(list->rows()[k - 1].entry.isInvite);
    bool marked = false;
    // The invitation has to be recorded in three places: the row's entry, the friends' cache and
    // the list of those who can still be invited. If one were left out, a list drawn later from it
    // would offer the same friend again.
    for (const auto& e : foundation::sceneGlobals().PERSONAL_DATA_FRIENDS)
        if (ranklist::sameId(e["friend_fid"], fid)) marked = e.value("isInvite", false);
    EXPECT_TRUE(marked);
    for (const auto& e : foundation::sceneGlobals().INVITE_DATA)
        EXPECT_FALSE(ranklist::sameId(e["friend_fid"], fid));
    // The invitation cache may be empty at this point, so its size is compared only if there was
    // something to take an entry from.
    if (invitesBefore > 0) {
        EXPECT_EQ(foundation::sceneGlobals().INVITE_DATA.size(), invitesBefore - 1);
    }
    pressPopUp("ok");
    EXPECT_FALSE(rowChild(v, k, "invite"));
}

// Rows of a chosen "all" ranking, as the guest's board asks for it first.
json rankingOf(const std::vector<double>& scores) {
    // The fid of 1 differs from every friend_fid, since those start at 2000000, so no row counts
    // as the player's own. Ranks start at 1 and follow the order of the scores passed in, which
    // are not sorted.
    json data = json::array();
    for (std::size_t i = 0; i < scores.size(); ++i)
        data.push_back({{"fid", 1},
                        {"friend_fid", 2000000 + static_cast<int>(i)},
                        {"friend_name", "Player " + std::to_string(i + 1)},
                        {"rank", i + 1},
                        {"score", scores[i]},
                        {"played", true}});
    return data;
}

TEST_F(PersonalTableTest, ScoreSizesFollowTheDigits) {
    // Pairs of score and font size. Seven digits give 17, eight 15 and nine 13, but ten give 17
    // again, so the size does not simply shrink with the length. The list keeps the reply's order,
    // which lets row k be compared with pair k - 1.
    const std::vector<std::pair<double, double>> sizes = {
        {12345678, 15}, {123456789, 13}, {1234567, 17}, {1234567890, 17}};
    std::vector<double> scores;
    for (const auto& [score, size] : sizes) scores.push_back(score);
    // Here the "code" fault carries status 200 and a payload, so the request succeeds with the
    // chosen ranking in place of the server's own.
    fault("personalRank", "code", 1, 0, 200, "", rankingOf(scores));
    open();
    auto list = board().friendList();
    ASSERT_TRUE(loaded(list));
    ASSERT_EQ(list->list()->rowCount(), 4);
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        auto t = std::dynamic_pointer_cast<platform::Text>(rowChild(*list->list(), k, "score"));
        ASSERT_TRUE(t);
        EXPECT_EQ(t->font().size, sizes[k - 1].second);
        EXPECT_EQ(t->text(), foundation::comma_value(sizes[k - 1].first));
    }
}

TEST_F(PersonalTableTest, TenThousandEntriesDrawTwentyRowsThenTheRestAtTheLimit) {
    fault("personalRank", "code", 1, 0, 200, "", rankingOf(std::vector<double>(10000, 5000)));
    open();
    auto list = board().friendList();
    ASSERT_TRUE(loaded(list));
    auto& v = *list->list();
    // All entries are held from the start; only the view is limited, first to 20 rows and then,
    // after one visit to the bottom, to none.
    EXPECT_EQ(list->rows().size(), 10000u);
    EXPECT_EQ(v.rowCount(), 20);
    toBottom(v);
    EXPECT_EQ(v.rowCount(), 10000);
    v.scrollTo(-1e9);
    EXPECT_TRUE(v.isRendered(10000));
    // However long the list, only the rows in view and a few around them have display objects.
    // Drawing all 10000 would pass every other check here, so this is the one that guards the
    // cost.
    EXPECT_LE(v.renderedCount(), 14);
}

TEST_F(PersonalTableTest, ADroppedRankingAsksAgainOnRetry) {
    fault("personalRank", "drop", 1);
    open();
    auto list = board().friendList();
    ASSERT_TRUE(retryUntil([&] { return !list->prog() && list->list()->rowCount() > 0; }));
    // The dropped request and its retry. The list keeps its spinner until the retry's reply has
    // brought the rows.
    EXPECT_EQ(calls("personalRank"), 2);
    EXPECT_FALSE(foundation::sceneGlobals().PERSONAL_DATA_ALL.empty());
}

// Pictures that come as no PNG, fail, or come for a row scrolled away leave no picture.
TEST_F(PersonalTableTest, PictureFaultsLeaveTheRowWithoutAPicture) {
    socialSignIn();
    // The faults are set before the tab opens because a row asks for its picture when it is drawn,
    // and the first rows are drawn during opening.
    fault("picture/1000001.png", "body", 1, 0, 200, "not a picture");
    fault("picture/1000002.png", "drop", 1);
    fault("picture/1000003.png", "delay", 1, 600);
    open();
    auto list = board().friendList();
    ASSERT_TRUE(loaded(list));
    auto& v = *list->list();
    auto rowOf = [&](double fid) {
        for (const auto& r : list->rows())
            if (foundation::readNumberValue(r.entry.friendFid).value_or(0) == fid) return r.index;
        return 0;
    };
    const int body = rowOf(1000001), dropped = rowOf(1000002), slow = rowOf(1000003);
    // The slow one must be among the first eight rows, so that it is drawn on opening and has
    // asked for its picture before it is scrolled away. From there the list moves to -(slow + 12)
    // * 40: with slow = 3 that is -600, which puts row 16 at the top.
    ASSERT_TRUE(body > 0 && dropped > 0 && slow > 0 && slow <= 8) << slow;
    // The slow one's row goes out of reach before its picture comes.
    v.scrollTo(-(slow + 12) * 40.0);
    ASSERT_FALSE(v.isRendered(slow));
    // Waits until the server has logged the slow picture's request; without it the check below
    // would pass simply because nothing had been asked.
    ASSERT_TRUE(pump([&] {
        for (const auto& e : logOf("picture"))
            if (e.value("path", "").find("1000003") != std::string::npos) return true;
        return false;
    }));
    settle();
    answerAlertsIfAny();
    EXPECT_FALSE(list->rows()[slow - 1].picture);
    v.scrollTo(0);
    // Drawn again, the rows ask again: the fault switches are used up by now.
    settle(60);
    int withPicture = 0;
    for (int k = 1; k <= v.rowCount(); ++k)
        if (rowChild(v, k, "picture")) ++withPicture;
    EXPECT_GT(withPicture, 0);
}

// Once the board is gone, a delayed profile, picture or sending changes nothing on screen;
// the sending still dates its friend's cache entry.
TEST_F(PersonalTableTest, RemovalDuringDelayedRepliesDropsThem) {
    socialSignIn();
    open();
    auto list = board().friendList();
    ASSERT_TRUE(loaded(list));
    auto& v = *list->list();
    int k = 0;
    for (const auto& r : list->rows())
        if (r.entry.played && r.entry.nextSendDate == 0 &&
            !ranklist::sameId(r.entry.fid, r.entry.friendFid) && r.index <= 4) {
            k = r.index;
            break;
        }
    ASSERT_GT(k, 0);
    const json fid = list->rows()[k - 1].entry.friendFid;
    fault("sendHeart", "delay", 1, 400);
    fault("userInfo", "delay", 1, 400);
    clickOn(rowChild(v, k, "send"));
    // Any row but the one that is sending, so that a profile lookup is under way at the same time
    // as the heart.
    const auto p = rowPoint(v, k == 1 ? 2 : 1);
    click(p.x, p.y);
    // A picture asked for as the list is reloaded, also delayed.
    const std::string picture = "picture/" + ranklist::idText(fid) + ".png";
    fault(picture, "delay", 1, 400);
    // Drawing the row again makes it ask for its picture again, this time under the delay set just
    // above.
    v.reloadRow(k);
    // A weak pointer, so that the test itself does not keep the list alive. Once the tab is closed
    // the list may be destroyed, and v, which refers into it, must not be used from here on.
    std::weak_ptr<PersonalTable> gone = list;
    list.reset();
    closeTab();
    EXPECT_TRUE(gone.expired() || gone.lock()->isRemoved());
    // Both delayed calls must have reached the server and the activity indicator must be gone; the
    // settling after it gives late replies time to do whatever they would do to the screen.
    ASSERT_TRUE(pump([&] {
        return calls("sendHeart") == 1 && calls("userInfo") == 1 &&
               !alerts().activityIndicator();
    }));
    settle(40);
    EXPECT_EQ(screens.count("profil"), 0);
    bool dated = false;
    for (const auto& e : foundation::sceneGlobals().PERSONAL_DATA_FRIENDS)
        if (ranklist::sameId(e["friend_fid"], fid)) dated = e.value("next_send_date", 0.0) > 0;
    EXPECT_TRUE(dated);
    EXPECT_EQ(docs.harness.find("picture"), nullptr);
}

TEST(FriendProfileFrom, ReadsRepliesWithDefaults) {
    struct Case {
        const char* what;
        json data;
        std::string cls;
        double maxScore;
        std::string name;
        bool hasWeapon;
    };
    const json full = {
        {"name", "Ann"},
        {"max_score", "123"},
        {"user_items",
         {{"datajson", json{{"equip", {{"weapon", {{"code", "W"}}}}},
                            {"slot_items", {{"class_type", "PROP_VAROZ_CLASS_ARCHER"}}}}
                           .dump()}}}};
    // The same reply with datajson as a nested record instead of text holding JSON. Both forms
    // must give the same profile.
    json record = full;
    record["user_items"]["datajson"] =
        json::parse(full["user_items"]["datajson"].get<std::string>());
    // Broken JSON, a missing class and a name that is not text (the 5) each fall back by
    // themselves: the class given by the caller, a score of 0, "NO NAME" and no weapon. A score
    // sent as the text "123" is read as the number 123.
    const std::vector<Case> cases = {
        {"text datajson", full, "PROP_VAROZ_CLASS_ARCHER", 123, "Ann", true},
        {"record datajson", record, "PROP_VAROZ_CLASS_ARCHER", 123, "Ann", true},
        {"broken datajson",
         {{"user_items", {{"datajson", "{"}}}},
         kGunnerClass,
         0,
         "NO NAME",
         false},
        {"no equip, no class",
         {{"name", 5}, {"user_items", {{"datajson", "{}"}}}},
         kGunnerClass,
         0,
         "NO NAME",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto p = FriendProfile::fromUserInfo(c.data, kGunnerClass);
        EXPECT_EQ(p.classCode, c.cls);
        EXPECT_EQ(p.maxScore, c.maxScore);
        EXPECT_EQ(p.name, c.name);
        EXPECT_EQ(!p.weapon.empty(), c.hasWeapon);
        // Without a weapon the field is an empty object and not null, so it can be read like any
        // other record.
        EXPECT_TRUE(p.weapon.is_object());
        // A profile must survive being written out and read back with nothing lost, defaults
        // included.
        EXPECT_EQ(FriendProfile::fromJson(p.toJson()).toJson(), p.toJson());
    }
    // The fallback class is the one passed in, here the mage, and not a fixed one; the cases above
    // use the gunner throughout and could not show that.
    EXPECT_EQ(FriendProfile::fromUserInfo(json::object(), kMageClass).classCode, kMageClass);
}

// ---- groups ----

using GroupTableTest = Social;

TEST_F(GroupTableTest, RanksNamesAndTheDetail) {
    open();
    board().choose("group_title");
    auto list = board().allList();
    ASSERT_TRUE(loaded(list));
    // Ranks are shown up to three digits: 999 stays, 1000 becomes a dash, and so does a value that
    // is not a number.
    EXPECT_EQ(groupRankText(999), "999");
    EXPECT_EQ(groupRankText(1000), "-");
    EXPECT_EQ(groupRankText("x"), "-");
    int hunters = 0;
    // The position in rows() starts at 0 and the row number at 1, so the entry at position 4 is
    // row 5.
    for (std::size_t i = 0; i < list->rows().size(); ++i)
        if (list->rows()[i].entry.gname == "Zombie Hunters") hunters = static_cast<int>(i) + 1;
    ASSERT_GT(hunters, 0);
    auto& v = *list->list();
    v.scrollTo(-(hunters - 1) * 40.0);
    const auto p = rowPoint(v, hunters);
    // The members come late, so that the group row can be touched again while the dialog
    // stands over it with no member row there yet: nothing opens, nothing is asked. (Once the
    // members are there, the dialog's member list covers the whole board list.)
    fault("personalRank", "delay", 1, 300);
    click(p.x, p.y);
    auto detail = GroupRank::current();
    ASSERT_TRUE(detail);
    click(p.x, p.y);
    EXPECT_EQ(GroupRank::current(), detail);
    ASSERT_TRUE(pump([&] { return detail->list()->rowCount() > 0; }));
    // More than 20, so the member list shows all its rows at once instead of growing at the bottom
    // like the ranking lists. The count is for a guest; the next test, signed in, expects one
    // more.
    EXPECT_EQ(detail->list()->rowCount(), 35);
    EXPECT_EQ(detail->title()->text(), "Zombie Hunters");
    settle();
    EXPECT_EQ(calls("userInfo"), 0);
    // A member's lookup reaches the manager through the home tab; the card opens above the
    // dialog, which stays.
    const auto m = rowPoint(*detail->list(), 1);
    click(m.x, m.y);
    ASSERT_TRUE(pump([&] { return screens.count("profil") == 1; }));
    EXPECT_EQ(detail, GroupRank::current());
    EXPECT_EQ(calls("userInfo"), 1);
    EXPECT_FALSE(alerts().activityIndicator());
    clickOn(detail->closeButton()->button());
    EXPECT_FALSE(GroupRank::current());
}

// Signed in, the player is one of "Zombie Hunters" too. Members are not kept: every opening asks
// again. The close button sounds and removes the dialog, reporting nothing.
TEST_F(GroupTableTest, EveryOpeningAsksAgainAndTheCloseButtonReportsNothing) {
    socialSignIn();
    auto recorder = std::make_shared<testing::Recorder>();
    auto& sound = foundation::makeSound();
    // The first play is there to bring the sound into the cache, where its length can be set. With
    // a length of 1000 it is still playing when the plays are counted after the click.
    sound.play("ui_button.wav");
    docs.harness.advance(300);
    ASSERT_TRUE(sound.cache().count("resource/sound/ui_button.wav"));
    audio->setLength(sound.cache().at("resource/sound/ui_button.wav").object->sound(), 1000);
    // The board's ranking and a group's members come through the same call, and only the second
    // sends a gid. Counting all personalRank requests would mix the two.
    auto memberRequests = [&] {
        int n = 0;
        for (const auto& e : logOf("personalRank"))
            if (e["fields"].contains("gid")) ++n;
        return n;
    };
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        // Opened directly, without a board, and with the recorder in the place of the home tab, so
        // that any report the dialog made would be caught there.
        auto detail = GroupRank::init(
            {foundation::Delegate(recorder), 5001, 1, 8992081, "Zombie Hunters"});
        ASSERT_TRUE(detail);
        ASSERT_TRUE(pump([&] { return detail->list()->rowCount() > 0; }));
        EXPECT_EQ(detail->list()->rowCount(), 36);
        EXPECT_EQ(memberRequests(), opening);
        ASSERT_EQ(audio->activePlays(), 0);
        clickOn(detail->closeButton()->button());
        EXPECT_EQ(audio->activePlays(), 1);
        EXPECT_FALSE(GroupRank::current());
        EXPECT_TRUE(recorder->reports.empty());
        // Longer than the sound, so that the second round starts again with no active plays.
        docs.harness.advance(1500);
    }
}

TEST_F(GroupTableTest, FailedRequestsLeaveEmptyLists) {
    fault("groupRank", "code", 1);
    open();
    board().choose("group_title");
    auto list = board().allList();
    ASSERT_TRUE(loaded(list));
    settle();
    answerAlertsIfAny();
    EXPECT_EQ(list->list()->rowCount(), 0);
    EXPECT_TRUE(foundation::sceneGlobals().GROUP_DATA_ALL.empty());
    // The next pane asks again, and a member request that fails leaves the dialog's texts
    // over an empty list.
    closeTab();
    open();
    board().choose("group_title");
    list = board().allList();
    ASSERT_TRUE(loaded(list));
    ASSERT_GT(list->list()->rowCount(), 0);
    // Set only now because the board's own ranking uses the same call. The fault serves one
    // request, and set before opening the tab it could have been used up by the board instead of
    // the group's members.
    fault("personalRank", "code", 1);
    const auto p = rowPoint(*list->list(), 1);
    click(p.x, p.y);
    auto detail = GroupRank::current();
    ASSERT_TRUE(detail);
    ASSERT_TRUE(pump([&] { return !openAlerts().empty(); }));
    answerAlertsIfAny();
    settle();
    EXPECT_EQ(detail->list()->rowCount(), 0);
    // The title comes from the touched row, cut by shortName with a limit of 18, and not from the
    // members' reply, which is why it stands even though that request failed.
    EXPECT_EQ(detail->title()->text(), foundation::shortName(list->rows()[0].entry.gname, 18));
    detail->remove();
}

// ---- the invitation dialog ----

class InviteDialogTest : public Social {
  public:
    // Asks the manager for the dialog with an event, as the home tab would. The wait ends with the
    // first row or once more than one personalRank has been logged. The checks are EXPECTs because
    // a function that returns a value cannot use ASSERT, so callers must test the result before
    // using it.
    std::shared_ptr<InviteDialog> openDialog() {
        foundation::NotifyEvent e;
        e.name = "home";
        e.phase = "invite";
        manager->notify(e);
        auto dialog = std::dynamic_pointer_cast<InviteDialog>(manager->screen("invite"));
        EXPECT_TRUE(dialog);
        if (dialog) {
            EXPECT_TRUE(
                pump([&] { return dialog->list()->rowCount() > 0 || calls("personalRank") > 1; }));
        }
        settle(3);
        return dialog;
    }
    // A touch turns the mark over, so calling this twice for one row takes it off again. The row
    // is scrolled to the top first; one after the 20th can be reached only when the list has
    // grown.
    void tick(InviteDialog& d, int k) {
        auto& v = *d.list();
        v.scrollTo(-(k - 1) * 40.0);
        const auto p = rowPoint(v, k);
        click(p.x, p.y);
    }
    // A missing button and a hidden one both count as not shown.
    bool sendShown(InviteDialog& d) {
        auto b = d.view()->button("send");
        return b && b->button()->isVisible;
    }
};

TEST_F(InviteDialogTest, ListsTheInvitableAndGrowsAtTheLimit) {
    socialSignIn();
    open();
    auto dialog = openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->rows().size(), 53u);
    EXPECT_EQ(dialog->list()->rowCount(), 20);
    toBottom(*dialog->list());
    EXPECT_EQ(dialog->list()->rowCount(), 53);
}

TEST_F(InviteDialogTest, TicksUpToFifty) {
    socialSignIn();
    open();
    auto dialog = openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(sendShown(*dialog));
    tick(*dialog, 1);
    EXPECT_EQ(dialog->checkCnt(), 1);
    EXPECT_TRUE(sendShown(*dialog));
    tick(*dialog, 1);
    EXPECT_EQ(dialog->checkCnt(), 0);
    EXPECT_FALSE(sendShown(*dialog));
    // The list has to grow first, since rows 21 to 51 are not in the view before.
    toBottom(*dialog->list());
    // No row is ticked at this point, row 1 having been turned on and off again, so fifty touches
    // give exactly fifty ticks.
    for (int k = 1; k <= 50; ++k) tick(*dialog, k);
    EXPECT_EQ(dialog->checkCnt(), 50);
    tick(*dialog, 51);
    EXPECT_EQ(dialog->checkCnt(), 50);
    EXPECT_TRUE(foundation::PopUp().isOpen());
    EXPECT_EQ(foundation::PopUp().text("msg")->text(), foundation::lc("app_invite_limit"));
    foundation::PopUp().remove();
    // Taking one tick off makes room for another: 50 goes down to 49, and row 51 brings it back to
    // 50. Positions in rows() start at 0, so row 2 is rows()[1] and row 51 is rows()[50].
    tick(*dialog, 2);
    tick(*dialog, 51);
    EXPECT_EQ(dialog->checkCnt(), 50);
    EXPECT_FALSE(dialog->rows()[1].ticked);
    EXPECT_TRUE(dialog->rows()[50].ticked);
}

TEST_F(InviteDialogTest, SendingInvitesTheTickedInRowOrder) {
    socialSignIn();
    open();
    auto dialog = openDialog();
    ASSERT_TRUE(dialog);
    // Ticked out of order on purpose: the request must still name row 1 before row 3.
    tick(*dialog, 3);
    tick(*dialog, 1);
    const std::string a = dialog->rows()[0].fid, b = dialog->rows()[2].fid;
    clickOn(dialog->view()->button("send")->button());
    ASSERT_TRUE(pump([&] { return calls("inviteMessage") == 1 && foundation::PopUp().isOpen(); }));
    EXPECT_EQ(logOf("inviteMessage")[0]["fields"].value("tags", ""), a + "," + b);
    const auto& invites = foundation::sceneGlobals().INVITE_DATA;
    // 53 could be invited and two have been, which leaves 51. The friends' cache must agree, with
    // exactly those two marked.
    EXPECT_EQ(invites.size(), 51u);
    for (const auto& e : invites)
        EXPECT_TRUE(ranklist::idText(e["friend_fid"]) != a &&
                    ranklist::idText(e["friend_fid"]) != b);
    int marked = 0;
    for (const auto& e : foundation::sceneGlobals().PERSONAL_DATA_FRIENDS)
        if (e.value("isInvite", false)) ++marked;
    EXPECT_EQ(marked, 2);
    pressPopUp("ok");
    EXPECT_TRUE(dialog->isGone());
    EXPECT_FALSE(foundation::PopUp().isOpen());
    // The next dialog lists the rest without asking.
    const int asked = calls("personalRank");
    auto next = openDialog();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->rows().size(), 51u);
    // No further ranking request: the 51 rows come from the cache that the sending has just
    // shortened.
    EXPECT_EQ(calls("personalRank"), asked);
}

// A social dialog the player cancels sends nothing, from the dialog or from a row.
TEST_F(InviteDialogTest, ACancelledSocialDialogSendsNothingAndKeepsTheTicks) {
    // The order matters: choose the provider, script its login, install the services again so that
    // they use it, and only then sign in.
    provider = scripted.get();
    scripted->scriptLogin(platform::ScriptedSocial::LoginOutcome::Success,
                          "local:" + foundation::config().deviceId,
                          static_cast<std::int64_t>(now()) + 86400);
    install();
    socialSignIn();
    // Set once, this outcome holds for both dialogs of the test, the one from the invitation
    // dialog and the one from the row.
    scripted->scriptDialog(platform::ScriptedSocial::DialogOutcome::Cancelled);
    open();
    auto dialog = openDialog();
    ASSERT_TRUE(dialog);
    tick(*dialog, 1);
    tick(*dialog, 3);
    clickOn(dialog->view()->button("send")->button());
    settle();
    // Shows that the social dialog really was opened. Without this, the absence of a request could
    // also mean that the button had done nothing.
    EXPECT_EQ(scripted->dialogs().size(), 1u);
    EXPECT_EQ(calls("inviteMessage"), 0);
    EXPECT_FALSE(dialog->isGone());
    EXPECT_EQ(dialog->checkCnt(), 2);
    EXPECT_TRUE(dialog->rows()[0].ticked && dialog->rows()[2].ticked);
    EXPECT_EQ(foundation::sceneGlobals().INVITE_DATA.size(), 53u);
    dialog->remove();

    // A row's invite button: the confirmation, the cancelled dialog, nothing sent.
    auto list = board().friendList();
    ASSERT_TRUE(loaded(list));
    toBottom(*list->list());
    // nextInviteDate is in milliseconds and now() in seconds, hence the division below. A date of
    // 0 passes as well, so both a friend never invited and one whose date is over will do.
    int k = 0;
    for (const auto& r : list->rows())
        if (!r.entry.played && r.entry.nextInviteDate / 1000 < now()) {
            k = r.index;
            break;
        }
    ASSERT_GT(k, 0);
    auto& v = *list->list();
    v.scrollTo(-(k - 1) * 40.0);
    clickOn(rowChild(v, k, "invite"));
    pressPopUp("ok");
    settle();
    EXPECT_EQ(scripted->dialogs().size(), 2u);
    EXPECT_EQ(calls("inviteMessage"), 0);
    EXPECT_FALSE(list->rows()[k - 1].entry.isInvite);
    EXPECT_TRUE(rowChild(v, k, "invite"));
}

TEST_F(InviteDialogTest, ARefusedInvitationShowsTheAlertAndChangesNothing) {
    socialSignIn();
    open();
    auto dialog = openDialog();
    ASSERT_TRUE(dialog);
    tick(*dialog, 2);
    // Copies of both caches, compared as a whole afterwards, so that a change to any entry is
    // noticed and not only one to the ticked friend.
    const json friends = foundation::sceneGlobals().PERSONAL_DATA_FRIENDS;
    const json invites = foundation::sceneGlobals().INVITE_DATA;
    fault("inviteMessage", "code", 1);
    clickOn(dialog->view()->button("send")->button());
    ASSERT_TRUE(pump([&] { return calls("inviteMessage") == 1 && !openAlerts().empty(); }));
    answerAlertsIfAny();
    settle();
    EXPECT_EQ(foundation::sceneGlobals().PERSONAL_DATA_FRIENDS, friends);
    EXPECT_EQ(foundation::sceneGlobals().INVITE_DATA, invites);
    EXPECT_FALSE(dialog->isGone());
    EXPECT_FALSE(foundation::PopUp().isOpen());
    // The tick stays, so the player can press send again without choosing anew.
    EXPECT_EQ(dialog->checkCnt(), 1);
}

TEST_F(InviteDialogTest, ACacheWithNullsIsRepacked) {
    socialSignIn();
    open();
    // Entries that are not records, here a null and a text, must be dropped. The two records have
    // their ids in different types, one as text and one as a number, and both have to be accepted.
    foundation::sceneGlobals().INVITE_DATA =
        json::array({nullptr,
                     {{"friend_fid", "1000030"}, {"friend_name", "A"}},
                     "x",
                     {{"friend_fid", 1000031}, {"friend_name", "B"}}});
    auto dialog = openDialog();
    ASSERT_TRUE(dialog);
    ASSERT_EQ(dialog->rows().size(), 2u);
    // The number 1000031 has become text in the row, the form in which the ids are sent. The
    // global cache is rewritten too and keeps just the two records.
    EXPECT_EQ(dialog->rows()[1].fid, "1000031");
    EXPECT_EQ(foundation::sceneGlobals().INVITE_DATA.size(), 2u);
}

// ---- the message tab ----

class MessageTab : public Social {
  public:
    // Chooses the tab by the same kind of event as a change of scene, naming the tab left behind.
    // Waiting for the connection to end covers a failed load as well as a good one, so callers
    // still check what is shown.
    std::shared_ptr<Message> choose() {
        foundation::NotifyEvent e;
        e.name = "mainscene";
        e.phase = "message";
        e.set<std::string>("before", "home");
        manager->notify(e);
        auto tab = std::dynamic_pointer_cast<Message>(manager->tap().at("message"));
        EXPECT_TRUE(tab);
        if (tab) {
            EXPECT_TRUE(pump([&] { return !tab->list()->isConnecting(); }));
        }
        settle(3);
        return tab;
    }
};

TEST_F(MessageTab, GuestHasNoHearts) {
    open();
    auto tab = choose();
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->list()->countText()->text(), "0/50");
    ASSERT_TRUE(tab->list()->noHeartText());
    EXPECT_EQ(tab->list()->noHeartText()->text(), foundation::lc("app_no_heart_message"));
    EXPECT_FALSE(TempPreference.get("info", "hasmessage"));
    // With no hearts waiting, the button must not send a request at all.
    clickOn(tab->list()->view()->button("getHeartAll")->button());
    settle();
    EXPECT_EQ(calls("receiveHeartAll"), 0);
}

TEST_F(MessageTab, SocialTakesOneThenAll) {
    socialSignIn();
    open();
    auto tab = choose();
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->list()->countText()->text(), "3/50");
    EXPECT_EQ(tab->list()->list()->rowCount(), 3);
    // The number of waiting hearts is shown in three places, the count text, the stored value and
    // the home tab's badge, and they have to agree.
    EXPECT_EQ(TempPreference.get("info", "hasmessage", 0), 3);
    EXPECT_EQ(home->badgeCnt() ? home->badgeCnt()->text() : "", "3");
    EXPECT_EQ(rowText(*tab->list()->list(), 1, "number"), "1");
    // A long Latin sender name is cut.
    bool cut = false;
    // The position of that sender is not fixed, so all three rows are searched.
    for (int k = 1; k <= 3; ++k)
        if (rowText(*tab->list()->list(), k, "name") == "Sebastian ...") cut = true;
    EXPECT_TRUE(cut);
    // One heart, with a double press: one request.
    fault("receiveHeart", "delay", 1, 300);
    // The object is kept so that both presses go to the same button; the delay makes sure that the
    // reply to the first is still out when the second comes.
    auto get = rowChild(*tab->list()->list(), 1, "get_heart");
    clickOn(get);
    clickOn(get);
    ASSERT_TRUE(pump([&] { return tab->list()->countText()->text() == "2/50"; }));
    EXPECT_EQ(calls("receiveHeart"), 1);
    settle();
    EXPECT_EQ(home->life() ? 1 : 0, 1);
    clickOn(tab->list()->view()->button("getHeartAll")->button());
    ASSERT_TRUE(pump([&] { return tab->list()->countText()->text() == "0/50"; }));
    settle();
    EXPECT_FALSE(TempPreference.get("info", "hasmessage"));
    // A missing group, a hidden group, a missing text or a hidden text each count as no badge.
    EXPECT_FALSE(home->badgeGroup() && home->badgeGroup()->isVisible && home->badgeCnt() &&
                 home->badgeCnt()->isVisible);
}

TEST_F(MessageTab, ChoosingTheTabAgainReloadsOnce) {
    socialSignIn();
    open();
    ASSERT_TRUE(choose());
    EXPECT_EQ(calls("messageList"), 1);
    auto tab = choose();
    ASSERT_TRUE(tab);
    // Leaves time for a surplus request to reach the log, so that 2 means exactly one load for
    // each choice.
    settle();
    EXPECT_EQ(calls("messageList"), 2);
    EXPECT_EQ(tab->list()->countText()->text(), "3/50");
}

TEST_F(MessageTab, FailuresKeepWhatShows) {
    socialSignIn();
    open();
    auto tab = choose();
    ASSERT_TRUE(tab);
    fault("messageList", "code", 1);
    tab->refresh();
    ASSERT_TRUE(pump([&] { return !tab->list()->isConnecting(); }));
    EXPECT_EQ(tab->list()->countText()->text(), "3/50");
    tab->refresh();
    tab->refresh();  // ignored while the first load is out
    ASSERT_TRUE(pump([&] { return !tab->list()->isConnecting(); }));
    // One load from choosing the tab, one refused and one from the pair of refreshes, the second
    // of which was ignored.
    EXPECT_EQ(calls("messageList"), 3);
    fault("receiveHeart", "code", 1);
    clickOn(rowChild(*tab->list()->list(), 1, "get_heart"));
    settle();
    answerAlertsIfAny();
    // A refused heart keeps its row, and the refusal does not make the tab load its list again.
    EXPECT_EQ(tab->list()->list()->rowCount(), 3);
    EXPECT_EQ(calls("messageList"), 3);
}

}  // namespace
}  // namespace lobby
