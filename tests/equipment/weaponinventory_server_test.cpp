// The weapon inventory's changes on their way to the local game server: weapons bought with
// real gamble boxes, the real scene manager as the screens' delegate and its trade sync run by
// menu-bar presses (the status tab is a double here), and what the device keeps when replies
// cross the player's changes.
#include <curl/curl.h>

#include "inventoryfixture.h"

namespace equipmenttest {
namespace {

using foundation::PopUp;
using lobbytest::RecordingScreen;
namespace network = foundation::network;

// Equipping, throwing out and buying a place change the device first and wait there. Leaving the
// status tab or closing the overlay sends them as a trade, so the tests compare three things: the
// device's store, the fields in the server's log and the account the server returns.
class WeaponInventoryTrade : public InventoryTest {
  public:
    std::shared_ptr<equipment::InventoryBoard> board;
    // Raised before each use, so the first box rolls with 101. It is not reset between calls of
    // buyWeapons, so weapons bought later in a test get new rolls too.
    int rolls = 100;

    void SetUp() override {
        InventoryTest::SetUp();
        useServer();
        screens.add({"intro", "login", "home", "status", "gamble", "message", "achievement", "option",
                     "start", "loading", "boxopen", "rankup", "special", "invite"});
        // This double answers its own opening by going to the home tab, which completes the way in
        // without a press from the test.
        screens.add("mainscene", [](RecordingScreen& bar) {
            foundation::sceneGlobals().BACK_KEY = true;
            bar.report("mainscene", "home");
        });
        alerts().setScript({{"", "", "OK"}});
        lobby::scenemanager::create();
        // The start is walked by hand, each double reporting the next screen. settle() then lets
        // the main scene open, because pressTab below speaks through its double.
        screens.last("intro")->report("intro", "login");
        lobby::login::setTriggered(true);
        screens.last("login")->report("login", "stauts");
        settle(3);
        // The status tab: a double whose right half is the real board.
        pressTab("status", "home");
        auto status = tab("status");
        ASSERT_TRUE(status);
        board = equipment::inventory::placeInStatusTab(*status->group, foundation::Delegate(manager()));
    }
    void TearDown() override {
        // The board goes while the group it hangs in still exists. The check covers a SetUp that
        // stopped at its assertion before placing one.
        if (board) board->remove();
        InventoryTest::TearDown();
    }

