// Every site path and API call in the game's encoding, with the kind of each field it reads.
#include <functional>

#include "server/calls.h"
#include "server/server_fixture.h"
#include "server/weapon_roll.h"

namespace server_test {
namespace {

using Check = std::function<void(const json&)>;

// Checks that the key is there and holds a JSON integer; 5.0 fails. The ASSERT returns from this
// helper alone, so the caller goes on to its next field and one run can report several missing
// ones.
void expect_integer(const json& obj, const char* key) {
    // Indexing a const json with a missing key is undefined, so the presence test has to come
    // before the read.
    ASSERT_TRUE(obj.contains(key)) << key << " in " << obj.dump().substr(0, 200);
    EXPECT_TRUE(obj[key].is_number_integer()) << key;
}

void expect_text(const json& obj, const char* key) {
    ASSERT_TRUE(obj.contains(key)) << key;
    EXPECT_TRUE(obj[key].is_string()) << key;
}

// Checks the form of a weapon both in the inventory and as a reward. An empty socket list passes,
// but each socket that is there must have all four fields.
void expect_stored_weapon(const json& w) {
    for (const char* k : {"code", "itemCode", "type1", "type2", "status"}) expect_text(w, k);
    for (const char* k : {"create_date", "equip_date"}) expect_integer(w, k);
    EXPECT_TRUE(w["damage_value"].is_number());
    ASSERT_TRUE(w["socket"].is_array());
    for (const auto& s : w["socket"]) {
        expect_text(s, "code");
        expect_text(s, "type");
        expect_integer(s, "level");
        EXPECT_TRUE(s["gap"].is_number());
    }
    EXPECT_TRUE(w["color"].is_array());
    // Five texts, two dates, damage_value, socket and color make 5 + 2 + 3 = 10, so the size
    // catches an extra field that the checks above would not notice.
    EXPECT_EQ(w.size(), 10u) << w.dump();
}

// Used wherever a full player record comes back, at the top of the data or under userinfo or me.
// It tests kinds and not amounts, and leaves app_token and popup to the sign-up row.
void expect_user_record(const json& r) {
    for (const char* k : {"name", "first_name", "last_name"}) expect_text(r, k);
    EXPECT_TRUE(r["gold"].is_number());
    for (const char* k :
         {"heart", "current_date_time", "next_heart_restore_date", "clear_score_day",
          "next_invite_date", "score", "regdate", "last_game_date", "has_message"})
        expect_integer(r, k);
    ASSERT_TRUE(r["user_items"]["datajson"].is_string());
    json d = json::parse(r["user_items"]["datajson"].get<std::string>());
    EXPECT_TRUE(d["equip"]["weapon"].is_object());
    for (const char* k : {"PROP_VAROZ_LV", "PROP_USER_ITEMSLOT", "PROP_WEAPON_INVENTORY"})
        expect_integer(d["items"], k);
    for (const char* k : {"1", "2", "class_type", "ability", "elemental"})
        expect_text(d["slot_items"], k);
    EXPECT_TRUE(d["game_mode"].is_object());
    ASSERT_TRUE(d["weapon_inventory"].is_object());
    // The inventory is an object keyed by weapon code, and each weapon repeats its key in its own
    // code field. An empty inventory passes, as after a first sign-up.
    for (const auto& [code, w] : d["weapon_inventory"].items()) {
        expect_stored_weapon(w);
        EXPECT_EQ(w["code"], code);
    }
}

// Checks any list of records, messages included. An empty list fails, so the server must have at
// least one entry to return. ints can't be empty: ints[0] is read for each entry and must be above
// zero, so callers put an id first, such as fid, gid or no.
void expect_rank_list(const json& list, const std::vector<const char*>& ints,
                      const std::vector<const char*>& texts) {
    ASSERT_TRUE(list.is_array());
    ASSERT_FALSE(list.empty());
    for (const auto& e : list) {
        for (const char* k : ints) expect_integer(e, k);
        for (const char* k : texts) expect_text(e, k);
        EXPECT_GT(e[ints[0]].get<int64_t>(), 0);
    }
}

class ContractTest : public ServerTest {
  protected:
    // The base fixture is set up first, then a catalogue is loaded for the test's own calls to
    // roll_weapon(). A failed ASSERT in SetUp keeps gtest from running the test body.
    void SetUp() override {
        ServerTest::SetUp();
        std::string error;
        ASSERT_TRUE(cat_.load(data_dir(), error)) << error;
    }
    server::Catalogue cat_;
};

TEST_F(ContractTest, EveryCallAnswersWithTheFieldsTheGameReads) {
    // These three are filled by the check of one row and read when a later one is sent: token by
    // signup, weapon_code by chestitem, message_no by messageList. The order of the rows is
    // therefore part of the test.
    std::string token;
    std::string weapon_code;
    int64_t message_no = 0;
    // totalscore 500 and acquiregold 20 match the score and gold fields that the gameend row sends
    // beside this report. The scores are text here, while playtime and slot are real numbers.
    const std::string report =
        R"({"play":{"totalscore":"500","score":"400","acquiregold":"20","playtime":30,)"
        R"("stage":"STAGE_ZOMBIEHILL_01","maxcombo":"3","lastwave":"5"},)"
        R"("items":[{"action":"use","slot":1}],"monsters":{}})";
    struct Row {
        std::string what, method, path;
        // Built when the row runs and not when the table is made, so a form can use what an
        // earlier check stored. With plain values, itemcode would go out empty and message_no as
        // 0.
        std::function<Form()> form;  // common fields are added for API calls
        int code;
        Check check;
    };
    std::vector<Row> rows = {
        {"version", "GET", "/version",
         [] {
             return Form{{"locale", "US"}};
         },
         200,
         [&](const json& d) {
             EXPECT_EQ(d["request"]["url"], base() + "/");
             EXPECT_EQ(d["build"], "1.2.1");
             expect_text(d["request"], "date");
             expect_text(d["resource"], "date");
             EXPECT_TRUE(d["resource"]["list"].is_array());
             EXPECT_TRUE(d["facebook"]["permission"].is_array());
             expect_text(d["facebook"], "date");
         }},
        {"gamedata", "GET", "/api/gamedata2/", [] { return Form{}; }, 200,
         [&](const json& d) {
             // These loops check the kinds of the entries that are there; an empty list passes
             // here, and DataTest asks for the codes themselves.
             for (const auto& e : d["gamedata"]) {
                 expect_text(e, "code");
                 expect_text(e, "type");
                 EXPECT_TRUE(e["price"].is_number());
             }
             for (const auto& e : d["item_defaults"]) {
                 for (const char* k : {"code", "type1", "type2", "version"}) expect_text(e, k);
                 for (const char* k :
                      {"damage_default", "damage_min", "damage_max", "equip_limit", "level"})
                     expect_integer(e, k);
                 EXPECT_TRUE(e["data"].is_object());
             }
             for (const auto& e : d["item_options"])
                 for (const char* k : {"code", "type", "model"}) expect_text(e, k);
         }},
        {"signup", "POST", "/api/signup/",
         [] {
             return Form{{"device_id", "contract"},      {"device_name", "unknown"},
                         {"device_model", "x"},          {"device_max_texture_size", "4096"},
                         {"device_screen_width", "960"}, {"device_screen_height", "640"},
                         {"environment", "device"},      {"platform_architecture", "x86_64"},
                         {"platform_version", "6"},      {"ostrel_build", "unknown"},
                         {"locale_country", "US"},       {"locale_identifier", "en_US"},
                         {"locale_language", "en"},      {"device_token", "t"},
                         {"network_type", "wifi"},       {"facebook_token", "local:contract"},
                         {"facebook_expiration", "2099"}};
         },
         200,
         [&](const json& d) {
             expect_user_record(d);
             expect_text(d, "app_token");
             token = d["app_token"];
             ASSERT_TRUE(d["popup"]["notice"].is_array());
             for (const auto& n : d["popup"]["notice"]) {
                 expect_text(n, "img_url");
                 // rfind with position 0 can match at the start only, so this asks for the
                 // server's own /picture/ address as a prefix.
                 EXPECT_EQ(n["img_url"].get<std::string>().rfind(base() + "/picture/", 0), 0u);
             }
             EXPECT_EQ(d["popup"]["invite"], 1);
         }},
        {"userInfo", "POST", "/api/userinfo/", [] { return Form{}; }, 200, expect_user_record},
        {"userInfo of a friend", "POST", "/api/userinfo/",
         [] {
             // With a fid the reply is a friend's card, which lacks the gold and other fields that
             // expect_user_record asks for.
             return Form{{"fid", "1000002"}};
         },
         200,
         [](const json& d) {
             expect_text(d, "name");
             expect_integer(d, "max_score");
             EXPECT_TRUE(json::parse(d["user_items"]["datajson"].get<std::string>()).is_object());
         }},
        {"trade", "POST", "/api/shop/trade/",
         [] {
             return Form{{"data", R"([{"action":"buy","code":"ITEM_SHOP_BLOOD50","slot":1}])"},
                         {"weapon_inventory", "nil"}};
         },
         200, [](const json& d) { expect_user_record(d["userinfo"]); }},
        {"gamestart", "POST", "/api/gamestart/", [] { return Form{}; }, 200, expect_user_record},
        {"gameend", "POST", "/api/gameend/",
         [&] {
             // The reward is a weapon the test rolls itself and sends as JSON text. The reply
             // returns it as text too, hence the parse in the check.
             return Form{{"score", "500"},
                         {"gold", "20"},
                         {"data", report},
                         {"reward", "GAMBLE_BOX_1"},
                         {"reward_item", roll_weapon(cat_, 1, 3).dump()}};
         },
         200,
         [&](const json& d) {
             expect_user_record(d["userinfo"]);
             expect_rank_list(
                 d["oldrank"],
                 {"fid", "friend_fid", "rank", "score", "next_send_date", "next_invite_date"},
                 {"friend_name", "img"});
             expect_rank_list(
                 d["newrank"],
                 {"fid", "friend_fid", "rank", "score", "next_send_date", "next_invite_date"},
                 {"friend_name", "img"});
             expect_stored_weapon(json::parse(d["reward_item"].get<std::string>()));
         }},
        {"chestitem", "POST", "/api/inventory/chest",
         [&] {
             return Form{{"reward", "GAMBLE_BOX_1"},
                         {"reward_item", roll_weapon(cat_, 1, 4).dump()}};
         },
         200,
         [&](const json& d) {
             expect_user_record(d["userinfo"]);
             json w = json::parse(d["reward_item"].get<std::string>());
             expect_stored_weapon(w);
             // The code is taken from the reply because the next row throws this same weapon away,
             // so chestitem has to stay ahead of itemthrow.
             weapon_code = w["code"];
         }},
        {"itemthrow", "POST", "/api/inventory/trash",
         [&] {
             return Form{{"itemcode", weapon_code}};
         },
         200, [](const json& d) { expect_user_record(d["userinfo"]); }},
        {"groupRank my", "POST", "/api/rank/group/",
         [] {
             return Form{{"type", "my"}};
         },
         200,
         [](const json& d) {
             expect_rank_list(d, {"gid", "rank", "score"}, {"gname", "img"});
         }},
        {"groupRank all", "POST", "/api/rank/group/",
         [] {
             return Form{{"type", "all"}};
         },
         200,
         [](const json& d) {
             expect_rank_list(d, {"gid", "rank", "score"}, {"gname", "img"});
         }},
        {"personalRank friends", "POST", "/api/rank/personal/", [] { return Form{}; }, 200,
         [](const json& d) {
             expect_rank_list(
                 d, {"fid", "friend_fid", "rank", "score", "next_send_date", "next_invite_date"},
                 {"friend_name", "img"});
             // played is a boolean, which expect_rank_list has no list for, so it is checked
             // apart.
             for (const auto& e : d) EXPECT_TRUE(e["played"].is_boolean());
         }},
        {"personalRank all", "POST", "/api/rank/personal/",
         [] {
             return Form{{"type", "all"}};
         },
         200,
         [](const json& d) {
             expect_rank_list(
                 d, {"fid", "friend_fid", "rank", "score", "next_send_date", "next_invite_date"},
                 {"friend_name", "img"});
         }},
        {"personalRank invite", "POST", "/api/rank/personal/",
         [] {
             return Form{{"type", "invite"}};
         },
         200,
         [](const json& d) {
             expect_rank_list(d, {"friend_fid"}, {"friend_name", "img"});
         }},
        {"personalRank with gid", "POST", "/api/rank/group/detail/",
         [] {
             return Form{{"gid", "5001"}};
         },
         200,
         [](const json& d) {
             expect_rank_list(d, {"fid", "rank", "score"}, {"fname", "img"});
         }},
        {"messageList", "POST", "/api/message/list/", [] { return Form{}; }, 200,
         [&](const json& d) {
             expect_rank_list(d, {"no", "from_fid", "heart"}, {"from_name", "from_img"});
             for (const auto& m : d) EXPECT_TRUE(m["gold"].is_number());
             // The first message is kept for the receiveHeart row, so the list has to be read
             // before that row builds its form.
             message_no = d[0]["no"];
         }},
        {"receiveHeart", "POST", "/api/message/getheart/",
         [&] {
             return Form{{"message_no", std::to_string(message_no)}};
         },
         200, [](const json& d) { expect_user_record(d["me"]); }},
        {"receiveHeartAll", "POST", "/api/message/getheartall/", [] { return Form{}; }, 200,
         [](const json& d) { expect_user_record(d["me"]); }},
        {"sendHeart", "POST", "/api/message/sendheart/",
         [] {
             return Form{{"friend_fid", "1000003"}};
         },
         200, [](const json& d) { expect_integer(d, "next_send_date"); }},
        {"inviteMessage", "POST", "/api/facebook/inviteMessage/",
         [] {
             return Form{{"tags", "1000050,1000051"}};
         },
         200, [](const json& d) { expect_user_record(d["userinfo"]); }},
        {"post", "POST", "/api/facebook/postMessage/", [] { return Form{}; }, 200,
         [](const json& d) { EXPECT_EQ(d, json::object()); }},
        {"registPushToken", "POST", "/api/setpushtoken/",
         [] {
             // An empty device token is accepted and answered with an empty object.
             return Form{{"device_token", ""}};
         },
         200, [](const json& d) { EXPECT_EQ(d, json::object()); }},
    };
    for (const auto& row : rows) {
        // Adds the row's name to each failure below, including those raised inside the helper
        // functions.
        SCOPED_TRACE(row.what);
        Form f = row.form();
        if (row.path.rfind("/api/", 0) == 0) {
            f = common(f);
            // Sign-up and gamedata2 are named here so that they go out without a token wherever
            // they stand in the table.
            if (!token.empty() && row.path != "/api/signup/" && row.path != "/api/gamedata2/")
                f["app_token"] = token;
        }
        Response r = row.method == "GET" ? request("GET", row.path + "?" + encode(f))
                                         : request("POST", row.path, encode(f));
        // An ASSERT ends the whole test here, since later rows depend on what this one would have
        // stored. A failed ASSERT inside check() does not stop the loop.
        ASSERT_EQ(r.status, 200) << r.body;
        ASSERT_EQ(r.code(), row.code) << r.body;
        EXPECT_EQ(r.reply["message"], "");
        row.check(r.data());
    }

    // apperror carries exactly its three fields and no common ones.
    Response report_reply = request("POST", "/api/apperrorlog",
                                    encode({{"app_token", token},
                                            {"environment", R"({"device_id":"contract"})"},
                                            {"log_message", R"({"message":"x"})"}}));
    EXPECT_EQ(report_reply.code(), 200);
    EXPECT_EQ(report_reply.data(), json::object());
}

}  // namespace
}  // namespace server_test
