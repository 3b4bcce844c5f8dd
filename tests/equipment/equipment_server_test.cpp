// The equipment screens' purchases and choices against the local game server: what the trade
// and the box requests carry (from the server's log), what the server keeps, and what the
// device holds after the replies.
#include <sqlite3.h>

#include "equipment/characterclass.h"
#include "equipment/gamble.h"
#include "equipment/screens.h"
#include "equipment/special.h"
#include "equipment/inventory.h"
#include "equipment/status.h"
#include "equipfixture.h"
#include "foundation/datamanager.h"
#include "lobby/menubarlayout.h"

namespace equiptest {
namespace {

using equipment::ClassPicker;
using equipment::GambleTab;
using equipment::SpecialPicker;
using equipment::StatusTab;

// Fixture for trades made on the equipment screens. Level-ups, orbs and class choices change the
// device's stores at once and wait in the manager until a tab press sends them as one trade,
// whereas a box goes out by itself as chestitem and changes nothing until its reply. The helpers
// are public because elementalRoad, a free function, drives them from outside the class.
class EquipmentTrade : public EquipTest {
  public:
    void SetUp() override {
        EquipTest::SetUp();
        useServer();
        screens.add({"home", "message", "achievement", "option", "start"});
        alerts().setScript({{"", "", "OK"}});
    }

