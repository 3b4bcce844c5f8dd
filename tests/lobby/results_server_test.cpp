// The scene manager's rows for the end of a battle, run with the real result board, reward
// choice, box opening and rank-up screen against the local game server: the stage-clear road
// through the box to the lobby, the throw-away dialog, the full inventory and the rank-up
// screen's buttons.
#include "foundation/addedlocalization.h"
#include "foundation/gamedata.h"
#include "lobbyfixture.h"
#include "play/boxopen.h"
#include "play/playfixture.h"
#include "play/rankup.h"
#include "play/reward.h"
#include "play/scenechecks.h"
#include "play/scoreboard.h"

namespace lobbytest {
namespace {

using foundation::TempPreference;

// Walks the end of a battle with the real screens: a gameend report opens the board and, when a
// box was gained, the reward choice over it. Tests then tap the screens' own buttons, wait for the
// local server where a request is involved, and check which screens remain and what the server
// logged. SetUp signs the game in and fills the game store that these screens read; the lobby and
// the inventory overlay are doubles that count their openings.
class ResultsRoad : public LobbyTest {
  public:
    void SetUp() override {
        LobbyTest::SetUp();
        lobby::registerBuiltInScreens();
        // The lobby the road returns to, and the inventory overlay, stay doubles here.
        screens.add({"mainscene", "inventory"});
        foundation::gamedata::install(play::testing::serverCatalogue());
        useServer();
        // Zero means no answer yet. A reply without a code becomes -1, so the wait ends and the
        // check for 200 fails at once instead of running out of time.
        int code = 0;
        network::gamestart(
            foundation::Delegate([&](foundation::NotifyEvent& e) { code = e.code.value_or(-1); }));
        ASSERT_TRUE(pump([&] { return code != 0; }));
        ASSERT_EQ(code, 200);
        // The game store holds text, numbers included, and has to be filled before gameend is
        // reported.
        TempPreference.set("game", "stage", "STAGE_ZOMBIEHILL_01");
        TempPreference.set("game", "score_total", "900");
        TempPreference.set("game", "gain_gold", "30");
        TempPreference.set("game", "play_time", "65000");
    }
    void TearDown() override {
        // A test may stop with some of these open, so each is removed whether or not it is
        // showing, before the base fixture ends.
        play::scoreboard::remove();
        play::reward::remove();
        play::boxopen::remove();
        play::rankup::remove();
        foundation::gamedata::install({});
        LobbyTest::TearDown();
    }
    // Taps the middle of the named object's bounds: with x from 100 to 140 the touch lands at 120.
    // A missing object fails the test but returns only from this helper.
    void press(const std::string& name) {
        auto node = harness.find(name);
        ASSERT_TRUE(node) << name;
        auto b = node->contentBounds();
        harness.press((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
        settle(8);
    }
    // The stage-clear road up to the open box.
    void openTheBox() {
        // Has to be stored before the report, since the choice opens only for a gained box.
        TempPreference.set("game", "gain_reward", "GAMBLE_BOX_1");
        report("battleground", "gameend");
        ASSERT_TRUE(play::scoreboard::current());
        ASSERT_TRUE(play::reward::current());
        press("reward");
        // The opening waits for the server's reply to the choice, so its arrival is pumped for,
        // and the choice must be gone by then.
        ASSERT_TRUE(pump([&] { return play::boxopen::current() != nullptr; }));
        EXPECT_FALSE(play::reward::current());
        // Gives the opening time to play out before the tests press its buttons.
        harness.advance(3600);
    }
};

TEST_F(ResultsRoad, AClearedStageGoesThroughTheBoxToTheLobby) {
    openTheBox();
    const std::string code = play::boxopen::current()->boxItem().value("code", "");
    EXPECT_FALSE(code.empty());
    press("get");
    // Taking the weapon closes just the opening; the road goes on only with the board's own ok.
    EXPECT_FALSE(play::boxopen::current());
    // The board is still there when the opening is gone.
    auto board = play::scoreboard::current();
    ASSERT_TRUE(board);
    EXPECT_TRUE(harness.find("scoreboard"));
    press("ok");
    settle();
    EXPECT_FALSE(play::scoreboard::current());
    EXPECT_TRUE(board->isRemoved());
    EXPECT_EQ(screens.count("mainscene"), 1);
    EXPECT_TRUE(globals().BACK_KEY);
    EXPECT_EQ(logOf("gameend").size(), 1u);
}

// Cancel leaves the opening as it was, so throw can be pressed again; only ok sends the request
// and closes the opening.
TEST_F(ResultsRoad, ThrowingTheWeaponAwayAsksFirst) {
    openTheBox();
    // Read now because the opening no longer exists when the request is compared with it.
    const std::string code = play::boxopen::current()->boxItem().value("code", "");
    press("throw");
    ASSERT_TRUE(foundation::PopUp().isOpen());
    EXPECT_EQ(popUpText(), foundation::lc("popup_item_trash"));
    pressPopUp("cancel");
    EXPECT_FALSE(foundation::PopUp().isOpen());
    ASSERT_TRUE(play::boxopen::current());

    press("throw");
    pressPopUp("ok");
    ASSERT_TRUE(awaitReplies("itemthrow", 1));
    const auto sent = logOf("itemthrow");
    EXPECT_EQ(sent[0]["code"], 200);
    EXPECT_EQ(sent[0]["fields"].value("itemcode", ""), code);
    EXPECT_FALSE(play::boxopen::current());
    EXPECT_FALSE(foundation::PopUp().isOpen());
    EXPECT_TRUE(play::scoreboard::current());
}

// Ten stored weapons, W0 to W9, count as full. The check comes before any request, so the log
// holds no gameend, and the choice kept from before the dialog accepts a click again.
TEST_F(ResultsRoad, AFullInventoryShowsTheDialogAndTheChoiceOpensAgain) {
    json inventory = json::object();
    for (int i = 0; i < 10; ++i)
        inventory["W" + std::to_string(i)] = {
            {"itemCode", "WEAPON_RIFLE_01"}, {"damage_value", 0}, {"status", "inven"}};
    foundation::SharedPreference.set("weapon_inventory", inventory.dump());
    TempPreference.set("game", "gain_reward", "GAMBLE_BOX_1");
    report("battleground", "gameend");
    auto choice = play::reward::current();
    ASSERT_TRUE(choice);
    press("reward");
    ASSERT_TRUE(foundation::PopUp().isOpen());
    EXPECT_EQ(popUpText(), foundation::lc("popup_no_inventory"));
    pressPopUp("ok");
    EXPECT_TRUE(choice->isClick());
    EXPECT_EQ(screens.count("inventory"), 1);
    settle();
    EXPECT_TRUE(logOf("gameend").empty());
}

TEST_F(ResultsRoad, TheRankUpScreenPostsAndReturnsToTheLobby) {
    // The box road stored a rise; a guest's post is refused and the screen stays.
    TempPreference.set("game", "gain_reward", "GAMBLE_BOX_1");
    // The record is stored as JSON text, and its presence sends the board's ok to the rank-up
    // screen instead of the lobby.
    TempPreference.set("game", "rankup",
                       json(play::RankUpRecord{4, "not-an-address", 900, "Guest"}).dump());
    report("battleground", "gameend");
    // Taken away unanswered, so no box request is sent and the stored record is used as it stands.
    play::reward::remove();
    press("ok");
    auto screen = play::rankup::current();
    ASSERT_TRUE(screen);
    EXPECT_FALSE(play::scoreboard::current());
    EXPECT_EQ(screen->text("rankText")->text(), "4");
    EXPECT_EQ(screen->text("name")->text(), "Guest");

    // Set before the press, so that an alert on the way to the post finds its answer waiting.
    alerts().setScript({{"", "", "OK"}});
    press("timeline");
    ASSERT_TRUE(awaitReplies("post", 1));
    EXPECT_EQ(logOf("post")[0]["code"], 400);
    EXPECT_FALSE(foundation::PopUp().isOpen());
    ASSERT_EQ(play::rankup::current(), screen);

    // The refused post has not blocked the way out: ok still closes the screen and opens the
    // lobby.
    press("ok");
    EXPECT_TRUE(screen->isRemoved());
    EXPECT_EQ(screens.count("mainscene"), 1);
    EXPECT_TRUE(globals().BACK_KEY);
}

}  // namespace
}  // namespace lobbytest