    // Null for a tab that has not been opened, and also for one that is not a recording double.
    std::shared_ptr<RecordingScreen> tab(const std::string& name) {
        auto it = manager()->tap().find(name);
        return it == manager()->tap().end() ? nullptr : std::dynamic_pointer_cast<RecordingScreen>(it->second);
    }
    // Reports what the menu bar would: the tab pressed, with the tab being left in "before".
    void pressTab(const std::string& name, const std::string& before) {
        screens.last("mainscene")->report("mainscene", name, nullptr, [&](auto& e) { e.set("before", before); });
    }
    // A tab press that sends the trade, and its reply taken in.
    void syncByTab() {
        // Replies are counted over the whole test, so the number before the press is needed to
        // wait for the new one. The second press goes back to status, so the next sync again
        // starts by leaving that tab.
        const auto n = logOf("trade").size();
        pressTab("home", "status");
        ASSERT_TRUE(awaitReplies("trade", n + 1));
        pressTab("status", "home");
    }
    // One field of the n-th trade, counted from 0. Fields that travel as text are parsed, so
    // callers compare JSON with JSON. The strings in brackets make a failed comparison say whether
    // the trade or just the field was absent.
    json sent(std::size_t n, const char* field) {
        auto log = logOf("trade");
        if (log.size() <= n) return "(not sent)";
        const json& f = log[n]["fields"];
        if (!f.contains(field)) return "(absent)";
        if (!f[field].is_string()) return f[field];
        return json::parse(f[field].get<std::string>(), nullptr, false);
    }
    // The account's id is read from the requests logged so far, so it is there only after the
    // login; before that the result is 0.
    std::int64_t fid() {
        for (const auto& e : server->log())
            if (e.contains("fid") && e["fid"].is_number_integer()) return e["fid"].get<std::int64_t>();
        return 0;
    }
    // The test control that gives the account gold, level and places.
    void setAccount(json fields) {
        fields["fid"] = fid();
        const std::string url = "http://127.0.0.1:" + std::to_string(server->port()) + "/_test/account";
        const std::string body = fields.dump();
        std::string reply;
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        // libcurl keeps the pointer and does not copy the body, so the string must live until the
        // transfer has ended.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        // The plus turns the lambda into a plain function pointer, which the variadic
        // curl_easy_setopt needs. Returning the full byte count tells libcurl that the data was
        // taken; a smaller number would abort the transfer.
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* p, size_t s, size_t n, void* out) {
            static_cast<std::string*>(out)->append(p, s * n);
            return s * n;
        });
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
        ASSERT_EQ(curl_easy_perform(curl), CURLE_OK);
        curl_easy_cleanup(curl);
        ASSERT_EQ(json::parse(reply, nullptr, false).value("code", 0), 200) << reply;
    }
    // The account as the server holds it now.
    json account() {
        int code = 0;
        json record;
        network::userInfo(foundation::Delegate([&](foundation::NotifyEvent& e) {
            // A reply without a code becomes -1, so the wait for a value other than 0 ends in that
            // case too.
            code = e.code.value_or(-1);
            record = e.data;
        }));
        EXPECT_TRUE(pump([&] { return code != 0; }));
        settle(3);
        return record;
    }
    static json serverMap(const json& record) {
        // The items are JSON text inside the JSON record and need a second parse. An account
        // without weapons gives an empty map.
        auto items = json::parse(record["user_items"]["datajson"].get<std::string>(), nullptr, false);
        return items.value("weapon_inventory", json::object());
    }
    // Weapons bought with real gamble boxes, each reply taken in.
    void buyWeapons(int n) {
        // The gold grows with the number of boxes: three boxes get 1000 * 3 + 5000 = 8000. This
        // overwrites the balance the account had.
        setAccount({{"gold", 1000.0 * n + 5000}});
        // A different roll per box, so that the boxes hold different weapons.
        network::setRewardWeaponGenerator([this](int level) -> std::optional<json> {
            if (level < 1 || level > 5) return std::nullopt;
            return server_test::roll_weapon(serverCatalogue, level, ++rolls);
        });
        for (int i = 0; i < n; ++i) {
            // The server replays a byte-identical request; the device's second is in each.
            harness.advance(1000);
            // The callback writes to this local by reference, so the loop waits for the reply
            // before going on to the next box.
            int code = 0;
            network::chestitem(foundation::Delegate([&](foundation::NotifyEvent& e) { code = e.code.value_or(-1); }),
                               "GAMBLE_BOX_1");
            ASSERT_TRUE(pump([&] { return code != 0; }));
            ASSERT_EQ(code, 200);
            settle(3);
        }
        // The status tab is a double that does not refresh the board, so the new weapons would not
        // show without this.
        board->refresh();
    }
    // Null when the tap opened no card. Rows count from 1.
    std::shared_ptr<equipment::WeaponCard> openRow(equipment::InventoryBoard& b, int index) {
        tapRow(b, index);
        return std::dynamic_pointer_cast<equipment::WeaponCard>(manager()->weaponPopup());
    }
    // Equips row `index` through its card (answering a class change with OK).
    void equipRow(int index) {
        auto card = openRow(*board, index);
        ASSERT_TRUE(card);
        clickButton(card->view(), "btnEquip");
        if (PopUp().isOpen()) pressPopUp("ok");
        ASSERT_TRUE(card->isRemoved());
        board->refresh();
    }
    // Confirms the dialog that follows the button. The weapon is now marked "trash" on the device
    // and stays stored until a trade is answered.
    void throwOutRow(equipment::InventoryBoard& b, int index) {
        auto card = openRow(b, index);
        ASSERT_TRUE(card);
        clickButton(card->view(), "btnThrowOut");
        pressPopUp("ok");
        ASSERT_TRUE(card->isRemoved());
    }
    // A rifle row (the gunner's weapon), so that equipping asks no class change.
    int rowOfType(const std::string& type2) {
        const json list = storedList();
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].value("type2", "") == type2) return static_cast<int>(i) + 1;
        return 0;
    }
};