    // The lobby as the menu bar leaves it: the status tab chosen.
    std::shared_ptr<StatusTab> openStatus() {
        // The report makes the manager open the tab, so it has to come before the lookup: at()
        // throws when no status tab is there. The cast gives null if the tab is of another type.
        report("mainscene", "status");
        return std::dynamic_pointer_cast<StatusTab>(manager()->tap().at("status"));
    }
    // Plays a menu bar press: the phase is the tab to open and "before" the tab being left.
    // Besides switching tabs, this is what sends the waiting trade entries, so tests use it as
    // their send step.
    void pressTab(const std::string& name, const std::string& before) {
        foundation::NotifyEvent e;
        e.name = "mainscene";
        e.phase = name;
        e.set("before", before);
        manager()->notify(e);
    }
    // Names status as the tab being left, so the status tab should be open first. Any level-up or
    // choice still waiting goes out on this press too.
    std::shared_ptr<GambleTab> openGamble() {
        pressTab("gamble", "status");
        return std::dynamic_pointer_cast<GambleTab>(manager()->tap().at("gamble"));
    }
    // The fields of the n-th logged request of a call, the JSON texts decoded.
    json sent(const std::string& call, std::size_t n, const char* field) {
        auto log = logOf(call);
        // The marker texts stand in for a value, so that a failed comparison prints what was wrong
        // instead of throwing on a missing entry. They also allow checks for absence, as with the
        // "type" field of a box request.
        if (log.size() <= n) return "(not sent)";
        const json& f = log[n]["fields"];
        if (!f.contains(field)) return "(absent)";
        if (!f[field].is_string()) return f[field];
        const std::string text = f[field].get<std::string>();
        json decoded = json::parse(text, nullptr, false);
        // Only objects and arrays are returned decoded. Plain text such as GAMBLE_BOX_1 does not
        // parse, and a text like "12" parses to a bare number; both come back as the original
        // string, so a comparison sees what was sent.
        return decoded.is_discarded() || !decoded.is_structured() ? json(text) : decoded;
    }
    // The server's own record of the account, as a sign-in reads it.
    json serverAccount() {
        // Zero means that no reply has come yet. A reply without a code is recorded as -1, which
        // still ends the wait below.
        int code = 0;
        json data;
        foundation::network::userInfo(foundation::Delegate([&](foundation::NotifyEvent& e) {
            code = e.code.value_or(-1);
            data = e.data;
        }));
        // An EXPECT, because an ASSERT returns without a value and so cannot be used in a function
        // that returns json.
        EXPECT_TRUE(pump([&] { return code != 0; }));
        // The device takes the account in as well: elementalRoad relies on this call to bring gold
        // changed on the server into the device's stores.
        settle(3);
        return data;
    }
    // Sets the account's gold on the server behind the device's back.
    void setServerGold(double gold) {
        // Writes straight into the database file that the running server uses. The device keeps
        // its old figure until it next reads the account, and tests use that gap to provoke a
        // refusal.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((serverDir / "server.sqlite").string().c_str(), &db), SQLITE_OK);
        // The server may hold a lock on the file, so SQLite waits up to 5000 ms for it instead of
        // failing at once with a busy error.
        sqlite3_busy_timeout(db, 5000);
        // There is no WHERE clause, so each account in the file gets the same gold. std::to_string
        // writes a double with six decimals, so 6000 goes in as 6000.000000; JSON comparisons by
        // number still treat that as equal to 6000.
        const std::string sql =
            "UPDATE accounts SET state = json_set(state, '$.gold', " + std::to_string(gold) + ");";
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        // The message is allocated by SQLite and must be released with its own function. On
        // success the pointer is still null, which sqlite3_free accepts.
        sqlite3_free(error);
        sqlite3_close(db);
    }
    // Buys box 1 in the gamble tab and waits for the box opening.
    void buyBox(const std::shared_ptr<GambleTab>& tab, int box = 1) {
        // Returns once the purchase is confirmed in the pop-up. The callers wait for the chestitem
        // reply or the box screen themselves, which lets them check the state in between.
        pressButton(tab->view()->button("btnBox" + std::to_string(box)));
        pressPopUp("ok");
    }
    // The default of -1 keeps a missing figure apart from a real balance of 0, which the orb tests
    // expect.
    double gold() { return TempPreference.get("info", "gold", -1.0); }
    std::map<std::string, foundation::PlayerWeapon> weapons() { return foundation::DataManager::getWeaponInventory(); }
};

// The two levels cost 200 and then 400, so 3000 becomes 2400 on the device before anything is
// sent. The trade carries two equal entries, one per level, and the stored level goes from 1 to 3.
TEST_F(EquipmentTrade, TwoLevelUpsGoInOneTradeAndTheServerAgrees) {
    ASSERT_EQ(gold(), 3000);
    auto tab = openStatus();
    EXPECT_EQ(tab->panel()->view()->as<platform::Text>("txtLevel")->text(), "Lv.1");
    EXPECT_EQ(tab->panel()->view()->as<platform::Text>("textCharLevelUp")->text(), "200");
    for (int i = 0; i < 2; ++i) {
        pressButton(tab->panel()->levelUpButton());
        pressPopUp("ok");
    }
    EXPECT_EQ(gold(), 2400);
    EXPECT_TRUE(logOf("trade").empty());
    pressTab("home", "status");
    ASSERT_TRUE(awaitReplies("trade", 1));
    ASSERT_EQ(logOf("trade").size(), 1u);
    const json entry = {{"action", "buy"}, {"code", "PROP_VAROZ_LV"}};
    EXPECT_EQ(sent("trade", 0, "data"), json::array({entry, entry}));
    EXPECT_EQ(logOf("trade")[0]["code"], 200);
    EXPECT_EQ(TempPreference.get("shop", "PROP_VAROZ_LV", 0.0), 3);
    // The same figure as before the send: the reply confirms the device's own sum and does not
    // charge a second time.
    EXPECT_EQ(gold(), 2400);
    EXPECT_TRUE(manager()->checkData().empty());
}

// Fire bought (the server's gold 6000) and chosen; with `refused`, the server's gold lowered to
// 100 behind the device's back first.
void elementalRoad(EquipmentTrade& t, bool refused) {
    // The gold is raised on the server first and then read into the device. Without the second
    // step the device would still hold 3000, too little for an orb that costs 6000.
    t.setServerGold(6000);
    t.serverAccount();
    ASSERT_EQ(t.gold(), 6000);
    auto tab = t.openStatus();
    t.pressOn(tab->panel()->slot("elemental"));
    auto picker = std::dynamic_pointer_cast<SpecialPicker>(t.manager()->screen("special"));
    ASSERT_TRUE(picker);
    t.pressButton(picker->view()->button("buy_PROP_VAROZ_FIRE"));
    t.pressPopUp("ok");
    t.pressButton(picker->view()->button("choose_PROP_VAROZ_FIRE"));
    EXPECT_EQ(t.gold(), 0);
    // Lowered only after the device has accepted the purchase with its own 6000, so the refusal
    // has to come from the server and not from the shop's gold check.
    if (refused) t.setServerGold(100);
    t.pressTab("home", "status");
    ASSERT_TRUE(t.awaitReplies("trade", 1));
    EXPECT_EQ(t.sent("trade", 0, "data"),
              json::array({{{"action", "buy"}, {"code", "PROP_VAROZ_FIRE"}},
                           {{"action", "equip"}, {"code", "PROP_VAROZ_FIRE"}, {"slot", "elemental"}}}));
    if (refused) {
        EXPECT_EQ(t.logOf("trade")[0]["code"], 300);
        // The first userInfo is the one made by serverAccount above. The second is sent after the
        // 300, and its answer undoes the purchase, the choice and the gold on the device.
        ASSERT_TRUE(t.awaitReplies("userInfo", 2));
        EXPECT_EQ(t.logOf("userInfo").size(), 2u);
        EXPECT_FALSE(TempPreference.get("shop", "PROP_VAROZ_FIRE"));
        EXPECT_EQ(TempPreference.get("equip", "elemental"), "NONE");
        EXPECT_EQ(t.gold(), 100);
    } else {
        EXPECT_EQ(t.logOf("trade")[0]["code"], 200);
        EXPECT_TRUE(TempPreference.get("shop", "PROP_VAROZ_FIRE"));
        EXPECT_EQ(TempPreference.get("equip", "elemental"), "PROP_VAROZ_FIRE");
        EXPECT_EQ(t.gold(), 0);
    }
    // Holds for both outcomes: a 300 drops the entries just as a 200 does, unlike the 400 in the
    // test below, which keeps them.
    EXPECT_TRUE(t.manager()->checkData().empty());
}

TEST_F(EquipmentTrade, AnElementalBoughtAndChosen) { elementalRoad(*this, false); }

TEST_F(EquipmentTrade, AnElementalRefusedBringsBackTheServersState) { elementalRoad(*this, true); }

// The fault makes the first trade answer 400. The entry stays with the manager, the next tab press
// sends the same data again, and the level ends at 2, so the repeat counted once.
TEST_F(EquipmentTrade, ARefusalOf400KeepsTheEntriesForTheNextPress) {
    auto tab = openStatus();
    pressButton(tab->panel()->levelUpButton());
    pressPopUp("ok");
    fault("trade", "code", 1, 400);
    pressTab("home", "status");
    ASSERT_TRUE(awaitReplies("trade", 1));
    EXPECT_EQ(manager()->checkData().size(), 1u);
    harness.advance(1000);
    pressTab("status", "home");
    ASSERT_TRUE(awaitReplies("trade", 2));
    EXPECT_EQ(sent("trade", 1, "data"), sent("trade", 0, "data"));
    EXPECT_EQ(logOf("trade")[1]["code"], 200);
    EXPECT_EQ(TempPreference.get("shop", "PROP_VAROZ_LV", 0.0), 2);
}

// Box 1 costs 1000, so 3000 becomes 2000 once the reply is in. The price, the new weapon and the
// opening screen are all checked after the reply, and the account is then read again to see that
// the server holds the same gold.
TEST_F(EquipmentTrade, ABoxIsChargedByTheServerAndItsWeaponKept) {
    openStatus();
    auto tab = openGamble();
    ASSERT_TRUE(tab);
    const auto before = weapons().size();
    buyBox(tab);
    // Nothing changes on the device before the reply.
    EXPECT_EQ(gold(), 3000);
    ASSERT_TRUE(awaitReplies("chestitem", 1));
    EXPECT_EQ(sent("chestitem", 0, "reward"), "GAMBLE_BOX_1");
    EXPECT_NE(sent("chestitem", 0, "reward_item"), "(absent)");
    EXPECT_EQ(sent("chestitem", 0, "type"), "(absent)");
    EXPECT_EQ(logOf("chestitem")[0]["code"], 200);
    EXPECT_EQ(gold(), 2000);
    EXPECT_EQ(weapons().size(), before + 1);
    EXPECT_EQ(screens.count("boxopen"), 1);
    EXPECT_FALSE(screens.last("boxopen")->params.data.value("boxItem", json()).is_null());
    EXPECT_EQ(serverAccount().value("gold", json()), json(2000));
}

// The first chestitem exchange is dropped and the request is retried until the box opens. One
// charge of 1000 and one more weapon show that the repeat was not treated as a second purchase.
TEST_F(EquipmentTrade, ADroppedBoxReplyIsRetriedAndChargedOnce) {
    openStatus();
    auto tab = openGamble();
    const auto before = weapons().size();
    fault("chestitem", "drop", 1);
    buyBox(tab);
    ASSERT_TRUE(retryUntil([&] { return screens.count("boxopen") > 0; }));
    settle();
    EXPECT_EQ(gold(), 2000);
    EXPECT_EQ(weapons().size(), before + 1);
    EXPECT_EQ(serverAccount().value("gold", json()), json(2000));
}

TEST_F(EquipmentTrade, ARefusedBoxChangesNothingAndTheTabStaysUsable) {
    // The second round starts from what the first one left, so gold, weapons and log length are
    // measured afresh. The good purchase in round 300 leaves 2000 gold and two logged requests;
    // round 400 then waits for the third and fourth.
    for (const int code : {300, 400}) {
        SCOPED_TRACE(code);
        openStatus();
        auto tab = openGamble();
        const auto before = weapons().size();
        const double goldBefore = gold();
        const std::size_t n = logOf("chestitem").size();
        fault("chestitem", "code", 1, code);
        buyBox(tab);
        ASSERT_TRUE(awaitReplies("chestitem", n + 1));
        while (!openAlerts().empty()) alerts().dismiss();
        settle();
        EXPECT_EQ(gold(), goldBefore);
        EXPECT_EQ(weapons().size(), before);
        EXPECT_EQ(screens.count("boxopen"), 0);
        // The indicator swallows taps, so it has to be gone before the second purchase can be
        // pressed.
        EXPECT_FALSE(indicator());
        buyBox(tab);
        ASSERT_TRUE(awaitReplies("chestitem", n + 2));
        EXPECT_EQ(logOf("chestitem").back()["code"], 200);
        EXPECT_EQ(weapons().size(), before + 1);
        // Clears the box opening recorded by the good purchase; otherwise the next round would not
        // find a count of 0 after its refusal.
        screens.clear();
        harness.advance(1000);
    }
}

TEST_F(EquipmentTrade, ABoxWaitsForTheTradeOut) {
    auto status = openStatus();
    pressButton(status->panel()->levelUpButton());
    pressPopUp("ok");
    // Holds back the trade's reply, so that opening the gamble tab leaves the trade in flight
    // while the box is asked for.
    fault("trade", "delay", 1, 200, 600);
    openGamble();
    ASSERT_TRUE(manager()->tradeInFlight());
    // The indicator swallows the player's taps meanwhile: the box comes as the tab reports it.
    report("gamble", "boxopen", {{"price", 1000}, {"boxCode", "GAMBLE_BOX_1"}});
    EXPECT_TRUE(indicator());
    settle(5);
    EXPECT_TRUE(logOf("chestitem").empty()) << "the box went while the trade was out";
    ASSERT_TRUE(awaitReplies("trade", 1));
    ASSERT_TRUE(awaitReplies("chestitem", 1));
    const auto log = server->log();
    // Each index ends at the last logged request of its kind. If neither were found both would
    // stay 0, and the strict comparison below would still fail.
    std::size_t tradeAt = 0, chestAt = 0;
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i].value("call", "") == "trade") tradeAt = i;
        if (log[i].value("call", "") == "chestitem") chestAt = i;
    }
    EXPECT_LT(tradeAt, chestAt);
    EXPECT_EQ(logOf("chestitem")[0]["code"], 200);
    EXPECT_EQ(TempPreference.get("shop", "PROP_VAROZ_LV", 0.0), 2);
    EXPECT_EQ(gold(), 3000 - 200 - 1000);
    EXPECT_EQ(screens.count("boxopen"), 1);
    EXPECT_FALSE(indicator());
}

