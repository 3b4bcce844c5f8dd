// The older shop's and the older orb picker's purchases against the local game server: the
// host hands them to the manager's pending trades, a tab press sends them, and the device
// takes the server's account back from the reply.
#include <curl/curl.h>

#include "equipment/elemental.h"
#include "equipment/oldershape.h"
#include "equipment/shop.h"
#include "equipment/status.h"
#include "equipfixture.h"

namespace equiptest {
namespace {

using equipment::OlderOrbPicker;
using equipment::OlderScreenHost;
using equipment::OlderShop;

// Fixture for the older shop and orb picker. The screens are opened through the host, their
// purchases wait in the manager, and syncByTab sends them; tests then compare the logged request,
// the device's stores and the server's account.
class OlderScreensTrade : public EquipTest {
  public:
    std::shared_ptr<OlderScreenHost> host = OlderScreenHost::create();

    void SetUp() override {
        EquipTest::SetUp();
        useServer();
        screens.add({"home", "message", "achievement", "option", "start"});
        alerts().setScript({{"", "", "OK"}});
        // Opens the status tab first, because the tab presses in these tests name it as the tab
        // being left.
        report("mainscene", "status");
        ASSERT_TRUE(manager()->tap().count("status"));
    }
    void TearDown() override {
        // The host's screens are closed before the base fixture takes down what they run on.
        host->closeAll();
        EquipTest::TearDown();
    }

    // A tab press that sends what waits, and the reply taken in; then back to the status tab.
    void syncByTab() {
        // The count is taken before the press, so the wait is for this press's own reply.
        // Something must be waiting to be sent: with no entries no trade goes out, and the wait
        // would fail.
        const auto n = logOf("trade").size();
        pressTab("home", "status");
        ASSERT_TRUE(awaitReplies("trade", n + 1));
        // Goes back so that the next call again leaves from the status tab.
        pressTab("status", "home");
    }
    void pressTab(const std::string& name, const std::string& before) {
        foundation::NotifyEvent e;
        e.name = "mainscene";
        e.phase = name;
        e.set("before", before);
        manager()->notify(e);
    }
    // Returns a marker text when the request or its field is missing, so a failed comparison says
    // which it was. A string field is decoded; one already structured is returned as it stands.
    json sentData(std::size_t n) {
        auto log = logOf("trade");
        if (log.size() <= n) return "(not sent)";
        const json& f = log[n]["fields"];
        if (!f.contains("data")) return "(absent)";
        return f["data"].is_string() ? json::parse(f["data"].get<std::string>(), nullptr, false) : f["data"];
    }
    std::int64_t fid() {
        // The account's id is not kept by the fixture, so it is taken from the first logged
        // request that carries a whole number for it. The result is 0 if none does.
        for (const auto& e : server->log())
            if (e.contains("fid") && e["fid"].is_number_integer()) return e["fid"].get<std::int64_t>();
        return 0;
    }
    // The test control that sets the account's gold behind the device's back.
    void setServerGold(double gold) {
        const json fields = {{"fid", fid()}, {"gold", gold}};
        const std::string url = "http://127.0.0.1:" + std::to_string(server->port()) + "/_test/account";
        const std::string body = fields.dump();
        std::string reply;
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        // libcurl keeps only the pointer to the post data and does not copy it, so body has to
        // live until the transfer is done.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        // The plus sign turns the lambda into a plain function pointer, which a variadic call such
        // as curl_easy_setopt needs. Returning fewer bytes than were offered would make libcurl
        // abort the transfer.
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* p, size_t s, size_t n, void* out) {
            static_cast<std::string*>(out)->append(p, s * n);
            return s * n;
        });
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
        ASSERT_EQ(curl_easy_perform(curl), CURLE_OK);
        curl_easy_cleanup(curl);
        // A finished transfer does not mean that the change was made, so the code inside the reply
        // is checked too, with the reply's text shown on failure.
        ASSERT_EQ(json::parse(reply, nullptr, false).value("code", 0), 200) << reply;
    }
    // The account as the server holds it, taken in by the device as a sign-in would.
    json serverItems() {
        // Zero marks that no reply has arrived; a reply without a code becomes -1, so it still
        // ends the wait.
        int code = 0;
        json data;
        foundation::network::userInfo(foundation::Delegate([&](foundation::NotifyEvent& e) {
            code = e.code.value_or(-1);
            data = e.data;
        }));
        EXPECT_TRUE(pump([&] { return code != 0; }));
        settle(3);
        // The items arrive as JSON text inside the JSON reply and need a second parse. The result
        // holds owned goods under "items" and slots, with the chosen orb, under "slot_items"; it
        // is null when the text is missing.
        auto text = data["user_items"]["datajson"];
        return text.is_string() ? json::parse(text.get<std::string>(), nullptr, false) : json();
    }
    double gold() { return TempPreference.get("info", "gold", -1.0); }
    std::string slot(int n) { return TempPreference.get("shop", "slot_" + std::to_string(n), std::string()); }