TEST_F(WeaponInventoryTrade, BuyingAPlaceGoesWithTheNextTrade) {
    setAccount({{"gold", 3000.0}});
    // Brings the 3000 gold to the device, which would otherwise reckon with its old balance.
    account();
    EXPECT_EQ(TempPreference.get("info", "gold", 0.0), 3000);
    board->refresh();
    tapRow(*board, 11);
    pressPopUp("ok");
    // The place costs 1000 and is paid on the device at once, before the server hears of it.
    EXPECT_EQ(TempPreference.get("info", "gold", 0.0), 2000);
    EXPECT_EQ(board->list()->table()->rowCount(), 11) << "the status double does not refresh the board";
    board->refresh();
    EXPECT_EQ(board->countText(), "0/11");
    syncByTab();
    ASSERT_EQ(logOf("trade").size(), 1u);
    // The purchase goes as an action with no price in it. The 2000 gold in the account below shows
    // that the server charged the same amount, once.
    EXPECT_EQ(sent(0, "data"), json::array({{{"action", "buy"}, {"code", "PROP_WEAPON_INVENTORY"}}}));
    const json a = account();
    EXPECT_EQ(a["gold"], 2000);
    EXPECT_EQ(foundation::DataManager::getInventoryCount(), 11);
    EXPECT_EQ(TempPreference.get("info", "gold", 0.0), 2000);
}

TEST_F(WeaponInventoryTrade, EquipAndClassChangeReachTheServer) {
    buyWeapons(3);
    ASSERT_EQ(board->countText(), "3/10");
    // Make sure one weapon of another class is there.
    const int rifle = rowOfType("rifle");
    const int other = rowOfType("crossbow") ? rowOfType("crossbow") : rowOfType("staff");
    if (rifle) {
        // The code is noted before equipping, because afterwards the weapon is found in row 1 and
        // no longer under its old number.
        const std::string code = storedList()[rifle - 1]["code"];
        // More than a second passes, so the equip date, kept in whole seconds, is later than the
        // one before.
        harness.advance(1500);
        equipRow(rifle);
        EXPECT_EQ(*board->list()->resolvedCode(1), code);
        EXPECT_EQ(board->list()->markedRow(), board->list()->rowGroup(1));
        syncByTab();
        const json map = sent(logOf("trade").size() - 1, "weapon_inventory");
        EXPECT_EQ(map[code]["status"], "equip");
        EXPECT_EQ(map[code]["equip_date"], std::floor(harness.rt().wallSeconds()));
        EXPECT_EQ(serverMap(account())[code]["status"], "equip");
        EXPECT_EQ(stored()[code]["status"], "equip");
    }
    if (other) {
        const json record = storedList()[other - 1];
        const std::string code = record["code"];
        // The class follows the weapon: a crossbow makes an archer, a staff a mage.
        const std::string cls = record["type2"] == "crossbow" ? "PROP_VAROZ_CLASS_ARCHER" : "PROP_VAROZ_CLASS_MAGE";
        harness.advance(1500);
        equipRow(other);
        EXPECT_EQ(*TempPreference.get("equip", "class"), cls);
        syncByTab();
        // The class change travels as an action in "data", apart from the weapon's status in the
        // weapon_inventory field.
        EXPECT_EQ(sent(logOf("trade").size() - 1, "data"),
                  json::array({{{"action", "equip"}, {"slot", "class_type"}, {"code", cls}}}));
        const json a = account();
        EXPECT_EQ(serverMap(a)[code]["status"], "equip");
        EXPECT_EQ(*TempPreference.get("equip", "class"), cls);
    }
    EXPECT_TRUE(rifle || other);
}

TEST_F(WeaponInventoryTrade, TheOverlayMakesRoom) {
    buyWeapons(10);
    ASSERT_EQ(board->countText(), "10/10");
    // An optional keeps an answer of false apart from a callback that has not run.
    std::optional<bool> room;
    manager()->checkInven([&](bool ok) { room = ok; });
    pressPopUp("ok");
    EXPECT_EQ(room, false);
    auto overlay = std::dynamic_pointer_cast<equipment::InventoryBoard>(manager()->inventory());
    ASSERT_TRUE(overlay);
    EXPECT_FALSE(manager()->weaponPopup() && manager()->weaponPopup()->viewGroup());
    const std::string code = storedList()[0]["code"];
    throwOutRow(*overlay, 1);
    // A thrown-out weapon is still stored but no longer counted, so ten records show as 9/10. The
    // record itself goes when the trade's reply is in, as checked below.
    EXPECT_EQ(stored()[code]["status"], "trash");
    EXPECT_EQ(overlay->countText(), "9/10");
    // Counted before the close, to show that closing sends exactly one trade.
    const auto before = logOf("trade").size();
    clickButton(overlay->view(), "btnClose");
    ASSERT_TRUE(awaitReplies("trade", before + 1));
    EXPECT_EQ(logOf("trade").size(), before + 1);
    // (The server's log cuts a field this long; the server's state below tells what it got.)
    EXPECT_FALSE(manager()->inventory());
    EXPECT_TRUE(overlay->isRemoved());
    EXPECT_FALSE(stored().contains(code));
    EXPECT_FALSE(serverMap(account()).contains(code));
    // Emptied so that the earlier answer cannot stand in for a callback that never came.
    room.reset();
    manager()->checkInven([&](bool ok) { room = ok; });
    EXPECT_EQ(room, true);
}

