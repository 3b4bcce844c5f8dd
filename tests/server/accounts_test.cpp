// Sign-up, the login token and the player's record.
#include <regex>

#include "server/server_fixture.h"

namespace server_test {
namespace {

// The device names differ from test to test, so no test relies on an account that another one
// made. A token comes from signup() or token_for() and is passed on to the later calls.
class AccountsTest : public ServerTest {};

TEST_F(AccountsTest, GuestSignupStartsTheAccount) {
    Response r = signup("device-1");
    ASSERT_EQ(r.status, 200);
    ASSERT_EQ(r.code(), 200) << r.body;
    const json& d = r.data();
    // regex_match has to match the whole string, so the token is exactly 32 lowercase hex digits.
    EXPECT_TRUE(std::regex_match(d["app_token"].get<std::string>(), std::regex("[0-9a-f]{32}")));
    EXPECT_EQ(d["heart"], 5);
    EXPECT_EQ(d["gold"], 3000);
    // The comparison above would also accept 3000.0, since json compares numbers by value; this
    // pins the kind to an integer.
    EXPECT_TRUE(d["gold"].is_number_integer());
    EXPECT_EQ(d["last_game_date"], d["regdate"]);
    // Times are in milliseconds: 480000 / 60000 = 8 minutes.
    EXPECT_EQ(d["next_heart_restore_date"].get<int64_t>() - d["current_date_time"].get<int64_t>(),
              480000);
    EXPECT_GT(d["clear_score_day"].get<int64_t>(), d["current_date_time"].get<int64_t>());
    // 1 January 1970 was a Thursday, so four days into each seven-day block counted from it is a
    // Monday at 00:00 UTC. The remainder 4 * 86400000 = 345600000 fixes both the weekday and the
    // hour.
    EXPECT_EQ(d["clear_score_day"].get<int64_t>() % (7 * 86400000LL), 4 * 86400000LL);  // a Monday
    for (const char* f : {"name", "first_name", "last_name"}) EXPECT_TRUE(d[f].is_string()) << f;
    for (const char* f : {"score", "has_message", "next_invite_date", "current_date_time"})
        EXPECT_TRUE(d[f].is_number()) << f;
    ASSERT_TRUE(d["popup"]["notice"].is_array());
    EXPECT_EQ(d["popup"]["notice"].size(), 2u);
    EXPECT_FALSE(d["popup"].contains("invite"));

    json items = items_of(d);
    EXPECT_EQ(items["equip"]["weapon"], json::object());
    EXPECT_EQ(
        items["items"],
        (json{{"PROP_VAROZ_LV", 1}, {"PROP_USER_ITEMSLOT", 0}, {"PROP_WEAPON_INVENTORY", 0}}));
    EXPECT_EQ(items["slot_items"], (json{{"1", ""},
                                         {"2", ""},
                                         {"class_type", "PROP_VAROZ_CLASS_GUNNER"},
                                         {"ability", "NONE"},
                                         {"elemental", "NONE"}}));
    EXPECT_EQ(items["game_mode"], (json{{"STAGE_ZOMBIEHILL_01", 1}}));
    EXPECT_EQ(items["weapon_inventory"], json::object());

    // The same device signs in to the same account; its record has no popup after sign-up.
    Response again = signup("device-1");
    json mine = user(again.data()["app_token"]);
    EXPECT_EQ(mine["regdate"], d["regdate"]);
    EXPECT_FALSE(mine.contains("popup"));
    EXPECT_FALSE(mine.contains("app_token"));
}

// The words unknown and n/a are accepted, while a local: token needs a non-empty id. The hyphen in
// a-b and the space after 42 are both refused, so the token is not trimmed first.
TEST_F(AccountsTest, SocialTokens) {
    struct Case {
        const char* token;
        int code;
    } cases[] = {{"local:42", 200}, {"unknown", 200},   {"n/a", 200}, {"bogus", 400},
                 {"local:", 400},   {"local:a-b", 400}, {"", 400},    {"local:42 ", 400}};
    for (const auto& c : cases) {
        Response r = signup("dev-tokens", c.token);
        EXPECT_EQ(r.code(), c.code) << c.token;
        if (c.code != 200) {
            EXPECT_FALSE(r.body.find("app_token") != std::string::npos) << c.token;
            EXPECT_FALSE(r.reply["message"].get<std::string>().empty());
        }
    }
    // The local provider's id names the account whatever the device.
    json a = signup("phone", "local:42").data();
    json b = signup("tablet", "local:42").data();
    EXPECT_EQ(a["regdate"], b["regdate"]);
    // A sign-up with a local id gets popup.invite, which the guest sign-up above must not have.
    EXPECT_EQ(a["popup"]["invite"], 1);
    EXPECT_EQ(a["has_message"], 3);                                            // the fixture gifts
    EXPECT_EQ(post("/api/signup/", {{"facebook_token", "n/a"}}).code(), 400);  // no device id
}

// The second token_for() on one device replaces the first token, which gives the superseded case.
// Each of the 16 paths is tried with three bad tokens, 48 calls in all, and the account is
// compared before and after through the token that still works.
TEST_F(AccountsTest, EveryTokenCallRefusesAMissingUnknownOrSupersededToken) {
    std::string first = token_for("shared-device");
    std::string second = token_for("shared-device");
    ASSERT_NE(first, second);
    json before = user(second);

    const char* paths[] = {"userinfo/",
                           "gamestart/",
                           "gameend/",
                           "inventory/chest",
                           "inventory/trash",
                           "shop/trade/",
                           "rank/group/",
                           "rank/personal/",
                           "rank/group/detail/",
                           "message/getheart/",
                           "message/getheartall/",
                           "message/sendheart/",
                           "message/list/",
                           "facebook/inviteMessage/",
                           "facebook/postMessage/",
                           "setpushtoken/"};
    // A well-formed purchase goes to each path alike. If a trade ran before the token check, the
    // gold or item comparison at the end would show it.
    Form trade = {{"data", R"([{"action":"buy","code":"PROP_VAROZ_LV"}])"}};
    for (const char* p : paths) {
        // The empty string stands for no app_token field at all. 32 times 'a' has the shape of a
        // real token, so a check of the format alone would let it through.
        for (const std::string& token : {std::string(), std::string(32, 'a'), first}) {
            Form f = trade;
            if (!token.empty()) f["app_token"] = token;
            Response r = post(std::string("/api/") + p, f);
            EXPECT_EQ(r.status, 200) << p;
            EXPECT_EQ(r.code(), 401) << p << " token " << token;
            EXPECT_FALSE(r.reply["message"].get<std::string>().empty());
        }
    }
    json after = user(second);
    EXPECT_EQ(after["gold"], before["gold"]);
    EXPECT_EQ(after["heart"], before["heart"]);
    EXPECT_EQ(items_of(after)["items"], items_of(before)["items"]);
}

TEST_F(AccountsTest, MessagesFollowTheRequestLanguage) {
    Form f = {{"app_token", "nope"}, {"ui_language", "ko"}};
    Response ko = request("POST", "/api/userinfo/", encode(f));
    Response en = call("userinfo/", "nope");
    f["ui_language"] = "xx";
    Response other = request("POST", "/api/userinfo/", encode(f));
    EXPECT_EQ(ko.code(), 401);
    EXPECT_NE(ko.reply["message"], en.reply["message"]);
    EXPECT_EQ(other.reply["message"], en.reply["message"]);
}

TEST_F(AccountsTest, FriendProfilesCarryOnlyTheCard) {
    std::string token = token_for("profile-device", "local:7");
    Response r = call("userinfo/", token, {{"fid", "1000001"}});
    ASSERT_EQ(r.code(), 200) << r.body;
    EXPECT_TRUE(r.data()["name"].is_string());
    EXPECT_TRUE(r.data()["max_score"].is_number());
    // datajson is JSON held as text inside the JSON reply, so it needs a second parse.
    json d = json::parse(r.data()["user_items"]["datajson"].get<std::string>());
    EXPECT_TRUE(d["equip"]["weapon"].is_object());
    EXPECT_EQ(d["items"].size(), 1u);
    EXPECT_TRUE(d["items"]["PROP_VAROZ_LV"].is_number());
    // A player's own record holds three items and five slot entries, as the sign-up test shows; a
    // friend's card is cut to one and three.
    EXPECT_EQ(d["slot_items"].size(), 3u);
    EXPECT_FALSE(d.contains("weapon_inventory"));
    EXPECT_FALSE(r.data().contains("gold"));
    // 999 is a well-formed number and is still refused, unlike the fid used above.
    for (const char* bad : {"0", "-1", "abc", "999", "1.5"})
        EXPECT_EQ(call("userinfo/", token, {{"fid", bad}}).code(), 400) << bad;
}

}  // namespace
}  // namespace server_test