    std::shared_ptr<OlderShop> openShop() { return std::dynamic_pointer_cast<OlderShop>(host->open("shop")); }
    std::shared_ptr<OlderOrbPicker> openPicker() {
        return std::dynamic_pointer_cast<OlderOrbPicker>(host->open("elemental"));
    }
    // Selects the item and then buys it. The shop stays open, so the callers press back before
    // they send the trade.
    void buyItem(const std::shared_ptr<OlderShop>& shop, const std::string& code) {
        pressButton(shop->btnItem(code));
        pressButton(shop->btn("buy"));
    }
};

// Follows one account through three trades. The potion costs 300, so 3000 becomes 2700. With the
// gold then set to 5000, the slot for 3000 and the barrier for 500 leave 1500, and selling the
// potion returns 150, half its price, for 1650.
TEST_F(OlderScreensTrade, ShopRoadsReachTheServer) {
    ASSERT_EQ(gold(), 3000);
    // A potion into slot 1.
    auto shop = openShop();
    buyItem(shop, "ITEM_SHOP_BLOOD50");
    pressButton(shop->btn("back"));
    EXPECT_TRUE(logOf("trade").empty());
    syncByTab();
    EXPECT_EQ(sentData(0), json::array({{{"action", "buy"}, {"code", "ITEM_SHOP_BLOOD50"}, {"slot", 1}}}));
    EXPECT_EQ(logOf("trade")[0]["code"], 200);
    EXPECT_EQ(slot(1), "ITEM_SHOP_BLOOD50");
    EXPECT_EQ(gold(), 2700);
    auto items = serverItems();
    EXPECT_EQ(items["slot_items"]["1"], "ITEM_SHOP_BLOOD50");

    // The second slot unlocked, then an item into it.
    setServerGold(5000);
    // Called for its side effect: the device takes in the 5000 before the shop is opened again.
    serverItems();
    shop = openShop();
    pressButton(shop->btnSlot("lock"));
    pressButton(shop->btn("unlock"));
    pressPopUp("unlock");
    buyItem(shop, "ITEM_SHOP_BARRIER");
    pressButton(shop->btn("back"));
    syncByTab();
    // The entries keep the order of the presses. The unlock has to come first, because the barrier
    // goes into the slot that it opens.
    EXPECT_EQ(sentData(1), json::array({{{"action", "buy"}, {"code", "PROP_USER_ITEMSLOT"}},
                                        {{"action", "buy"}, {"code", "ITEM_SHOP_BARRIER"}, {"slot", 2}}}));
    EXPECT_EQ(logOf("trade")[1]["code"], 200);
    EXPECT_EQ(TempPreference.get("shop", "PROP_USER_ITEMSLOT", 0.0), 1);
    EXPECT_EQ(slot(2), "ITEM_SHOP_BARRIER");
    EXPECT_EQ(gold(), 5000 - 3000 - 500);
    items = serverItems();
    EXPECT_EQ(items["items"]["PROP_USER_ITEMSLOT"], 1);
    EXPECT_EQ(items["slot_items"]["2"], "ITEM_SHOP_BARRIER");

    // The potion sold back from slot 1.
    shop = openShop();
    // Here "default" finds the slot holding the potion, which makes the sell button available.
    pressButton(shop->btnSlot("default"));
    pressButton(shop->btn("sell"));
    pressButton(shop->btn("back"));
    syncByTab();
    EXPECT_EQ(sentData(2), json::array({{{"action", "sell"}, {"code", "ITEM_SHOP_BLOOD50"}, {"slot", 1}}}));
    EXPECT_EQ(logOf("trade")[2]["code"], 200);
    EXPECT_EQ(gold(), 1500 + 150);
    EXPECT_EQ(slot(1), "");
    EXPECT_EQ(serverItems()["slot_items"]["1"], "");
    EXPECT_TRUE(manager()->checkData().empty());
}

