// A game from gamestart to gameend: rewards, unlocked stages, rankings and the limits.
#include "server/calls.h"
#include "server/server_fixture.h"
#include "server/weapon_roll.h"

namespace server_test {
namespace {

// Plays games against the running server and checks what gameend credits: gold, score, the next
// stage, the reward box and the rankings. A gameend needs a game opened by gamestart; an accepted
// one closes it, while a refused one leaves it open for another try. The report helper builds the
// JSON sent in the data field, and the catalogue loaded in SetUp lets a test roll a weapon from
// the server's data directory.
class GameTest : public ServerTest {
  protected:
    void SetUp() override {
        ServerTest::SetUp();
        std::string error;
        // A failed load is fatal in SetUp, so gtest skips the test body and no weapon is rolled
        // from an empty catalogue.
        ASSERT_TRUE(cat_.load(data_dir(), error)) << error;
    }
    // Just the stage and the used items vary. The gold and score inside are not what gets
    // credited: gameend takes those from the form fields, as the test with 33 gold shows against
    // the 150 written here.
    static std::string report(const std::string& stage, const json& items = json::array()) {
        return json{{"play",
                     {{"totalscore", "1200"},
                      {"score", "1000"},
                      {"acquiregold", "150"},
                      {"playtime", 61},
                      {"stage", stage},
                      {"maxcombo", "12"},
                      {"lastwave", "20"}}},
                    {"items", items},
                    {"monsters", {{"kill", {{"zombiestandard", 10}}}}}}
            .dump();
    }
    server::Catalogue cat_;
};

TEST_F(GameTest, AStageClearWithAKeptWeapon) {
    std::string token = token_for("player", "local:player");
    ASSERT_EQ(call("gamestart/", token).code(), 200);
    // The expected itemCode is read back from this weapon, so the check does not depend on which
    // one was rolled.
    json weapon = roll_weapon(cat_, 2, 5);
    Response r = call("gameend/", token,
                      {{"score", "1200"},
                       {"gold", "150"},
                       {"data", report("STAGE_ZOMBIEHILL_01")},
                       {"reward", "GAMBLE_BOX_2"},
                       {"reward_item", weapon.dump()}});
    ASSERT_EQ(r.code(), 200) << r.body;
    const json& d = r.data();
    // 3000 at signup plus the 150 from the form; the kept weapon brings no gold.
    EXPECT_EQ(d["userinfo"]["gold"], 3150);
    EXPECT_EQ(d["userinfo"]["score"], 1200);
    json modes = items_of(d["userinfo"])["game_mode"];
    // Clearing stage 01 opens stage 02, so both are listed.
    EXPECT_EQ(modes, (json{{"STAGE_ZOMBIEHILL_01", 1}, {"STAGE_ZOMBIEHILL_02", 1}}));
    ASSERT_TRUE(d["reward_item"].is_string());
    // The reward comes back as JSON text inside a string and needs a second parse.
    EXPECT_EQ(json::parse(d["reward_item"].get<std::string>())["itemCode"], weapon["itemCode"]);
    ASSERT_TRUE(d["oldrank"].is_array());
    ASSERT_TRUE(d["newrank"].is_array());
    // The player's own row is the one where both ids agree. Without such a row the result is null,
    // and the score checks below fail.
    auto own = [&](const json& list) {
        for (const auto& e : list)
            if (e["friend_fid"] == e["fid"]) return e;
        return json();
    };
    // The old ranking was taken before this score was stored, the new one after it.
    EXPECT_EQ(own(d["oldrank"])["score"], 0);
    EXPECT_EQ(own(d["newrank"])["score"], 1200);
    EXPECT_GT(own(d["oldrank"])["rank"].get<int>(), 19);  // behind every played friend
    for (const char* f : {"fid", "friend_fid", "friend_name", "rank", "score", "img", "played",
                          "next_send_date", "next_invite_date"})
        EXPECT_TRUE(d["newrank"][0].contains(f)) << f;

    // The form differs from the first gameend, so it is handled as a new request and not answered
    // with the kept reply.
    Response again = call("gameend/", token,
                          {{"score", "1"}, {"gold", "1"}, {"data", report("STAGE_ZOMBIEHILL_01")}});
    EXPECT_EQ(again.code(), 400);
    EXPECT_EQ(again.reply["message"], "No game is running.");
}

TEST_F(GameTest, RewardsMustBelongToAnUnlockedStage) {
    std::string token = token_for("cheater");
    struct Case {
        const char* stage;
        const char* box;
        int code;
    } cases[] = {{"STAGE_ZOMBIEHILL_01", "GAMBLE_BOX_5", 400},
                 {"STAGE_ZOMBIEHILL_03", "GAMBLE_BOX_2", 400},
                 {"none", "GAMBLE_BOX_1", 400},
                 {"STAGE_ZOMBIEHILL_01", "ITEM_SHOP_BLOOD50", 400},
                 {"STAGE_ZOMBIEHILL_01", "GAMBLE_BOX_1", 200}};
    for (const auto& c : cases) {
        // Each start costs a heart and a new account has five, so these five cases use them up; a
        // sixth would need more hearts first.
        ASSERT_EQ(call("gamestart/", token, {{"stage", c.stage}, {"box", c.box}}).code(), 200);
        Response r =
            call("gameend/", token,
                 {{"score", "10"}, {"gold", "0"}, {"data", report(c.stage)}, {"reward", c.box}});
        EXPECT_EQ(r.code(), c.code) << c.stage << " " << c.box;
    }
    // The sold box: a quarter of its price.
    EXPECT_EQ(user(token)["gold"], 3000 + 250);
}

TEST_F(GameTest, ScoresGoldAndUsedItems) {
    std::string token = token_for("items");
    ASSERT_EQ(call("shop/trade/", token,
                   {{"data", R"([{"action":"buy","code":"ITEM_SHOP_BARRIER","slot":1}])"}})
                  .code(),
              200);
    struct Case {
        const char* score;
        const char* gold;
        std::string data;
    } bad[] = {
        {"-1", "0", report("x")},        {"1.5", "0", report("x")}, {"0", "100001", report("x")},
        {"100000001", "0", report("x")}, {"NaN", "0", report("x")}, {"1e3", "0", report("x")},
        {"0", "0", "not json"},          {"0", "0", "[1]"},         {"0", "0", R"({"items":5})"}};
    // One start serves the whole list: the refusals below leave the game running for the valid
    // gameend at the end.
    ASSERT_EQ(call("gamestart/", token).code(), 200);
    // Numbers must be plain whole numbers in text, so 1e3 is refused although JSON would accept
    // it. The last rows are no JSON, JSON that is no object, and items that are no list.
    for (const auto& c : bad)
        EXPECT_EQ(call("gameend/", token, {{"score", c.score}, {"gold", c.gold}, {"data", c.data}})
                      .code(),
                  400)
            << c.score << " " << c.gold << " " << c.data;
    json used = json::array({{{"code", "ITEM_SHOP_BARRIER"}, {"action", "use"}, {"slot", 1}}});
    Response r =
        call("gameend/", token,
             {{"score", "777"}, {"gold", "33"}, {"data", report("STAGE_ZOMBIEHILL_01", used)}});
    ASSERT_EQ(r.code(), 200) << r.body;
    // 500 for the barrier and 33 from the form give 2533.
    EXPECT_EQ(r.data()["userinfo"]["gold"], 3000 - 500 + 33);
    // A used item leaves its slot in place with an empty code; the key is not removed.
    EXPECT_EQ(items_of(r.data()["userinfo"])["slot_items"]["1"], "");
    EXPECT_FALSE(r.data().contains("reward_item"));
    EXPECT_EQ(r.data()["newrank"].size(), 1u);  // a guest ranks alone
}

}  // namespace
}  // namespace server_test
