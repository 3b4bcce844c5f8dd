// Reward weapons: what the device rolls is checked, stored and thrown away on the server.
#include "server/calls.h"
#include "server/server_fixture.h"
#include "server/weapon_roll.h"

namespace server_test {
namespace {

// Each test draws weapons from cat_ with roll_weapon, sends them through chest and reads the reply
// code, the gold left and the stored inventory.
class WeaponsTest : public ServerTest {
  protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test rolls from a
    // catalogue that did not load.
    void SetUp() override {
        ServerTest::SetUp();
        std::string error;
        ASSERT_TRUE(cat_.load(data_dir(), error)) << error;
    }
    // The weapon travels as a string inside the form, not as nested JSON. With no type the field
    // is left out altogether, which makes the chest a paid one; "random" asks for the free one.
    Response chest(const std::string& token, const std::string& box, const json& weapon,
                   const char* type = nullptr) {
        Form f = {{"reward", box}, {"reward_item", weapon.dump()}};
        if (type) f["type"] = type;
        return call("inventory/chest", token, f);
    }
    server::Catalogue cat_;
};

TEST_F(WeaponsTest, RolledWeaponsPassAndAreStoredWithServerFields) {
    std::string token = token_for("rich", "local:rich");
    for (unsigned seed = 1; seed <= 40; ++seed) {
        // Seeds 1 to 4 give levels 2 to 5 and seed 5 gives level 1, so the forty seeds check each
        // of the five levels eight times.
        int level = 1 + seed % 5;
        json w = roll_weapon(cat_, level, seed);
        EXPECT_TRUE(
            server::check_reward_weapon(cat_, "GAMBLE_BOX_" + std::to_string(level), w.dump()))
            << w.dump();
    }
    json w = roll_weapon(cat_, 1, 7);
    // The request claims four fields that are not the client's to set. It still succeeds: code,
    // status and create_date are replaced and totalDamage is dropped.
    w["code"] = "mine";
    w["status"] = "equip";
    w["create_date"] = 1;
    w["totalDamage"] = 99999;
    Response r = chest(token, "GAMBLE_BOX_1", w);
    ASSERT_EQ(r.code(), 200) << r.body;
    // This box costs 1000, so the 3000 the account starts with falls to 2000.
    EXPECT_EQ(r.data()["userinfo"]["gold"], 2000);
    json stored = json::parse(r.data()["reward_item"].get<std::string>());
    EXPECT_NE(stored["code"], "mine");
    EXPECT_EQ(stored["status"], "inven");
    EXPECT_EQ(stored["equip_date"], 0);
    // The request sent 1. A present-day Unix time is above this bound in seconds as well as in
    // milliseconds, so the server must have put in its own.
    EXPECT_GT(stored["create_date"].get<int64_t>(), 1000000000);
    EXPECT_FALSE(stored.contains("totalDamage"));
    EXPECT_EQ(stored["itemCode"], w["itemCode"]);
    EXPECT_EQ(stored["socket"], w["socket"]);
    json inventory = items_of(r.data()["userinfo"])["weapon_inventory"];
    // The inventory is keyed by the server's new code, and the record there must equal the one in
    // the reply, field for field.
    EXPECT_EQ(inventory[stored["code"].get<std::string>()], stored);

    // The free first chest, once.
    EXPECT_EQ(chest(token, "GAMBLE_BOX_1", roll_weapon(cat_, 1, 8), "random").code(), 200);
    EXPECT_EQ(chest(token, "GAMBLE_BOX_1", roll_weapon(cat_, 1, 9), "random").code(), 400);
    EXPECT_EQ(user(token)["gold"], 2000);
}

TEST_F(WeaponsTest, TamperedWeaponsAreRefusedAndCostNothing) {
    std::string token = token_for("tamper");
    json base;
    // Looks for a level 2 roll with at least two sockets, since one case below copies socket 0
    // over socket 1 and others edit socket 0.
    for (unsigned seed = 1; base.is_null() || base["socket"].size() < 2; ++seed)
        base = roll_weapon(cat_, 2, seed);
    // The edits leave well-formed JSON, so a refusal comes from the content of the weapon and not
    // from parsing. The family case flips type2 to a value it does not have, so it is a real
    // change whatever was rolled.
    struct Case {
        const char* what;
        std::function<void(json&)> change;
    } cases[] = {
        {"unknown itemCode", [](json& w) { w["itemCode"] = "WEAPON_RIFLE_99"; }},
        {"weapon of another box", [](json& w) { w["itemCode"] = "WEAPON_RIFLE_05"; }},
        {"wrong family", [](json& w) { w["type2"] = w["type2"] == "rifle" ? "staff" : "rifle"; }},
        {"damage beyond damage_max", [](json& w) { w["damage_value"] = 0.1001; }},
        {"damage below damage_min", [](json& w) { w["damage_value"] = -0.0501; }},
        {"damage finer than a step", [](json& w) { w["damage_value"] = 0.00005; }},
        {"two sockets of one type", [](json& w) { w["socket"][1] = w["socket"][0]; }},
        {"unique option drawn",
         [](json& w) {
             // The socket is complete, with the same four fields as those in the six-socket case,
             // so a missing field cannot explain the refusal.
             w["socket"][0] = {{"code", "opt_unique_rifle"},
                               {"gap", 0},
                               {"level", 1},
                               {"type", "attack_strong_chance"}};
         }},
        {"type not the model", [](json& w) { w["socket"][0]["type"] = "gold_chance_x"; }},
        {"gap beyond max", [](json& w) { w["socket"][0]["gap"] = 0.1001; }},
        {"level without weight", [](json& w) { w["socket"][0]["level"] = 6; }},
        {"wrong colour",
         [](json& w) {
             w["color"] = {255, 0, 0};
         }},
        {"no colour", [](json& w) { w.erase("color"); }},
        {"six sockets",
         [](json& w) {
             // codes and models are paired by index: opt_critical at 2 goes with
             // attack_strong_chance at 2. Six different options with their own types leave the
             // count as what is wrong.
             const char* codes[] = {"opt_absolute_attack",
                                    "opt_relative_attack",
                                    "opt_critical",
                                    "opt_defense",
                                    "opt_gold",
                                    "opt_barrier"};
             const char* models[] = {"absolute_attack",      "relative_attack",
                                     "attack_strong_chance", "relative_anti_attack",
                                     "gold_chance",          "barrier_chance"};
             w["socket"] = json::array();
             for (int i = 0; i < 6; ++i)
                 w["socket"].push_back(
                     {{"code", codes[i]}, {"gap", 0}, {"level", 1}, {"type", models[i]}});
         }},
        {"not an object",
         [](json& w) {
             w = json::array({1, 2});
         }},
    };
    // The edits are made on a copy, so they do not pile up from case to case.
    for (const auto& c : cases) {
        json w = base;
        c.change(w);
        Response r = chest(token, "GAMBLE_BOX_2", w);
        EXPECT_EQ(r.code(), 400) << c.what;
    }
    EXPECT_EQ(chest(token, "GAMBLE_BOX_2", base).code(), 200);  // the untampered one passes
    // chest() would dump valid JSON, so broken text has to go through call. Gold is 0 by now and a
    // lack of gold answers 300, so the 400 here and for GAMBLE_BOX_9 shows that item and box are
    // checked before the balance.
    EXPECT_EQ(call("inventory/chest", token, {{"reward", "GAMBLE_BOX_2"}, {"reward_item", "{oops"}})
                  .code(),
              400);
    EXPECT_EQ(chest(token, "GAMBLE_BOX_9", base).code(), 400);
    // The one accepted box took the whole balance. Had a refusal before it cost anything, that box
    // could not have been paid for.
    EXPECT_EQ(user(token)["gold"], 0);
    EXPECT_EQ(chest(token, "GAMBLE_BOX_2", roll_weapon(cat_, 2, 99)).code(), 300);  // no gold left
}

TEST_F(WeaponsTest, RoomThrowingAwayAndTrash) {
    std::string token = token_for("hoarder");
    ASSERT_EQ(chest(token, "GAMBLE_BOX_1", roll_weapon(cat_, 1, 1), "random").code(), 200);
    for (unsigned seed = 2; seed <= 4; ++seed)  // 3000 gold buys three boxes of 1000
        ASSERT_EQ(chest(token, "GAMBLE_BOX_1", roll_weapon(cat_, 1, seed)).code(), 200);
    json inventory = items_of(user(token))["weapon_inventory"];
    ASSERT_EQ(inventory.size(), 4u);
    // Objects in nlohmann::json are sorted by key, so this is the lowest code and not the oldest
    // weapon. Which one goes does not matter here.
    std::string first = inventory.begin().key();

    // A trade marking a weapon "trash" removes it; unknown codes are ignored.
    json map = {{first, {{"status", "trash"}}}, {"someone-elses", {{"status", "trash"}}}};
    std::string text = map.dump();
    Form f = {{"data", "[]"}, {"weapon_inventory", text}};
    Response r = call("shop/trade/", token, f);
    ASSERT_EQ(r.code(), 200) << r.body;
    EXPECT_EQ(items_of(r.data()["userinfo"])["weapon_inventory"].size(), 3u);

    std::string second = items_of(r.data()["userinfo"])["weapon_inventory"].begin().key();
    Response thrown = call("inventory/trash", token, {{"itemcode", second}});
    ASSERT_EQ(thrown.code(), 200);
    EXPECT_EQ(items_of(thrown.data()["userinfo"])["weapon_inventory"].size(), 2u);
    // The call before threw this weapon away. Naming it again is an error here, while a trade
    // passes over a code it does not know.
    EXPECT_EQ(call("inventory/trash", token, {{"itemcode", second}, {"x", "1"}}).code(), 400);
}

TEST_F(WeaponsTest, TheEleventhWeaponFindsNoRoom) {
    std::string token = token_for("full", "local:full");
    // Gold for the boxes comes from game ends.
    for (int i = 0; i < 4; ++i) {
        // The eleven boxes bought below need 11000 gold, besides the price of the extra place. The
        // field i gives each start a different form.
        ASSERT_EQ(call("gamestart/", token, {{"i", std::to_string(i)}}).code(), 200);
        Response end = call("gameend/", token,
                            {{"score", "100"},
                             {"gold", "100000"},
                             {"data", R"({"play":{"stage":"STAGE_ZOMBIEHILL_01"}})"}});
        ASSERT_EQ(end.code(), 200) << end.body;
    }
    for (unsigned seed = 1; seed <= 10; ++seed)
        ASSERT_EQ(chest(token, "GAMBLE_BOX_1", roll_weapon(cat_, 1, seed)).code(), 200) << seed;
    Response full = chest(token, "GAMBLE_BOX_1", roll_weapon(cat_, 1, 11));
    EXPECT_EQ(full.code(), 400);
    // A tampered weapon also answers 400, so it is the message that tells a full inventory apart.
    EXPECT_EQ(full.reply["message"], "Your weapon inventory is full.");
    // One more place makes room.
    ASSERT_EQ(call("shop/trade/", token,
                   {{"data", R"([{"action":"buy","code":"PROP_WEAPON_INVENTORY"}])"}})
                  .code(),
              200);
    EXPECT_EQ(chest(token, "GAMBLE_BOX_1", roll_weapon(cat_, 1, 12)).code(), 200);
}

TEST_F(WeaponsTest, OnlyOneFittingWeaponStaysEquipped) {
    std::string token = token_for("equipper", "local:eq");
    ASSERT_EQ(call("gamestart/", token).code(), 200);
    ASSERT_EQ(call("gameend/", token,
                   {{"score", "1"},
                    {"gold", "50000"},
                    {"data", R"({"play":{"stage":"STAGE_ZOMBIEHILL_01"}})"}})
                  .code(),
              200);
    std::vector<std::string> codes;
    for (unsigned seed = 1; codes.size() < 2; ++seed) {
        json w = roll_weapon(cat_, 1, seed);
        // Skipped before the chest is opened, so other weapons cost nothing. Both have to be
        // rifles, because the class change below must make them unfit.
        if (w["type2"] != "rifle") continue;
        Response r = chest(token, "GAMBLE_BOX_1", w);
        ASSERT_EQ(r.code(), 200);
        codes.push_back(json::parse(r.data()["reward_item"].get<std::string>())["code"]);
    }
    // Both weapons ask to be equipped. The later equip_date wins: 200 beats 100, so codes[1] is
    // held and codes[0] goes back to "inven".
    json map = {{codes[0], {{"status", "equip"}, {"equip_date", 100}}},
                {codes[1], {{"status", "equip"}, {"equip_date", 200}}}};
    Response r = call("shop/trade/", token, {{"data", "[]"}, {"weapon_inventory", map.dump()}});
    ASSERT_EQ(r.code(), 200) << r.body;
    json d = items_of(r.data()["userinfo"]);
    EXPECT_EQ(d["equip"]["weapon"]["code"], codes[1]);
    EXPECT_EQ(d["weapon_inventory"][codes[0]]["status"], "inven");
    EXPECT_EQ(d["weapon_inventory"][codes[1]]["equip_date"], 200);

    // A mage cannot hold a rifle: changing class unequips it.
    r = call(
        "shop/trade/", token,
        {{"data", R"([{"action":"equip","code":"PROP_VAROZ_CLASS_MAGE","slot":"class_type"}])"},
         {"weapon_inventory", "nil"}});
    ASSERT_EQ(r.code(), 200);
    // An unequipped slot is an empty object, not null and not a missing key.
    EXPECT_EQ(items_of(r.data()["userinfo"])["equip"]["weapon"], json::object());
    // "[1]" is valid JSON but not a map of weapons and is refused, while the bare word nil above
    // was accepted.
    EXPECT_EQ(call("shop/trade/", token, {{"data", "[]"}, {"weapon_inventory", "[1]"}}).code(),
              400);
}

}  // namespace
}  // namespace server_test