// Fire bought and chosen in the older picker; with `refused` the server's gold is lowered first.
void orbRoad(OlderScreensTrade& t, bool refused) {
    // Raised on the server and then read into the device, so that both sides hold the 6000 that
    // fire costs when the picker opens.
    t.setServerGold(6000);
    t.serverItems();
    ASSERT_EQ(t.gold(), 6000);
    auto picker = t.openPicker();
    t.pressButton(picker->view()->button("buy_PROP_VAROZ_FIRE"));
    t.pressPopUp("ok");
    t.pressButton(picker->view()->button("choose_PROP_VAROZ_FIRE"));
    // After a choice the picker removes itself with a delay, so the clock is moved on by that time
    // before checking.
    t.harness.advance(OlderOrbPicker::kSelfRemoveMs);
    EXPECT_TRUE(picker->isRemoved());
    // Done after the purchase, so the device has already agreed to it and the server alone
    // refuses.
    if (refused) t.setServerGold(100);
    // Reading the account above has already logged a userInfo, so the count is taken here. After a
    // 300 exactly one more is expected, the one that brings back the server's gold and orb.
    const auto infos = t.logOf("userInfo").size();
    t.syncByTab();
    EXPECT_EQ(t.sentData(0), json::array({{{"action", "buy"}, {"code", "PROP_VAROZ_FIRE"}},
                                          {{"action", "equip"}, {"code", "PROP_VAROZ_FIRE"}, {"slot", "elemental"}}}));
    if (refused) {
        EXPECT_EQ(t.logOf("trade")[0]["code"], 300);
        ASSERT_TRUE(t.awaitReplies("userInfo", infos + 1));
        EXPECT_EQ(t.logOf("userInfo").size(), infos + 1);
        EXPECT_FALSE(TempPreference.get("shop", "PROP_VAROZ_FIRE"));
        EXPECT_EQ(TempPreference.get("equip", "elemental"), "NONE");
        EXPECT_EQ(t.gold(), 100);
    } else {
        EXPECT_EQ(t.logOf("trade")[0]["code"], 200);
        EXPECT_TRUE(TempPreference.get("shop", "PROP_VAROZ_FIRE"));
        EXPECT_EQ(TempPreference.get("equip", "elemental"), "PROP_VAROZ_FIRE");
        EXPECT_EQ(t.gold(), 0);
        EXPECT_EQ(t.serverItems()["slot_items"]["elemental"], "PROP_VAROZ_FIRE");
    }
    EXPECT_TRUE(t.manager()->checkData().empty());
}

TEST_F(OlderScreensTrade, OrbBoughtAndChosen) { orbRoad(*this, false); }

TEST_F(OlderScreensTrade, OrbRefusedTakesTheServersAccountBack) { orbRoad(*this, true); }

// NONE is what the account starts with, so choosing it changes nothing and leaves no entry. The
// tab press then has nothing to send, and the settle gives a stray trade time to show up before
// the log is checked.
TEST_F(OlderScreensTrade, TheEquippedOrbChosenAgainSendsNothing) {
    auto picker = openPicker();
    pressButton(picker->view()->button("choose_NONE"));
    EXPECT_TRUE(manager()->checkData().empty());
    pressTab("home", "status");
    settle(30);
    EXPECT_TRUE(logOf("trade").empty());
    EXPECT_EQ(TempPreference.get("equip", "elemental"), "NONE");
}

TEST_F(OlderScreensTrade, ADroppedTradeRetriedIsAppliedOnce) {
    auto shop = openShop();
    buyItem(shop, "ITEM_SHOP_BLOOD50");
    pressButton(shop->btn("back"));
    fault("trade", "drop");
    pressTab("home", "status");
    ASSERT_TRUE(retryUntil([&] {
        auto log = logOf("trade");
        // The log has to show the dropped trade and its repeat, with the last one accepted. The
        // empty request queue shows that the device has also finished with the reply.
        return log.size() >= 2 && log.back().value("code", 0) == 200 && foundation::network::RequestQueue().open() == 0;
    }));
    settle(5);
    // One charge of 300 gives 2700; a trade applied twice would leave less. The figure is checked
    // again below after reading the account, so the server's own sum is covered as well.
    EXPECT_EQ(gold(), 2700);
    EXPECT_EQ(slot(1), "ITEM_SHOP_BLOOD50");
    const auto items = serverItems();
    EXPECT_EQ(items["slot_items"]["1"], "ITEM_SHOP_BLOOD50");
    EXPECT_EQ(gold(), 2700);
    EXPECT_TRUE(manager()->checkData().empty());
}

}  // namespace
}  // namespace equiptest