TEST_F(WeaponInventoryTrade, TheOverlayCloseRetriesAfterA400) {
    buyWeapons(10);
    manager()->checkInven(nullptr);
    pressPopUp("ok");
    auto overlay = std::dynamic_pointer_cast<equipment::InventoryBoard>(manager()->inventory());
    ASSERT_TRUE(overlay);
    throwOutRow(*overlay, 2);
    // The first trade is answered with 400. The overlay must then stay open and the change stay
    // pending, or the second close would have nothing to send.
    fault("trade", "code", 1, 400);
    clickButton(overlay->view(), "btnClose");
    ASSERT_TRUE(awaitReplies("trade", 1));
    while (!openAlerts().empty()) alerts().dismiss();
    EXPECT_EQ(manager()->inventory(), overlay);
    EXPECT_TRUE(manager()->isChange());
    clickButton(overlay->view(), "btnClose");
    ASSERT_TRUE(awaitReplies("trade", 2));
    EXPECT_FALSE(manager()->inventory());
    // Ten weapons less the one thrown out: the retry removed it and no other.
    EXPECT_EQ(serverMap(account()).size(), 9u);
}

TEST_F(WeaponInventoryTrade, AStaleCatalogueNeverDiscards) {
    buyWeapons(2);
    // The device's catalogue lacks the first weapon's definition.
    const json first = storedList()[0];
    auto catalogue = play::testing::serverCatalogue();
    // The definition is taken from the device's copy alone, so the server still knows the weapon.
    catalogue.items.erase(first["itemCode"].get<std::string>());
    foundation::gamedata::install(catalogue);
    // Repeated refreshes and some idle time give the board every chance to discard the row by
    // itself; neither log may show a request.
    for (int i = 0; i < 3; ++i) board->refresh();
    settle(20);
    EXPECT_TRUE(logOf("itemthrow").empty());
    EXPECT_TRUE(logOf("trash").empty());
    int unknown = 0;
    for (int i = 1; i <= 2; ++i) unknown += board->list()->isUnknownRow(i);
    // At least one and not exactly one, since both boxes may have held the same item.
    EXPECT_GE(unknown, 1);
    const int row = board->list()->isUnknownRow(1) ? 1 : 2;
    const std::string code = storedList()[row - 1]["code"];
    // The player can still throw the unknown weapon out, and that goes the usual way with the next
    // trade.
    throwOutRow(*board, row);
    syncByTab();
    EXPECT_EQ(sent(logOf("trade").size() - 1, "weapon_inventory")[code]["status"], "trash");
    EXPECT_FALSE(serverMap(account()).contains(code));
}

TEST_F(WeaponInventoryTrade, ARefusedTradeDropsTheChanges) {
    buyWeapons(2);
    const json before = serverMap(account());
    // Falls back to the first weapon when no rifle was rolled; equipRow then answers the class
    // question if one comes.
    const int rifle = rowOfType("rifle") ? rowOfType("rifle") : 1;
    equipRow(rifle);
    fault("trade", "code", 1, 300);
    // account() above has already logged a userInfo request, so the new one is told apart by
    // counting.
    const auto infos = logOf("userInfo").size();
    pressTab("home", "status");
    ASSERT_TRUE(awaitReplies("trade", 1));
    ASSERT_TRUE(awaitReplies("userInfo", infos + 1));
    EXPECT_EQ(logOf("userInfo").size(), infos + 1);
    // After the refusal the device fetches the account again and takes the server's map, so the
    // equip is gone and nothing is left to send.
    EXPECT_EQ(stored(), before);
    EXPECT_FALSE(manager()->isChange());
}

TEST_F(WeaponInventoryTrade, ALogoutDropsTheChanges) {
    buyWeapons(2);
    const json before = serverMap(account());
    throwOutRow(*board, 1);
    // The logout comes while the throw-out is still unsent. The next account record must therefore
    // restore the weapon, and no trade may appear in the log.
    report("option", "logout");
    EXPECT_FALSE(manager()->isChange());
    account();
    EXPECT_EQ(stored(), before);
    EXPECT_TRUE(logOf("trade").empty());
}

