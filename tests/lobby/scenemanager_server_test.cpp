// The rows of the event table that send requests, and the trade queue, against the local game
// server: what goes out (from its request log), what comes back into the screens and stores.
#include "foundation/addedlocalization.h"
#include "foundation/datamanager.h"
#include "lobbyfixture.h"

namespace lobbytest {
namespace {

using foundation::PopUp;
using foundation::SharedPreference;
using foundation::TempPreference;
using Track = lobby::SceneManager::Track;

// Both suite names below are aliases of this class, so every test starts with the local server in
// use, recording screens registered and error alerts answered by script. The helpers drive the
// manager by reporting events from screens, and read results from the server's request log, the
// manager's queue and the stores.
class LobbyServerTest : public LobbyTest {
  public:
    void SetUp() override {
        LobbyTest::SetUp();
        useServer();
        // "tutorial" is left out of this list because TheFirstGameThroughTheTutorial first needs
        // the flow without that screen and registers it later itself.
        screens.add({"intro", "login", "home", "status", "gamble", "message", "achievement",
                     "option", "start", "loading", "boxopen", "rankup", "special", "inventory",
                     "popupweapon", "invite"});
        // The bar reports "home" by itself, so entering the lobby also opens the home tab without
        // a press. It also sets BACK_KEY, which lets a test clear the flag and later see from it
        // that a new bar was built.
        screens.add("mainscene", [](RecordingScreen& bar) {
            foundation::sceneGlobals().BACK_KEY = true;
            bar.report("mainscene", "home");
        });
        // Error replies show their alert; these rows look at what follows it.
        alerts().setScript({{"", "", "OK"}});
    }