TEST_F(EquipmentTrade, TheArcherChosenWithAWeaponEquipped) {
    openStatus();
    auto tab = openGamble();
    buyBox(tab);
    ASSERT_TRUE(awaitReplies("chestitem", 1));
    // The won weapon equipped, as the weapon card leaves it.
    json map = json::parse(*SharedPreference.get("weapon_inventory"));
    ASSERT_FALSE(map.empty());
    const std::string key = map.begin().key();
    // An equipped weapon is recorded in two places, the status inside the stored map and a copy of
    // the record under equip/weapon. Both are set here so that the device is in a consistent
    // state.
    map[key]["status"] = "equip";
    SharedPreference.set("weapon_inventory", map.dump());
    TempPreference.set("equip", "weapon", map[key].dump());
    pressTab("status", "gamble");
    auto status = std::dynamic_pointer_cast<StatusTab>(manager()->tap().at("status"));
    // The stores were changed directly, so the tab is told to read them again before the class
    // slot is pressed.
    status->refresh();
    pressOn(status->panel()->slot("class"));
    auto picker = std::dynamic_pointer_cast<ClassPicker>(manager()->screen("characterclass"));
    ASSERT_TRUE(picker);
    pressOn(picker->card("PROP_VAROZ_CLASS_ARCHER"));
    const std::size_t n = logOf("trade").size();
    pressTab("home", "status");
    ASSERT_TRUE(awaitReplies("trade", n + 1));
    // The data names only the class. That the weapon was taken off shows in the weapon map sent
    // alongside, where its status has gone from equip back to inven.
    EXPECT_EQ(sent("trade", n, "data"),
              json::array({{{"action", "equip"}, {"code", "PROP_VAROZ_CLASS_ARCHER"}, {"slot", "class_type"}}}));
    const json sentMap = sent("trade", n, "weapon_inventory");
    ASSERT_TRUE(sentMap.is_object()) << sentMap.dump();
    EXPECT_EQ(sentMap[key]["status"], "inven");
    EXPECT_EQ(logOf("trade").back()["code"], 200);
    EXPECT_EQ(TempPreference.get("equip", "class"), "PROP_VAROZ_CLASS_ARCHER");
    // The server's record: nothing equipped.
    EXPECT_EQ(foundation::DataManager::getWeapon(), json::object());
}

