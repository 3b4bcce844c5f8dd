// Trades: purchases, refusals that change nothing, equipment and the weapon map.
#include "server/server_fixture.h"

namespace server_test {
namespace {

// A trade is a list of entries sent as JSON text in one form field. The tests read three reply
// codes: 200 when done, 300 when a well-formed entry breaks a rule such as price or ownership, and
// 400 when an entry is malformed or names something that cannot be traded.
class TradeTest : public ServerTest {
  protected:
    Response trade(const std::string& token, const json& entries,
                   const std::string* map = nullptr) {
        Form f = {{"data", entries.dump()}};
        // A null map leaves the field out, which is not the same as sending it empty.
        if (map) f["weapon_inventory"] = *map;
        return call("shop/trade/", token, f);
    }
    static json buy(const std::string& code, json slot = nullptr) {
        json e = {{"action", "buy"}, {"code", code}};
        // Upgrades are bought without a slot, so a null slot adds no key at all.
        if (!slot.is_null()) e["slot"] = slot;
        return e;
    }
};

TEST_F(TradeTest, ARefusedEntryUndoesTheWholeTrade) {
    std::string token = token_for("levels");
    json before = user(token);
    json levels = json::array();
    // The first steps are affordable, four of them costing 2000 of the 3000 gold, so the refusal
    // comes partway. Gold, level and slots must then all return to their old values.
    for (int i = 0; i < 20; ++i) levels.push_back(buy("PROP_VAROZ_LV"));
    Response r = trade(token, levels);
    EXPECT_EQ(r.code(), 300);
    EXPECT_FALSE(r.reply["message"].get<std::string>().empty());
    json after = user(token);
    EXPECT_EQ(after["gold"], 3000);
    EXPECT_EQ(items_of(after)["items"]["PROP_VAROZ_LV"], 1);
    EXPECT_EQ(items_of(after)["slot_items"], items_of(before)["slot_items"]);

    // Levels 1 to 5 cost 200 + 400 + 600 + 800 = 2000 for four steps.
    r = trade(token, json::array({buy("PROP_VAROZ_LV"), buy("PROP_VAROZ_LV"), buy("PROP_VAROZ_LV"),
                                  buy("PROP_VAROZ_LV")}));
    ASSERT_EQ(r.code(), 200) << r.body;
    EXPECT_EQ(r.data()["userinfo"]["gold"], 1000);
    EXPECT_EQ(items_of(r.data()["userinfo"])["items"]["PROP_VAROZ_LV"], 5);
}

TEST_F(TradeTest, ItemSlotsBuyAndSell) {
    std::string token = token_for("slots");
    // Slot 2 is not open on a new account, so the buy is refused although the gold would suffice.
    EXPECT_EQ(trade(token, json::array({buy("ITEM_SHOP_BLOOD50", 2)})).code(), 300);
    Response r = trade(token, json::array({buy("ITEM_SHOP_BLOOD50", 1)}));
    ASSERT_EQ(r.code(), 200) << r.body;
    // The item costs 300, and selling it brings back 150: 3000 - 300 = 2700, then 2700 + 150 =
    // 2850.
    EXPECT_EQ(r.data()["userinfo"]["gold"], 2700);
    EXPECT_EQ(items_of(r.data()["userinfo"])["slot_items"]["1"], "ITEM_SHOP_BLOOD50");

    EXPECT_EQ(trade(token,
                    json::array({{{"action", "sell"}, {"code", "ITEM_SHOP_BLOOD50"}, {"slot", 2}}}))
                  .code(),
              300);
    // The slot is sent as a string here and as a number in the buy; both forms are accepted.
    r = trade(token,
              json::array({{{"action", "sell"}, {"code", "ITEM_SHOP_BLOOD50"}, {"slot", "1"}}}));
    ASSERT_EQ(r.code(), 200) << r.body;
    EXPECT_EQ(r.data()["userinfo"]["gold"], 2850);
    EXPECT_EQ(items_of(r.data()["userinfo"])["slot_items"]["1"], "");

    // A second slot, then a sale of a 500 item gives a fraction that stays a fraction.
    r = trade(token, json::array({buy("PROP_USER_ITEMSLOT"), buy("PROP_USER_ITEMSLOT")}));
    ASSERT_EQ(r.code(), 300);  // 2850 < 3000
    // Neither of the two buys may go through when their sum is too high.
    EXPECT_EQ(user(token)["gold"], 2850);
}

TEST_F(TradeTest, OrbsAndEquipment) {
    std::string token = token_for("orbs");
    // The cases run in order on one account. The two that succeed are free equips, so gold must
    // still be 3000 at the end.
    struct Case {
        json entry;
        int code;
    } cases[] = {
        {{{"action", "equip"}, {"code", "PROP_VAROZ_CLASS_MAGE"}, {"slot", "class_type"}}, 200},
        {{{"action", "equip"}, {"code", "PROP_VAROZ_FIRE"}, {"slot", "class_type"}}, 300},
        {{{"action", "equip"}, {"code", "PROP_VAROZ_PIERCE"}, {"slot", "ability"}},
         300},                            // not owned
        {buy("PROP_VAROZ_PIERCE"), 300},  // 5000 > 3000
        {{{"action", "equip"}, {"code", ""}, {"slot", "elemental"}}, 200},
        {{{"action", "equip"}, {"code", "PROP_VAROZ_CLASS_MAGE"}, {"slot", "hat"}}, 400},
        {{{"action", "steal"}, {"code", "ITEM_SHOP_BLOOD50"}}, 400},
        {buy("ITEM_SHOP_NOTHING", 1), 400},
        {buy("STAGE_ZOMBIEHILL_02"), 400},
        {{{"action", "buy"}}, 400},
        {"not an entry", 400},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trade(token, json::array({c.entry})).code(), c.code) << c.entry.dump();
    json slots = items_of(user(token))["slot_items"];
    EXPECT_EQ(slots["class_type"], "PROP_VAROZ_CLASS_MAGE");
    // Equipping an empty code clears the slot, which is stored as "NONE", while a sold item slot
    // holds an empty string.
    EXPECT_EQ(slots["elemental"], "NONE");

    // Sent through call(), since trade() can produce valid JSON alone. These are cut-off text, an
    // object, a bare number and deeply nested brackets.
    for (const char* bad : {"{", "{\"a\":1}", "12",
                            "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]"
                            "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"})
        EXPECT_EQ(call("shop/trade/", token, {{"data", bad}}).code(), 400) << bad;
    EXPECT_EQ(user(token)["gold"], 3000);
}

TEST_F(TradeTest, TheSameBodyTwiceChargesOnce) {
    std::string token = token_for("replay");
    // Encoded once, so both requests are byte for byte the same and the second counts as a replay.
    std::string body = encode(
        common({{"app_token", token}, {"data", json::array({buy("PROP_VAROZ_LV")}).dump()}}));
    Response first = request("POST", "/api/shop/trade/", body);
    Response second = request("POST", "/api/shop/trade/", body);
    ASSERT_EQ(first.code(), 200) << first.body;
    EXPECT_EQ(first.body, second.body);
    EXPECT_EQ(user(token)["gold"], 2800);
    auto log = server_->log();
    ASSERT_GE(log.size(), 2u);
    // user() added the last record, so the second trade is the one before it.
    EXPECT_TRUE(log[log.size() - 2]["replay"].get<bool>());

    std::string start = encode(common({{"app_token", token}}));
    EXPECT_EQ(request("POST", "/api/gamestart/", start).body,
              request("POST", "/api/gamestart/", start).body);
    // The two identical starts must take the heart cost once.
    EXPECT_EQ(user(token)["heart"], 4);
}

}  // namespace
}  // namespace server_test