    // Gives null when the manager holds no tab of that name, and also when the screen is not a
    // RecordingScreen. Most callers use the result without a check, so the tab must have been
    // opened before.
    std::shared_ptr<RecordingScreen> tab(const std::string& name) {
        auto it = manager()->tap().find(name);
        return it == manager()->tap().end() ? nullptr
                                            : std::dynamic_pointer_cast<RecordingScreen>(it->second);
    }
    // Walks from the intro through the login into the lobby and ends on the home tab. The last
    // event name must stay spelled as it is, since the tests reach the lobby through it.
    void enterLobby() {
        lobby::scenemanager::create();
        screens.last("intro")->report("intro", "login");
        lobby::login::setTriggered(true);
        screens.last("login")->report("login", "stauts");
    }
    // The name is the tab to open and "before" is the tab being left. Nothing here checks the
    // second one against the manager, so a test has to keep its presses consistent, as in home to
    // status and then status to gamble.
    void pressTab(const std::string& name, const std::string& before) {
        screens.last("mainscene")->report("mainscene", name, nullptr, [&](auto& e) {
            e.set("before", before);
        });
    }
    // A null slot leaves the key out instead of storing a null. The tests compare whole JSON
    // objects, so a purchase without a slot must not carry an empty "slot" field.
    static json entry(const char* action, const char* code, json slot = nullptr) {
        json e = {{"action", action}, {"code", code}};
        if (!slot.is_null()) e["slot"] = slot;
        return e;
    }
    // Turns the pending entries into a JSON array in queue order, so that one comparison checks
    // content, order and length.
    json queued() {
        json out = json::array();
        for (const auto& e : manager()->checkData()) out.push_back(network::toJson(e));
        return out;
    }
    // The fields of the n-th logged request of a call, the JSON texts decoded.
    json sent(const std::string& call, std::size_t n, const char* field) {
        // The index n counts from zero. A missing request or field comes back as a marker text, so
        // a failed comparison shows which of the two was absent and nothing is read past the end
        // of the log.
        auto log = logOf(call);
        if (log.size() <= n) return "(not sent)";
        const json& f = log[n]["fields"];
        if (!f.contains(field)) return "(absent)";
        if (!f[field].is_string()) return f[field];
        const std::string text = f[field].get<std::string>();
        // Parsing is told not to throw, and only objects and arrays stay decoded. A field holding
        // the text 12 would parse as a number but is returned as the text "12", and "nil", which
        // is not JSON, also stays text.
        json decoded = json::parse(text, nullptr, false);
        return decoded.is_discarded() || !decoded.is_structured() ? json(text) : decoded;
    }
    // Replaces the whole stored map with n weapons keyed by their own code. With n = 2 the keys
    // are W0 and W1.
    void storeWeapons(int n) {
        json map = json::object();
        for (int i = 0; i < n; ++i)
            map["W" + std::to_string(i)] = {{"code", "W" + std::to_string(i)}, {"status", "inven"}};
        SharedPreference.set("weapon_inventory", map.dump());
    }
    // The inventory-full overlay of checkInven, with a change recorded in it.
    std::shared_ptr<RecordingScreen> changedOverlay() {
        // Storing exactly as many weapons as the inventory holds makes checkInven find it full and
        // ask. Pressing ok on that question opens the overlay, and the purchase reported from it
        // leaves one queued entry and the change flag set.
        storeWeapons(foundation::DataManager::getInventoryCount());
        manager()->checkInven(nullptr);
        pressPopUp("ok");
        auto overlay = screens.last("inventory");
        overlay->report("inventory", "refresh", entry("buy", "PROP_WEAPON_INVENTORY"));
        return overlay;
    }
    // A social account, whose dialogs report back.
    void socialSignIn() {
        // The outcome is scripted before the login call, which then reports through the delegate.
        social.scriptLogin(platform::ScriptedSocial::LoginOutcome::Success, "local:lobby1",
                           1800000000);
        int code = 0;
        // Zero means no answer yet. An event without a code is stored as -1, so it ends the wait
        // and fails the comparison with 200 instead of running into the timeout.
        foundation::facebook::login(
            foundation::Delegate([&](foundation::NotifyEvent& e) { code = e.code.value_or(-1); }));
        ASSERT_TRUE(pump([&] { return code != 0; }));
        ASSERT_EQ(code, 200);
    }
};

// ---- the trade queue ----

using SceneManagerTradeSync = LobbyServerTest;

TEST_F(SceneManagerTradeSync, ATabPressSendsTheQueueInOrderWithTheWeaponMap) {
    enterLobby();
    const json first = entry("equip", "PROP_VAROZ_CLASS_ARCHER", "class_type");
    const json second = entry("equip", "NONE", "ability");
    // Before the status tab was ever opened nothing is sent: the entries wait.
    report("class", "select", first);
    pressTab("gamble", "home");
    settle();
    EXPECT_TRUE(logOf("trade").empty());

    pressTab("status", "gamble");
    // This entry joins the one still waiting from the class screen. With the status tab now opened
    // once, the next press may send both, oldest first.
    report("status", "refresh", second);
    // No stored map (the sign-in stored the account's): "nil" goes in its place.
    SharedPreference.set("weapon_inventory", nullptr);
    pressTab("home", "status");
    // These checks stand before any pumping, so they see the state between sending and the reply:
    // the trade is open, the indicator is up and the new tab is already showing.
    EXPECT_TRUE(manager()->tradeInFlight());
    EXPECT_TRUE(indicator());
    EXPECT_TRUE(tab("home")->visible()) << "the tab change does not wait for the reply";
    ASSERT_TRUE(awaitReplies("trade", 1));
    EXPECT_EQ(sent("trade", 0, "data"), json::array({first, second}));
    EXPECT_EQ(sent("trade", 0, "weapon_inventory"), "nil");
    EXPECT_EQ(logOf("trade")[0]["code"], 200);
    EXPECT_TRUE(manager()->checkData().empty());
    EXPECT_FALSE(indicator());
    EXPECT_EQ(TempPreference.get("equip", "class", ""), "PROP_VAROZ_CLASS_ARCHER");

    // An inventory change sends the stored map.
    storeWeapons(2);
    // The stored text is parsed because sent() decodes the field too, so spacing and key order
    // cannot affect the comparison.
    const json map = json::parse(*SharedPreference.get("weapon_inventory"));
    report("inventory", "refresh");
    pressTab("status", "home");
    ASSERT_TRUE(awaitReplies("trade", 2));
    // The queue is empty here, so the change flag alone is enough to start a trade. The entries
    // and the flag are two separate reasons to sync.
    EXPECT_EQ(sent("trade", 1, "data"), json::array());
    EXPECT_EQ(sent("trade", 1, "weapon_inventory"), map);
    EXPECT_FALSE(manager()->isChange());
    // Nothing pending: the next press sends nothing.
    pressTab("home", "status");
    // Gives an unwanted request time to reach the log before the count is checked. Without it the
    // check would pass too early.
    settle();
    EXPECT_EQ(logOf("trade").size(), 2u);

    // The quick start syncs too, and the start screen opens over the lobby at once.
    report("status", "refresh", first);
    screens.last("mainscene")->report("mainscene", "start");
    EXPECT_EQ(screens.count("start"), 1);
    EXPECT_TRUE(manager()->tradeInFlight());
    ASSERT_TRUE(awaitReplies("trade", 3));
    EXPECT_EQ(sent("trade", 2, "data"), json::array({first}));
    screens.last("start")->report("start", "cancel");
    EXPECT_TRUE(tab("home")->visible());
}

TEST_F(SceneManagerTradeSync, ChangesDuringTheWaitStayPending) {
    enterLobby();
    pressTab("status", "home");
    report("inventory", "refresh", entry("buy", "PROP_WEAPON_INVENTORY"));
    pressTab("home", "status");
    ASSERT_TRUE(manager()->tradeInFlight());
    const json later = entry("equip", "PROP_VAROZ_CLASS_MAGE", "class_type");
    // Both reports come before the first reply is awaited, so they fall between the sending of the
    // trade and its answer.
    report("status", "refresh", later);
    report("inventory", "refresh");
    ASSERT_TRUE(awaitReplies("trade", 1));
    EXPECT_EQ(sent("trade", 0, "data"), json::array({entry("buy", "PROP_WEAPON_INVENTORY")}));
    // The reply takes away only what was sent. The queue held the purchase and the later equip, so
    // the equip remains, and the flag raised again during the wait is not cleared by the older
    // answer.
    EXPECT_EQ(queued(), json::array({later}));
    EXPECT_TRUE(manager()->isChange());
}

TEST_F(SceneManagerTradeSync, OneTradeInFlightAndNoEntrySentTwice) {
    enterLobby();
    pressTab("status", "home");
    const json a = entry("equip", "PROP_VAROZ_CLASS_ARCHER", "class_type");
    const json b = entry("equip", "PROP_VAROZ_CLASS_GUNNER", "class_type");
    report("status", "refresh", a);
    pressTab("home", "status");
    report("status", "refresh", b);
    // Two presses follow while the first trade is still open. They must lead to one further trade
    // holding only b, not to a second copy of a and not to one trade for each press.
    pressTab("gamble", "home");
    pressTab("status", "gamble");
    // The second sync waits for the first reply.
    ASSERT_TRUE(awaitReplies("trade", 1));
    ASSERT_TRUE(awaitReplies("trade", 2));
    settle();
    ASSERT_EQ(logOf("trade").size(), 2u);
    EXPECT_EQ(sent("trade", 0, "data"), json::array({a}));
    EXPECT_EQ(sent("trade", 1, "data"), json::array({b}));
    EXPECT_TRUE(manager()->checkData().empty());
    EXPECT_FALSE(indicator());

    // A second press with nothing new after the first: one trade only.
    report("status", "refresh", a);
    // The second press comes while the trade with a is open and nothing new has been reported, so
    // no follow-up may be sent once the reply arrives.
    pressTab("home", "status");
    pressTab("status", "home");
    ASSERT_TRUE(awaitReplies("trade", 3));
    settle();
    EXPECT_EQ(logOf("trade").size(), 3u);
}

TEST_F(SceneManagerTradeSync, ARefusalKeepsEverythingForTheNextSync) {
    enterLobby();
    pressTab("status", "home");
    const json a = entry("equip", "PROP_VAROZ_CLASS_ARCHER", "class_type");
    report("status", "refresh", a);
    report("inventory", "refresh");
    // The fault covers one trade only, so the next sync reaches the server normally.
    fault("trade", "code", 1, 400);
    pressTab("home", "status");
    ASSERT_TRUE(awaitReplies("trade", 1));
    // A 400 leaves both the queue and the flag as they were, and the next press sends the same
    // entry again. A 300 is handled the other way, as the next test shows.
    EXPECT_EQ(queued(), json::array({a}));
    EXPECT_TRUE(manager()->isChange());
    EXPECT_FALSE(indicator());
    pressTab("status", "home");
    ASSERT_TRUE(awaitReplies("trade", 2));
    EXPECT_EQ(sent("trade", 1, "data"), json::array({a}));
    EXPECT_TRUE(manager()->checkData().empty());
    EXPECT_FALSE(manager()->isChange());
}

TEST_F(SceneManagerTradeSync, ARefusedTradeIsDroppedAndTheAccountFetchedAgain) {
    enterLobby();
    pressTab("status", "home");
    // More levels than the guest's gold pays for: the server refuses with 300.
    for (int i = 0; i < 30; ++i) report("status", "refresh", entry("buy", "PROP_VAROZ_LV"));
    report("inventory", "refresh");
    TempPreference.set("shop", "PROP_VAROZ_LV", 31);  // what the device did on its own
    // Counted before the press, so the single refresh expected later covers the tab change and the
    // new account data together.
    const int homeRefreshes = tab("home")->refreshes;
    pressTab("home", "status");
    ASSERT_TRUE(awaitReplies("trade", 1));
    EXPECT_EQ(logOf("trade")[0]["code"], 300);
    // All thirty entries go, along with the flag. The local state is then rebuilt from userInfo
    // rather than by trying the purchases again.
    EXPECT_TRUE(manager()->checkData().empty());
    EXPECT_FALSE(manager()->isChange());
    ASSERT_TRUE(awaitReplies("userInfo", 1));
    EXPECT_EQ(logOf("userInfo").size(), 1u);
    EXPECT_EQ(tab("home")->refreshes, homeRefreshes + 1);
    // The device's own level gave way to the account's.
    EXPECT_NE(TempPreference.get("shop", "PROP_VAROZ_LV", ""), "31");
    EXPECT_FALSE(indicator());
    // Nothing refused goes again.
    pressTab("status", "home");
    settle();
    EXPECT_EQ(logOf("trade").size(), 1u);
}

TEST_F(SceneManagerTradeSync, ALogoutDropsTheTradeInFlightAndTheQueue) {
    enterLobby();
    pressTab("status", "home");
    pressTab("option", "status");
    report("status", "refresh", entry("equip", "PROP_VAROZ_CLASS_MAGE", "class_type"));
    report("inventory", "refresh");
    // The stored class differs on purpose from the queued one. If the late reply were still
    // applied, the store would change from the gunner to the mage.
    TempPreference.set("equip", "class", "PROP_VAROZ_CLASS_GUNNER");
    // The delay keeps the trade open long enough for the logout to be reported in the middle of
    // it.
    fault("trade", "delay", 1, 400, 300);
    // Pressing the tab that is already open still syncs, and it leaves the option screen in place
    // to report the logout.
    pressTab("option", "option");
    ASSERT_TRUE(manager()->tradeInFlight());
    tab("option")->report("option", "logout");
    EXPECT_FALSE(manager()->tradeInFlight());
    EXPECT_FALSE(indicator());
    EXPECT_TRUE(manager()->checkData().empty());
    EXPECT_FALSE(manager()->isChange());
    // Waits for the request to appear in the server's log and then pumps a little longer, so that
    // a reply wrongly let through would have had time to act.
    ASSERT_TRUE(pump([&] { return !logOf("trade").empty(); }));
    settle(30);
    // The server took it, but the device hears nothing of the old account.
    EXPECT_EQ(TempPreference.get("equip", "class", ""), "PROP_VAROZ_CLASS_GUNNER");
    EXPECT_FALSE(indicator());
    // One login screen comes from entering the lobby and the second from the logout.
    EXPECT_EQ(screens.count("login"), 2);
}

TEST_F(SceneManagerTradeSync, APickerSelectedTwiceQueuesOnce) {
    enterLobby();
    pressTab("status", "home");
    tab("status")->report("status", "ability");
    auto picker = screens.last("special");
    const json choice = {entry("equip", "NONE", "ability")};
    // Both selections arrive before any sync, so a queue that simply appended would send the same
    // equip twice. The trade must equal the list of one.
    picker->report("special", "select", choice);
    picker->report("special", "select", choice);
    pressTab("home", "status");
    ASSERT_TRUE(awaitReplies("trade", 1));
    EXPECT_EQ(sent("trade", 0, "data"), choice);
}

// ---- rows with requests ----

using SceneManagerRouting = LobbyServerTest;

TEST_F(SceneManagerRouting, TheFirstRewardChest) {
    enterLobby();
    auto home = tab("home");
    auto chest = std::make_shared<RecordingScreen>();
    chest->group = platform::newGroup();
    // The chest goes along with the event as its target, which is how the flow can remove that
    // very screen once the server has answered.
    report("home", "reward", {{"boxCode", "GAMBLE_BOX_1"}}, chest);
    EXPECT_TRUE(indicator());
    ASSERT_TRUE(awaitReplies("chestitem", 1));
    EXPECT_EQ(sent("chestitem", 0, "type"), "random");
    EXPECT_EQ(sent("chestitem", 0, "reward"), "GAMBLE_BOX_1");
    EXPECT_FALSE(indicator());
    auto opening = screens.last("boxopen");
    ASSERT_TRUE(opening);
    EXPECT_EQ(opening->params.data["boxCode"], "GAMBLE_BOX_1");
    EXPECT_TRUE(opening->params.data["boxItem"].contains("code"));
    EXPECT_TRUE(chest->removed());
    // Each reward report adds one false to the clicks of the home screen, whatever the server
    // answers: one entry here, two after the refusal and three at the end.
    EXPECT_EQ(home->clicks, std::vector<bool>{false});

    // The first chest was taken: refused, the chest stays and can be tapped again.
    auto again = std::make_shared<RecordingScreen>();
    again->group = platform::newGroup();
    fault("chestitem", "code", 1, 400);
    report("home", "reward", {{"boxCode", "GAMBLE_BOX_1"}}, again);
    ASSERT_TRUE(awaitReplies("chestitem", 2));
    EXPECT_EQ(logOf("chestitem")[1]["code"], 400);
    EXPECT_EQ(screens.count("boxopen"), 1);
    EXPECT_FALSE(again->removed());
    EXPECT_EQ(home->clicks, (std::vector<bool>{false, false}));
    EXPECT_FALSE(indicator());

    // A 200 without a weapon: nothing to reveal, but the chest goes and the lobby redraws.
    auto third = std::make_shared<RecordingScreen>();
    third->group = platform::newGroup();
    // The forced 200 carries no weapon, so this row separates a reply that was accepted from one
    // that has something to show. The opening count stays at 1, while the chest is removed and
    // home is refreshed.
    fault("chestitem", "code", 1, 200);
    const int refreshes = home->refreshes;
    report("home", "reward", {{"boxCode", "GAMBLE_BOX_1"}}, third);
    ASSERT_TRUE(awaitReplies("chestitem", 3));
    EXPECT_EQ(screens.count("boxopen"), 1);
    EXPECT_TRUE(third->removed());
    EXPECT_EQ(home->refreshes, refreshes + 1);
    EXPECT_EQ(home->clicks.size(), 3u);
}

TEST_F(SceneManagerRouting, TheGambleBoxAndATransportFailure) {
    enterLobby();
    TempPreference.set("info", "gold", 0);
    const int refreshes = tab("home")->refreshes;
    fault("chestitem", "drop", 2);
    report("gamble", "boxopen", {{"boxCode", "GAMBLE_BOX_1"}, {"price", 1}});
    int retryAlerts = 0;
    // The wait condition also plays the user: each time a two-button alert is open it picks the
    // first button, which retries. How many alerts two dropped connections cause is not fixed, so
    // the test asks for at least one.
    ASSERT_TRUE(pump([&] {
        auto open = openAlerts();
        if (!open.empty() && open.back().buttons.size() == 2) {
            ++retryAlerts;
            alerts().answer(1);
        }
        return screens.count("boxopen") > 0;
    }));
    settle();
    EXPECT_GE(retryAlerts, 1);
    EXPECT_EQ(screens.count("boxopen"), 1) << "the reaction runs once, after the retry";
    EXPECT_EQ(tab("home")->refreshes, refreshes + 1);
    // The last logged request is the one that got through. It has no "type", whereas the first
    // reward chest sends "random".
    EXPECT_EQ(sent("chestitem", logOf("chestitem").size() - 1, "type"), "(absent)");
    EXPECT_FALSE(indicator());
}

TEST_F(SceneManagerRouting, ClosingTheOverlayAfterAChange) {
    // Each row gives a reply code and what must follow: whether the overlay closes, and whether
    // the entry and the change flag stay pending. Only the 400 row keeps everything, including the
    // overlay.
    struct Case {
        int code;  // 0: as the server answers
        bool removed;
        bool kept;
    } cases[] = {{0, true, false}, {300, true, false}, {400, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        enterLobby();
        // The log counts are taken at the start of each row and used as offsets, so requests from
        // earlier rows do not disturb the indexes.
        const int userInfos = static_cast<int>(logOf("userInfo").size());
        const int trades = static_cast<int>(logOf("trade").size());
        auto overlay = changedOverlay();
        // Opens a weapon card over the overlay. It has to go as soon as the overlay is cancelled,
        // before the reply and even in the row where the overlay itself stays.
        overlay->report("inventory", "weapon",
                        {{"type", {{"getWeapon", true}}}, {"weaponInfo", {{"code", "W1"}}}});
        auto card = screens.last("popupweapon");
        const int refreshes = tab("home")->refreshes;
        // Set just before the cancel, so the forced code meets the trade which that cancel sends.
        if (c.code) fault("trade", "code", 1, c.code);
        overlay->report("inventory", "cancel");
        EXPECT_TRUE(card->removed());
        EXPECT_TRUE(indicator());
        ASSERT_TRUE(awaitReplies("trade", trades + 1));
        EXPECT_EQ(sent("trade", trades, "data"),
                  json::array({entry("buy", "PROP_WEAPON_INVENTORY")}));
        // After a 300 the account is fetched again, and the overlay and the home refresh are
        // checked only once that reply is in.
        if (c.code == 300) {
            ASSERT_TRUE(awaitReplies("userInfo", userInfos + 1));
        }
        EXPECT_EQ(overlay->removed(), c.removed);
        EXPECT_EQ(manager()->inventory() == overlay, !c.removed);
        EXPECT_EQ(!manager()->checkData().empty(), c.kept);
        EXPECT_EQ(manager()->isChange(), c.kept);
        EXPECT_EQ(tab("home")->refreshes, refreshes + (c.removed ? 1 : 0));
        EXPECT_FALSE(indicator());
        freshRow();
    }
}

TEST_F(SceneManagerRouting, TheFirstGameThroughTheTutorial) {
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "gamestart refused" : "gamestart taken");
        enterLobby();
        screens.last("mainscene")->report("mainscene", "start");
        auto start = screens.last("start");
        auto bar = screens.last("mainscene");
        const std::size_t before = logOf("gamestart").size();
        // Both flags are cleared first, so finding them true later proves that the flow set them.
        globals().GAME_START = false;
        globals().BACK_KEY = false;
        if (fails) fault("gamestart", "code", 1, 400);
        // No tutorial screen yet: its end comes at once.
        start->report("start", "tutorial");
        // The start screen and the bar go before the server has answered. A refusal therefore has
        // to build the lobby again, which the count of two bars below shows.
        EXPECT_TRUE(start->removed());
        EXPECT_TRUE(bar->removed());
        ASSERT_TRUE(awaitReplies("gamestart", before + 1));
        EXPECT_FALSE(indicator());
        EXPECT_TRUE(globals().GAME_START);
        if (!fails) {
            EXPECT_EQ(screens.count("loading"), 1);
            // A game that starts discards every tab. After a refusal the home tab must exist
            // again.
            EXPECT_TRUE(manager()->tap().empty());
        } else {
            EXPECT_EQ(screens.count("loading"), 0);
            EXPECT_EQ(screens.count("mainscene"), 2);
            EXPECT_TRUE(globals().BACK_KEY);
            EXPECT_TRUE(tab("home"));
        }
        freshRow();
    }
    // With the tutorial screen: mode "main", and the game starts at its end.
    screens.add("tutorial");
    enterLobby();
    screens.last("mainscene")->report("mainscene", "start");
    screens.last("start")->report("start", "tutorial");
    auto tutorial = screens.last("tutorial");
    ASSERT_TRUE(tutorial);
    EXPECT_EQ(tutorial->params.data, json({{"mode", "main"}}));
    const std::size_t before = logOf("gamestart").size();
    // Nothing may be sent while the tutorial is showing. Only its callback, run by hand below,
    // starts the game request.
    settle();
    EXPECT_EQ(logOf("gamestart").size(), before);
    tutorial->params.callback();
    ASSERT_TRUE(awaitReplies("gamestart", before + 1));
    EXPECT_EQ(screens.count("loading"), 1);
    // Removes the registration again, because the first half of this test depends on there being
    // no tutorial screen.
    lobby::unregisterScreen("tutorial");
}

TEST_F(SceneManagerRouting, ThrowingTheNewWeaponAway) {
    enterLobby();
    auto chest = std::make_shared<RecordingScreen>();
    report("home", "reward", {{"boxCode", "GAMBLE_BOX_1"}}, chest);
    ASSERT_TRUE(awaitReplies("chestitem", 1));
    auto opening = screens.last("boxopen");
    ASSERT_TRUE(opening);
    // The code comes from the server's reply, so the throw request is later checked against the
    // weapon this run received.
    const std::string code = opening->params.data["boxItem"]["code"].get<std::string>();

    // Cancel: closed, nothing sent.
    opening->report("boxopen", "throw", {{"code", code}});
    EXPECT_EQ(PopUp().kind(), "default2");
    EXPECT_EQ(popUpText(), foundation::lc("popup_item_trash"));
    pressPopUp("cancel");
    EXPECT_FALSE(PopUp().isOpen());
    settle();
    EXPECT_TRUE(logOf("itemthrow").empty());

    // Refused: the dialog stays.
    fault("itemthrow", "code", 1, 400);
    opening->report("boxopen", "throw", {{"code", code}});
    pressPopUp("ok");
    ASSERT_TRUE(awaitReplies("itemthrow", 1));
    EXPECT_FALSE(indicator());
    // With the dialog still open, ok can be pressed again below without a new throw event from the
    // opening screen.
    EXPECT_TRUE(PopUp().isOpen());
    EXPECT_FALSE(opening->removed());

    // Taken.
    const int refreshes = tab("home")->refreshes;
    pressPopUp("ok");
    ASSERT_TRUE(awaitReplies("itemthrow", 2));
    // Index 1 is the second ok press. The cancelled dialog left no request, and the refused one is
    // at index 0.
    EXPECT_EQ(sent("itemthrow", 1, "itemcode"), code);
    EXPECT_EQ(logOf("itemthrow")[1]["code"], 200);
    EXPECT_FALSE(PopUp().isOpen());
    EXPECT_TRUE(opening->removed());
    EXPECT_EQ(tab("home")->refreshes, refreshes + 1);
    EXPECT_FALSE(indicator());
}

TEST_F(SceneManagerRouting, Invitations) {
    socialSignIn();
    enterLobby();
    globals().USING_FACEBOOK = true;
    auto friendEntry = [](int fid) { return json{{"friend_fid", fid}, {"fid", 1}}; };
    // The four ids cover the cases: 1000030 is in both lists and gets invited, 1000031 is invited
    // but not a listed friend, 1000032 is left uninvited, and 1000033 is a friend who must stay
    // unmarked.
    globals().INVITE_DATA = {friendEntry(1000030), friendEntry(1000031), friendEntry(1000032)};
    globals().PERSONAL_DATA_FRIENDS = {friendEntry(1000030), friendEntry(1000033)};
    tab("home")->report("home", "invite");
    auto dialog = screens.last("invite");
    ASSERT_TRUE(dialog);

    // The social dialog cancelled: nothing goes to the game server.
    social.scriptDialog(platform::ScriptedSocial::DialogOutcome::Cancelled);
    dialog->report("invite", "send", {{"tags", {"1000030", "1000031"}}});
    settle();
    EXPECT_TRUE(logOf("inviteMessage").empty());
    EXPECT_FALSE(dialog->removed());

    // More than 50: the limit alert, no dialog, no request.
    json many = json::array();
    // 51 is the smallest number over the limit. The ids only need to differ from each other.
    for (int i = 0; i < 51; ++i) many.push_back(std::to_string(2000000 + i));
    const auto dialogs = social.dialogs().size();
    // The automatic answer is switched off so that the alert stays open to be inspected, and it is
    // put back once the alert has been answered.
    alerts().setScript({});
    dialog->report("invite", "send", {{"tags", many}});
    ASSERT_EQ(openAlerts().size(), 1u);
    EXPECT_EQ(openAlerts()[0].message, foundation::lc("fb_invite_limit_50"));
    alerts().answer(1);
    alerts().setScript({{"", "", "OK"}});
    EXPECT_EQ(social.dialogs().size(), dialogs);

    // Completed.
    social.scriptDialog(platform::ScriptedSocial::DialogOutcome::Completed,
                        "fbconnect://success?request=1&to%5B0%5D=1000030&to%5B1%5D=1000031");
    const int refreshes = tab("home")->refreshes;
    // The dialog result names two recipients in its encoded to[0] and to[1] parameters. They reach
    // the game server joined by a comma, leave the invite list, and those who are listed friends
    // are marked as invited.
    dialog->report("invite", "send", {{"tags", {"1000030", "1000031"}}});
    ASSERT_TRUE(awaitReplies("inviteMessage", 1));
    EXPECT_EQ(logOf("inviteMessage")[0]["code"], 200);
    EXPECT_EQ(logOf("inviteMessage")[0]["fields"]["tags"], "1000030,1000031");
    EXPECT_EQ(globals().INVITE_DATA, json::array({friendEntry(1000032)}));
    EXPECT_EQ(globals().PERSONAL_DATA_FRIENDS[0]["isInvite"], true);
    EXPECT_FALSE(globals().PERSONAL_DATA_FRIENDS[1].contains("isInvite"));
    EXPECT_EQ(tab("home")->refreshes, refreshes + 1);
    EXPECT_FALSE(indicator());
    EXPECT_EQ(PopUp().kind(), "default1");
    EXPECT_EQ(popUpText(), foundation::lc("popup_invite_sent"));
    // The success message does not close the invite dialog by itself. Both disappear together when
    // ok is pressed.
    EXPECT_FALSE(dialog->removed());
    pressPopUp("ok");
    EXPECT_FALSE(PopUp().isOpen());
    EXPECT_TRUE(dialog->removed());
}

TEST_F(SceneManagerRouting, TheTimelinePost) {
    enterLobby();
    report("score", "rankup");
    auto rankup = screens.last("rankup");
    ASSERT_TRUE(rankup);
    // A guest may not post: refused, the screen stays.
    rankup->report("rankup", "timeline");
    EXPECT_TRUE(indicator());
    ASSERT_TRUE(awaitReplies("post", 1));
    EXPECT_EQ(logOf("post")[0]["code"], 400);
    EXPECT_FALSE(indicator());
    EXPECT_FALSE(PopUp().isOpen());
    EXPECT_FALSE(rankup->removed());

    // The guest would be refused again, so the server is made to answer 200 to reach the success
    // path.
    fault("post", "code", 1, 200);
    globals().BACK_KEY = false;
    // Taken before the post, so the check below counts only the bar built after ok is pressed.
    const int bars = screens.count("mainscene");
    rankup->report("rankup", "timeline");
    ASSERT_TRUE(awaitReplies("post", 2));
    EXPECT_EQ(PopUp().kind(), "default1");
    EXPECT_EQ(popUpText(), foundation::lc("popup_timeline"));
    pressPopUp("ok");
    // Pressing ok closes the message and the rank screen and brings the lobby back, with a new
    // bar, the back key enabled and the ui music playing.
    EXPECT_TRUE(rankup->removed());
    EXPECT_FALSE(PopUp().isOpen());
    EXPECT_TRUE(globals().BACK_KEY);
    EXPECT_EQ(screens.count("mainscene"), bars + 1);
    EXPECT_EQ(audio->musicFile(), harness.rt().resolve(lobby::SceneManager::trackFile(Track::ui),
                                                       platform::BaseDir::Resource));
}

}  // namespace
}  // namespace lobbytest
