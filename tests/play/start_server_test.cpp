// The start screen's stage road and close button against the local game server.
#include <gtest/gtest.h>

#include "play/start_fixture.h"

namespace play::testing {
namespace {

// The stage that is open for a new account; the others start locked, as the lock test shows with
// the second one.
constexpr const char* kStage = "STAGE_ZOMBIEHILL_01";

using Entries = std::vector<foundation::network::TradeEntry>;

// A log entry without data gives a null JSON value instead of a throw.
json tradeData(const json& logEntry) {
    return logEntry["fields"].value("data", json());
}

class StartScreenTest : public StartFixture {};

// A stage tap checks the hearts, sends the pending purchases as one trade and then calls
// gamestart, or goes to the tutorial in a first game. Each case stops or bends that road at one
// point and states which calls the server hears and what the manager is told.
TEST_F(StartScreenTest, StageTapRoads) {
    // setUp runs on the fresh account before the screen opens, check becomes the screen's pending
    // purchases, and after looks at what is left once the replies are in.
    struct Case {
        const char* what;
        std::function<void(StartScreenTest&)> setUp;
        Entries check;
        std::vector<std::string> calls;
        std::vector<std::string> reports;
        std::function<void(StartScreenTest&)> after;
    };
    // The tap lowers these two flags while its calls are out. A road that ends on the open screen
    // must raise them again, or the next tap would do nothing.
    auto flagsBack = [](StartScreenTest&) {
        EXPECT_TRUE(foundation::sceneGlobals().GAME_START);
        EXPECT_TRUE(foundation::sceneGlobals().BACK_KEY);
    };
    // The fixture's account starts as a first game, which leads to the tutorial without a
    // gamestart; null removes that mark.
    auto notFirst = [](StartScreenTest&) { TempPreference.set("info", "firstgame", nullptr); };
    const Entries potion = {{"buy", "ITEM_SHOP_BLOOD50", 1}};
    const std::vector<Case> cases = {
        {"no heart left",
         [&](StartScreenTest& t) {
             notFirst(t);
             TempPreference.set("info", "heart", "0");
         },
         {},
         {},
         {"start noheart"},
         [&](StartScreenTest& t) {
             EXPECT_TRUE(foundation::PopUp().isOpen());
             EXPECT_EQ(foundation::PopUp().kind(), "noheart");
             EXPECT_FALSE(t.screen->isRemoved());
             flagsBack(t);
         }},
        {"empty pending list",
         notFirst,
         {},
         {"gamestart"},
         {"start start"},
         [](StartScreenTest& t) {
             // A started game costs one heart, 5 - 1 = 4, and the stored count follows the
             // server's reply.
             EXPECT_EQ(TempPreference.get("info", "heart", std::string()), "4");
             EXPECT_TRUE(t.screen->isRemoved());
         }},
        {"a purchase first",
         notFirst,
         potion,
         {"trade", "gamestart"},
         {"start start"},
         [](StartScreenTest& t) {
             auto trade = t.logSince("trade");
             ASSERT_EQ(trade.size(), 1u);
             EXPECT_EQ(tradeData(trade[0]),
                       json::parse(R"([{"action":"buy","code":"ITEM_SHOP_BLOOD50","slot":1}])"));
             EXPECT_FALSE(trade[0]["fields"].contains("weapon_inventory"));
             EXPECT_TRUE(t.screen->check.empty());
         }},
        {"first game, nothing pending",
         [](StartScreenTest&) {},
         {},
         {},
         {"start tutorial"},
         [](StartScreenTest&) {
             // The tutorial costs no heart: the count stays at 5.
             EXPECT_EQ(TempPreference.get("info", "heart", std::string()), "5");
         }},
        {"first game with purchases",
         [](StartScreenTest&) {},
         potion,
         {"trade"},
         {"start tutorial"},
         [](StartScreenTest& t) { EXPECT_TRUE(t.screen->check.empty()); }},
        {"a purchase the server cannot afford",
         [&](StartScreenTest& t) {
             // These values exist in the local store alone. When the server refuses the trade,
             // userInfo brings its own record, which must clear them; the road then goes on to
             // gamestart.
             notFirst(t);
             TempPreference.set("shop", "PROP_VAROZ_FIRE", "1");
             TempPreference.set("shop", "NONE", "1");
             TempPreference.set("shop", "PROP_VAROZ_LV", "7");
             TempPreference.set("equip", "elemental", "PROP_VAROZ_FIRE");
         },
         {{"buy", "PROP_USER_ITEMSLOT", nullptr}, {"buy", "ITEM_SHOP_BLOOD50", 1}},
         {"trade", "userInfo", "gamestart"},
         {"start start"},
         [](StartScreenTest&) {
             EXPECT_FALSE(TempPreference.get("shop", "PROP_VAROZ_FIRE"));
             EXPECT_FALSE(TempPreference.get("shop", "NONE"));
             // The fresh record brings the server's level back.
             EXPECT_EQ(TempPreference.get("shop", "PROP_VAROZ_LV", std::string()), "1");
         }},
        {"refused trade, failed refresh",
         [&](StartScreenTest& t) {
             // The trade is refused as in the case before, but now the refresh fails too, so the
             // road ends without a gamestart.
             notFirst(t);
             t.fault("userInfo", "code", 1, 0, 400);
         },
         {{"buy", "PROP_USER_ITEMSLOT", nullptr}, {"buy", "ITEM_SHOP_BLOOD50", 1}},
         {"trade", "userInfo"},
         {},
         [&](StartScreenTest& t) {
             flagsBack(t);
             EXPECT_FALSE(t.screen->isRemoved());
         }},
        {"trade refused by code",
         [&](StartScreenTest& t) {
             notFirst(t);
             // A refusal by this code brings no userInfo call, unlike the trade that cannot be
             // paid for, and the purchases stay pending.
             t.fault("trade", "code", 1, 0, 400);
         },
         potion,
         {"trade"},
         {},
         [&](StartScreenTest& t) {
             flagsBack(t);
             EXPECT_EQ(t.screen->check.size(), 1u);
             // The next tap sends the same purchases again.
             t.dismissAlerts();
             // The fault covered one trade, so this tap gets through, and its data must equal that
             // of the first.
             t.press(t.stage(kStage));
             t.waitIdle();
             auto trades = t.logSince("trade");
             ASSERT_EQ(trades.size(), 2u);
             EXPECT_EQ(tradeData(trades[0]), tradeData(trades[1]));
             EXPECT_EQ(t.manager->reports, std::vector<std::string>{"start start"});
         }},
        {"hearts in the store, none on the server",
         [&](StartScreenTest& t) {
             // Twenty rounds are an upper limit; the loop leaves at the first refusal, when the
             // server has no heart left to spend.
             notFirst(t);
             // Spends the server's hearts; a second apart, so that no call is taken for a
             // repeat of the one before.
             for (int i = 0; i < 20; ++i) {
                 t.docs.harness.advance(1000);
                 std::vector<ntest::Heard> heard;
                 foundation::network::gamestart(t.recorder(heard));
                 ASSERT_TRUE(t.pump([&] { return !heard.empty(); }));
                 if (heard[0].code != 200) break;
             }
             t.dismissAlerts();
             t.docs.harness.advance(1000);
             // The store now claims three hearts where the server has none, so the tap passes the
             // local check and the refusal comes from gamestart.
             TempPreference.set("info", "heart", "3");
             // Moves the start of calls() past the rounds that spent the hearts, so the case sees
             // its own calls alone.
             t.logStart = t.server->log().size();
         },
         potion,
         {"trade", "gamestart"},
         {},
         [&](StartScreenTest& t) {
             flagsBack(t);
             // The trade went through before gamestart was refused, so its purchases must be gone;
             // otherwise the next tap would buy them twice.
             EXPECT_TRUE(t.screen->check.empty());
             // Stored again so that the second tap passes the local heart check and reaches the
             // server.
             TempPreference.set("info", "heart", "3");
             t.dismissAlerts();
             // Marks where the second tap's calls begin; the slice below must hold one gamestart
             // and no further trade.
             const auto before = t.calls().size();
             t.press(t.stage(kStage));
             t.waitIdle();
             auto now = t.calls();
             EXPECT_EQ(std::vector<std::string>(now.begin() + static_cast<long>(before), now.end()),
                       std::vector<std::string>{"gamestart"});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The server keeps hearts, gold and purchases between calls, so each case needs a fresh
        // one.
        restart();
        c.setUp(*this);
        open();
        // Set after open(), since that is what creates the screen holding the list.
        screen->check = c.check;
        press(stage(kStage));
        waitIdle();
        EXPECT_EQ(calls(), c.calls);
        EXPECT_EQ(manager->reports, c.reports);
        // The chosen stage is stored on all these roads, also where the game does not start.
        EXPECT_EQ(TempPreference.get("game", "stage", std::string()), kStage);
        EXPECT_FALSE(TempPreference.get("game", "gain_gold"));
        c.after(*this);
    }
}

TEST_F(StartScreenTest, NoTapWhileGameStartIsOut) {
    TempPreference.set("info", "firstgame", nullptr);
    // The reply stays out for two seconds, much longer than the three presses take, so the second
    // tap and the close button both meet a road in use.
    fault("gamestart", "delay", 1, 2000);
    open();
    press(stage(kStage));
    press(stage(kStage));
    press(screen->item.btnUi.at("cancel"));
    EXPECT_TRUE(manager->reports.empty());
    ASSERT_TRUE(pump([&] { return !manager->reports.empty(); }));
    // Some more frames after the first report give a wrongly queued second call or report time to
    // show.
    settle(10);
    EXPECT_EQ(calls(), std::vector<std::string>{"gamestart"});
    EXPECT_EQ(manager->reports, std::vector<std::string>{"start start"});
}

TEST_F(StartScreenTest, DroppedTradeIsRetriedOnce) {
    TempPreference.set("info", "firstgame", nullptr);
    fault("trade", "drop", 2);
    open();
    screen->check = {{"buy", "ITEM_SHOP_BLOOD50", 1}};
    press(stage(kStage));
    ASSERT_TRUE(retryUntil([&] { return !manager->reports.empty(); }));
    settle(10);
    // A lower bound, as the log counts the first request and its retries alike. The gamestart
    // count must be exact, since it may go out just once, after the trade has succeeded.
    EXPECT_GE(logSince("trade").size(), 2u);
    EXPECT_EQ(logSince("gamestart").size(), 1u);
    EXPECT_EQ(manager->reports, std::vector<std::string>{"start start"});
    EXPECT_TRUE(screen->check.empty());
}

TEST_F(StartScreenTest, LockedStageShowsItsLockAndTakesNoTap) {
    TempPreference.set("info", "firstgame", nullptr);
    open();
    const std::string locked = "STAGE_ZOMBIEHILL_02";
    // Checked with count() first, because operator[] would add an empty pointer for a missing key
    // and the next line would follow it.
    ASSERT_TRUE(screen->mode.imgLock.count(locked));
    EXPECT_TRUE(screen->mode.imgLock[locked]->isVisible);
    EXPECT_TRUE(screen->mode.imgInac[locked]->isVisible);
    EXPECT_FALSE(visible(stage(locked)));
    // The open first stage has no lock and no "off" image at all.
    EXPECT_FALSE(screen->mode.imgLock.count(kStage));
    EXPECT_FALSE(screen->mode.imgInac.count(kStage));
    // The tap goes to the lock picture, which lies where the stage's hidden button would be hit.
    pressAt(screen->mode.imgLock[locked]);
    waitIdle();
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(manager->reports.empty());
}

// Three openings run on one account: nothing pending closes at once, a pending purchase is traded
// first, and a trade that fails together with its refresh keeps the screen open.
TEST_F(StartScreenTest, CloseButton) {
    open();
    press(screen->item.btnUi.at("cancel"));
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(manager->reports, std::vector<std::string>{"start cancel"});

    manager->reports.clear();
    open();
    screen->check = {{"buy", "ITEM_SHOP_BLOOD50", 1}};
    press(screen->item.btnUi.at("cancel"));
    waitIdle();
    // The log counts from the set-up, so this also confirms that the first opening made no call.
    EXPECT_EQ(calls(), std::vector<std::string>{"trade"});
    EXPECT_EQ(manager->reports, std::vector<std::string>{"start cancel"});

    // A refused trade whose refresh fails leaves the screen open with its purchases.
    manager->reports.clear();
    open();
    // Null stands for no slot number. The same pair is refused in the stage tap table as more than
    // the account can pay.
    const Entries dear = {{"buy", "PROP_USER_ITEMSLOT", nullptr}, {"buy", "ITEM_SHOP_BLOOD50", 1}};
    screen->check = dear;
    fault("userInfo", "code", 1, 0, 400);
    press(screen->item.btnUi.at("cancel"));
    waitIdle();
    EXPECT_TRUE(manager->reports.empty());
    EXPECT_FALSE(screen->isRemoved());
    EXPECT_EQ(screen->check.size(), dear.size());
}

TEST_F(StartScreenTest, ReplyToARemovedScreenReportsNothingAndOpensTheRoad) {
    TempPreference.set("info", "firstgame", nullptr);
    fault("gamestart", "delay", 1, 500);
    open();
    press(stage(kStage));
    // The flag is down while gamestart is out, which makes the check after the reply meaningful.
    EXPECT_FALSE(foundation::sceneGlobals().GAME_START);
    screen->remove();
    waitIdle();
    EXPECT_TRUE(manager->reports.empty());
    // The flags are shared by all screens, so the reply must raise them even though its own screen
    // is gone; left down, they would block the next screen's taps.
    EXPECT_TRUE(foundation::sceneGlobals().GAME_START);
    EXPECT_TRUE(foundation::sceneGlobals().BACK_KEY);
}

// Stored text that is no number counts as 0: the gold label shows "0", and the tap ends at the
// heart check before a call goes out.
TEST_F(StartScreenTest, BadStoredValues) {
    TempPreference.set("info", "firstgame", nullptr);
    TempPreference.set("info", "heart", "abc");
    TempPreference.set("info", "gold", "lots");
    open();
    EXPECT_EQ(screen->txtGold->text(), "0");
    press(stage(kStage));
    waitIdle();
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(manager->reports, std::vector<std::string>{"start noheart"});
}

}  // namespace
}  // namespace play::testing