// A new player's road from the lobby's menu bar, as `scripts/run` offers it after a guest
// sign-in: the status tab, a level, the archer, the orb shop, a box, and the trade.
TEST_F(EquipmentTrade, ANewPlayersRoadFromTheMenuBar) {
    screens.clear();
    equipment::registerScreens();  // the real weapon inventory in the status tab's right half
    report("login", "done");  // the sign-in's report: the menu bar opens on the home tab
    ASSERT_TRUE(manager()->screen("mainscene"));
    // Taps the centre of a numbered tab on the real menu bar, so this test goes through the touch
    // handling that pressTab skips.
    auto pressMenu = [&](int number) {
        const auto b = lobby::menubar::tabBounds(number);
        harness.press((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2, 40);
        harness.advance(100);
    };
    pressMenu(2);
    auto tab = std::dynamic_pointer_cast<StatusTab>(manager()->tap().at("status"));
    ASSERT_TRUE(tab && tab->viewGroup()->isVisible);
    auto text = [&](const char* name) { return tab->panel()->view()->as<platform::Text>(name)->text(); };
    EXPECT_EQ(text("txtName"), "Guest");
    EXPECT_EQ(text("txtLevel"), "Lv.1");
    EXPECT_EQ(text("textCharLevelUp"), "200");
    EXPECT_NE(text("txtDamage").find(foundation::lc("app_damage")), std::string::npos);
    ASSERT_TRUE(tab->panel()->figure());
    EXPECT_NE(tab->panel()->figureWeapon().find("rifle"), std::string::npos);

    pressButton(tab->panel()->levelUpButton());
    ASSERT_TRUE(popUpOpen("default2"));
    pressPopUp("ok");
    EXPECT_EQ(text("txtLevel"), "Lv.2");
    EXPECT_EQ(gold(), 2800);

    pressOn(tab->panel()->slot("class"));
    auto classes = std::dynamic_pointer_cast<ClassPicker>(manager()->screen("characterclass"));
    ASSERT_TRUE(classes);
    pressOn(classes->card("PROP_VAROZ_CLASS_ARCHER"));
    // The class picker closes itself on a choice, while the orb picker below stays open until its
    // close button is pressed.
    EXPECT_TRUE(classes->isRemoved());
    EXPECT_NE(tab->panel()->figureWeapon().find("crossbow"), std::string::npos);

    pressOn(tab->panel()->slot("elemental"));
    auto orbs = std::dynamic_pointer_cast<SpecialPicker>(manager()->screen("special"));
    ASSERT_TRUE(orbs);
    pressButton(orbs->view()->button("buy_PROP_VAROZ_FIRE"));
    pressPopUp("ok");
    // The device holds 2800 after the level-up and fire costs 6000, so the shop answers with the
    // no-gold pop-up and the balance stays as it was.
    EXPECT_TRUE(popUpOpen("nogold"));
    pressPopUp("ok");
    pressButton(orbs->view()->button("btnClose"));
    EXPECT_TRUE(orbs->isRemoved());

    const auto before = weapons().size();
    pressMenu(3);  // the gamble tab: the trade goes first
    ASSERT_TRUE(awaitReplies("trade", 1));
    auto gamble = std::dynamic_pointer_cast<GambleTab>(manager()->tap().at("gamble"));
    ASSERT_TRUE(gamble);
    buyBox(gamble);
    ASSERT_TRUE(awaitReplies("chestitem", 1));
    EXPECT_EQ(screens.count("boxopen"), 1);
    EXPECT_EQ(weapons().size(), before + 1);
    // 3000 less 200 for the level and 1000 for the box.
    EXPECT_EQ(gold(), 1800);

    // What a restart would read: the server's own record.
    const json account = serverAccount();
    // Read after the account has been taken in again, so the level, class and weapons here have
    // survived a round trip through the server.
    EXPECT_EQ(TempPreference.get("shop", "PROP_VAROZ_LV", 0.0), 2);
    EXPECT_EQ(TempPreference.get("equip", "class"), "PROP_VAROZ_CLASS_ARCHER");
    EXPECT_EQ(weapons().size(), before + 1);
    EXPECT_EQ(account.value("gold", json()), json(1800));

    // Back on the status tab, its right half counts the box's weapon among the ten places.
    pressMenu(2);
    auto again = std::dynamic_pointer_cast<StatusTab>(manager()->tap().at("status"));
    ASSERT_TRUE(again);
    auto board = std::dynamic_pointer_cast<equipment::InventoryBoard>(again->board());
    ASSERT_TRUE(board);
    EXPECT_EQ(board->countText(), std::to_string(before + 1) + "/10");
}

}  // namespace
}  // namespace equiptest