TEST_F(WeaponInventoryTrade, ALateReplyKeepsALaterEquip) {
    buyWeapons(3);
    const int a = rowOfType("rifle");
    if (!a) GTEST_SKIP() << "no rifle rolled";
    // The first equip goes; its reply is held back while a second weapon is equipped.
    equipRow(a);
    fault("trade", "delay", 1, 200, 800);
    // Leaving the status tab sends the first equip. Coming back at once puts the second equip in
    // the time when that trade is still unanswered.
    pressTab("home", "status");
    pressTab("status", "home");
    ASSERT_TRUE(manager()->tradeInFlight());
    // Equip another one (the second row is not the one just equipped). The activity
    // indicator holds the touches meanwhile: the card's action runs as its release would.
    harness.advance(1500);
    const json secondRecord = storedList()[1];
    const std::string second = secondRecord["code"];
    // Opens the card by the same report a tapped row makes, since touches are held.
    report("inventory", "weapon", {{"type", json(play::WeaponViewType{})}, {"weaponInfo", secondRecord}});
    auto card = std::dynamic_pointer_cast<equipment::WeaponCard>(manager()->weaponPopup());
    ASSERT_TRUE(card);
    card->onEquip();
    if (PopUp().isOpen()) pressPopUp("ok");
    ASSERT_TRUE(awaitReplies("trade", 1));
    ASSERT_TRUE(pump([&] { return !manager()->tradeInFlight(); }));
    settle(5);
    // The late reply knows nothing of the second equip. Taking it over whole would bring back the
    // first weapon, in the stored map or in the separate equipped record.
    EXPECT_EQ(stored()[second]["status"], "equip");
    EXPECT_EQ(json::parse(*TempPreference.get("equip", "weapon"))["code"], second);
    // The next trade carries it: the tab press made while the first was out sends it.
    ASSERT_TRUE(awaitReplies("trade", 2));
    ASSERT_TRUE(pump([&] { return !manager()->tradeInFlight(); }));
    EXPECT_EQ(sent(logOf("trade").size() - 1, "weapon_inventory")[second]["status"], "equip");
    EXPECT_EQ(serverMap(account())[second]["status"], "equip");
}

TEST_F(WeaponInventoryTrade, RecordsCrossingPendingChanges) {
    buyWeapons(2);
    // A throw-out waiting when an account record arrives stays thrown out.
    const std::string thrown = storedList()[0]["code"];
    throwOutRow(*board, 1);
    // This record still holds the weapon as the server knows it, not thrown out. The pending
    // change has to win over it.
    account();
    EXPECT_EQ(stored()[thrown]["status"], "trash");
    syncByTab();
    EXPECT_FALSE(stored().contains(thrown));
    EXPECT_FALSE(serverMap(account()).contains(thrown));
    // A new weapon arriving while an equip waits: both kept.
    board->refresh();
    // One of the two weapons is gone, so the one left is in row 1.
    const std::string kept = storedList()[0]["code"];
    equipRow(1);
    const auto sizeBefore = stored().size();
    // The reply to this purchase brings a new weapon while the equip is still unsent: the map must
    // grow by one and the equip must stay.
    buyWeapons(1);
    EXPECT_EQ(stored().size(), sizeBefore + 1);
    EXPECT_EQ(stored()[kept]["status"], "equip");
    EXPECT_EQ(json::parse(*TempPreference.get("equip", "weapon"))["code"], kept);
}

TEST_F(WeaponInventoryTrade, ADroppedTradeRetriedAppliesOnce) {
    setAccount({{"gold", 5000.0}});
    account();
    board->refresh();
    tapRow(*board, 11);
    pressPopUp("ok");
    fault("trade", "drop", 1);
    pressTab("home", "status");
    // Keeps retrying until the trade is no longer in flight, so the same purchase may go out more
    // than once.
    ASSERT_TRUE(retryUntil([&] { return !manager()->tradeInFlight(); }));
    settle(5);
    const json a = account();
    // One place for 1000 leaves 4000 gold and 11 places. Applied twice, it would be 3000 and 12.
    EXPECT_EQ(a["gold"], 4000);
    EXPECT_EQ(foundation::DataManager::getInventoryCount(), 11);
}

}  // namespace
}  // namespace equipmenttest
