// Every call of the client: endpoint, method, parameters, phase and where its record is read.
#include "foundation/main.h"
#include "foundation/preference.h"
#include "foundation/sceneglobals.h"
#include "network_fixture.h"
#include "server/catalogue.h"
#include "weapon_roll.h"

namespace ntest {
namespace {

using foundation::SharedPreference;
using foundation::TempPreference;
using network::Handle;

// Runs calls against the test server and compares three views of each: the event the listener got,
// the request the server logged, and the preferences the reply changed.
class CallsTest : public NetworkTest {
  public:
    server::Catalogue cat;
    // The levels the generator was asked for, in order and including refused ones. A test that
    // compares them clears the list before each case.
    std::vector<int> levelsAsked;

    void SetUp() override {
        NetworkTest::SetUp();
        std::string error;
        ASSERT_TRUE(cat.load(VAROZ_SERVER_DATA_DIR, error)) << error;
        // The generator captures the fixture, so it must not be used after the test object is
        // gone. Levels outside 1 to 5 give no weapon, which is how the tests provoke a call that
        // cannot be sent.
        network::setRewardWeaponGenerator([this](int level) -> std::optional<json> {
            levelsAsked.push_back(level);
            if (level < 1 || level > 5) return std::nullopt;
            return server_test::roll_weapon(cat, level, 11);
        });
        // Error replies of the calls below are not what these checks are about.
        alerts().setScript({{"", "", "OK"}});
    }

    // One call, its event, and the server's entry for it.
    Heard run(const std::function<Handle(foundation::Delegate)>& call) {
        // The recorder writes into this local list, so the call has to be finished by the time run
        // returns. If no event comes, an empty Heard goes back and the caller's comparisons fail
        // without a crash.
        std::vector<Heard> heard;
        // The returned handle is dropped at once; the call goes on without it.
        call(recorder(heard));
        EXPECT_TRUE(pump([&] { return !heard.empty(); }));
        settle(2);
        return heard.empty() ? Heard{} : heard[0];
    }
};

// One row of the endpoint table. Other fields may be sent besides the listed ones; those in absent
// must be missing from the log entry altogether.
struct CallCase {
    const char* what;
    std::function<Handle(foundation::Delegate)> call;
    std::string phase;
    std::string method;
    std::string path;
    json fields;                      // each must be logged with this value
    std::vector<std::string> absent;  // each must not be sent
};

TEST_F(CallsTest, EveryCallReachesItsEndpointWithItsParameters) {
    // Without a token the calls would go out lacking app_token, and the rows that expect it would
    // fail.
    signIn();
    using D = foundation::Delegate;
    // The log shows tokens as "<redacted>", so those rows prove that a token was sent, not which
    // one. Numbers are expected as text, such as "0" for the score and "7" for a message, while
    // structured fields are compared as JSON. Some rows differ in a single argument: "MY" is sent
    // in lower case, a group id moves personalRank to another path, and leaving out the trade's
    // inventory drops the field.
    const std::vector<CallCase> cases = {
        {"userInfo",
         [](D l) { return network::userInfo(l); },
         "userinfo",
         "POST",
         "/api/userinfo/",
         {{"app_token", "<redacted>"}},
         {"fid"}},
        {"userInfo of a friend",
         [](D l) { return network::userInfo(l, "1000001"); },
         "userinfo",
         "POST",
         "/api/userinfo/",
         {{"fid", "1000001"}},
         {}},
        {"gamestart",
         [](D l) { return network::gamestart(l); },
         "gamestart",
         "POST",
         "/api/gamestart/",
         {{"app_token", "<redacted>"}},
         {}},
        {"gameend",
         [](D l) { return network::gameend(l); },
         "gameend",
         "POST",
         "/api/gameend/",
         {{"score", "0"}, {"gold", "0"}},
         {"reward", "reward_item"}},
        {"chestitem",
         [](D l) { return network::chestitem(l, "GAMBLE_BOX_1"); },
         "chestitem",
         "POST",
         "/api/inventory/chest",
         {{"reward", "GAMBLE_BOX_1"}},
         {"type"}},
        {"itemthrow",
         [](D l) { return network::itemthrow(l, "W-1"); },
         "itemthrow",
         "POST",
         "/api/inventory/trash",
         {{"itemcode", "W-1"}},
         {}},
        {"trade",
         [](D l) {
             // The third member is null and is left out of what is sent: the expected entry has an
             // action and a code and nothing more.
             return network::trade(l, {{"buy", "PROP_VAROZ_LV", nullptr}}, "nil");
         },
         "trade",
         "POST",
         "/api/shop/trade/",
         {{"data", json::array({{{"action", "buy"}, {"code", "PROP_VAROZ_LV"}}})},
          {"weapon_inventory", "nil"}},
         {}},
        {"trade without inventory",
         [](D l) { return network::trade(l, {}); },
         "trade",
         "POST",
         "/api/shop/trade/",
         {{"data", json::array()}},
         {"weapon_inventory"}},
        {"groupRank MY",
         [](D l) { return network::groupRank(l, "MY"); },
         "grouprank",
         "POST",
         "/api/rank/group/",
         {{"type", "my"}},
         {}},
        {"groupRank",
         [](D l) { return network::groupRank(l); },
         "grouprank",
         "POST",
         "/api/rank/group/",
         {{"type", "all"}},
         {}},
        {"personalRank friends",
         [](D l) { return network::personalRank(l); },
         "personalrank",
         "POST",
         "/api/rank/personal/",
         json::object(),
         {"type", "gid"}},
        {"personalRank all",
         [](D l) { return network::personalRank(l, std::nullopt, "all"); },
         "personalrank",
         "POST",
         "/api/rank/personal/",
         {{"type", "all"}},
         {"gid"}},
        {"personalRank of a group",
         [](D l) { return network::personalRank(l, "1", "all"); },
         "personalrank",
         "POST",
         "/api/rank/group/detail/",
         {{"gid", "1"}, {"type", "all"}},
         {}},
        {"receiveHeart",
         [](D l) { return network::receiveHeart(l, 7); },
         "receiveheart",
         "POST",
         "/api/message/getheart/",
         {{"message_no", "7"}},
         {}},
        {"receiveHeartAll",
         [](D l) { return network::receiveHeartAll(l); },
         "receiveheartall",
         "POST",
         "/api/message/getheartall/",
         {{"app_token", "<redacted>"}},
         {}},
        {"sendHeart",
         [](D l) { return network::sendHeart(l, "1000001"); },
         "sendheart",
         "POST",
         "/api/message/sendheart/",
         {{"friend_fid", "1000001"}},
         {}},
        {"messageList",
         [](D l) { return network::messageList(l); },
         "messagelist",
         "POST",
         "/api/message/list/",
         {{"app_token", "<redacted>"}},
         {}},
        {"inviteMessage",
         [](D l) { return network::inviteMessage(l, "1000001,1000002"); },
         "invitemessage",
         "POST",
         "/api/facebook/inviteMessage/",
         {{"tags", "1000001,1000002"}},
         {}},
        {"post",
         [](D l) { return network::post(l); },
         "post",
         "POST",
         "/api/facebook/postMessage/",
         {{"app_token", "<redacted>"}},
         {}},
        {"registPushToken",
         [](D l) { return network::registPushToken(l, "push-1"); },
         "registpushtoken",
         "POST",
         "/api/setpushtoken/",
         {{"device_token", "<redacted>"}},
         {}},
        {"gamedata",
         [](D l) { return network::gamedata(l); },
         "gamedata",
         "GET",
         "/api/gamedata2/",
         {{"app_build", "1.2.1"}},
         {"app_token"}},
        {"localization",
         [](D l) { return network::localization(l); },
         "localization",
         "GET",
         "/data/gamedata/121/language",
         {{"app_build", "1.2.1"}},
         {"app_token"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = server->log().size();
        Heard h = run(c.call);
        EXPECT_EQ(h.name, "network");
        EXPECT_EQ(h.phase, c.phase);
        auto log = server->log();
        // Exactly one new entry is required, for otherwise the last one might belong to a repeat
        // or to another call.
        ASSERT_EQ(log.size(), before + 1);
        const json& entry = log.back();
        EXPECT_EQ(entry["method"], c.method);
        EXPECT_EQ(entry["path"], c.path);
        // A missing key reads as null here, so it fails the comparison with its name in the
        // message.
        for (auto it = c.fields.begin(); it != c.fields.end(); ++it)
            EXPECT_EQ(entry["fields"].value(it.key(), json()), *it) << it.key();
        for (const auto& key : c.absent) EXPECT_FALSE(entry["fields"].contains(key)) << key;
        // These go with all the calls in the table, those without a token included.
        for (const char* common : {"os_seed", "app_build", "ui_language", "platform_name"})
            EXPECT_TRUE(entry["fields"].contains(common)) << common;
    }
}

// One planted reply and the user name expected afterwards: "taken" when the record in the reply
// was copied, "kept" when it was not.
struct RecordCase {
    const char* what;
    std::string call;  // the server's name for the fault
    std::function<Handle(foundation::Delegate)> invoke;
    json data;
    std::string name;  // "info" user_name afterwards
};

// Replies keep the player's record in different places: under me, under userinfo, or as the data
// itself. Each row plants a record and checks whether its name turns up in the preferences.
TEST_F(CallsTest, RepliesGiveTheirRecordFromTheRightPlace) {
    signIn();
    using D = foundation::Delegate;
    // A record's name is stored as user_name under "info", so this one field is enough to see
    // whether the copy took place.
    const json rec = {{"name", "taken"}};
    // Where a row also has "not me" at the top level, that is a decoy: it would be stored if the
    // record were read from the wrong level. The rows expecting "kept" cover a friend's record, a
    // call that reads none, a list in place of an object, and a refused call.
    const std::vector<RecordCase> cases = {
        {"receiveHeart reads me",
         "receiveHeart",
         [](D l) { return network::receiveHeart(l, 1); },
         {{"me", rec}, {"name", "not me"}},
         "taken"},
        {"receiveHeartAll reads me",
         "receiveHeartAll",
         [](D l) { return network::receiveHeartAll(l); },
         {{"me", rec}},
         "taken"},
        {"inviteMessage reads userinfo",
         "inviteMessage",
         [](D l) { return network::inviteMessage(l, "1"); },
         {{"userinfo", rec}},
         "taken"},
        {"inviteMessage else data", "inviteMessage",
         [](D l) { return network::inviteMessage(l, "1"); }, rec, "taken"},
        {"itemthrow reads userinfo",
         "itemthrow",
         [](D l) { return network::itemthrow(l, "x"); },
         {{"userinfo", rec}, {"name", "not me"}},
         "taken"},
        {"trade reads userinfo",
         "trade",
         [](D l) { return network::trade(l, {}); },
         {{"userinfo", rec}},
         "taken"},
        {"gamestart reads data", "gamestart", [](D l) { return network::gamestart(l); }, rec,
         "taken"},
        {"a friend's record is only handed on", "userInfo",
         [](D l) { return network::userInfo(l, "1000001"); }, rec, "kept"},
        {"sendHeart has none", "sendHeart", [](D l) { return network::sendHeart(l, "1"); }, rec,
         "kept"},
        {"a list where a record is read", "userInfo", [](D l) { return network::userInfo(l); },
         json::array({rec}), "kept"},
        {"a refusal copies nothing",
         "trade",
         [](D l) { return network::trade(l, {}); },
         {{"userinfo", rec}},
         "kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set again for each row, or a "taken" from the row before would hide a copy that failed
        // to happen.
        TempPreference.set("info", "user_name", "kept");
        // The row's label decides the reply code: one containing "refusal" is answered with 300.
        // Rewording that label changes what the row tests.
        const bool refusal = std::string(c.what).find("refusal") != std::string::npos;
        fault(c.call, "code", 1, 0, refusal ? 300 : 200, "", c.data);
        Heard h = run(c.invoke);
        EXPECT_EQ(h.code, refusal ? 300 : 200);
        EXPECT_EQ(h.data, c.data);  // handed on as the server sent it
        EXPECT_EQ(TempPreference.get("info", "user_name", ""), c.name);
    }
}

TEST_F(CallsTest, GamestartRemovesTheLastRewardBeforeItTakesInTheRecord) {
    signIn();
    TempPreference.set("game", "gain_reward", "GAMBLE_BOX_1");
    // The planted reply says nothing about the reward, so its disappearance must come from the
    // call itself and not from the record.
    fault("gamestart", "code", 1, 0, 200, "", json{{"game_mode", nullptr}});
    Heard h = run([](foundation::Delegate l) { return network::gamestart(l); });
    EXPECT_EQ(h.code, 200);
    EXPECT_FALSE(TempPreference.get("game", "gain_reward"));
    // This time the server's own reply comes through, and the heart count in its record is
    // readable as text.
    Heard real = run([](foundation::Delegate l) { return network::gamestart(l); });
    EXPECT_EQ(real.code, 200) << real.message;
    EXPECT_EQ(TempPreference.get("info", "heart", ""), "4");
}

TEST_F(CallsTest, GameendSendsTheReportAndTheRewardAsTheBoxIsKept) {
    signIn();
    // Milliseconds, reported as whole seconds and cut off, not rounded: 65999 becomes 65.
    TempPreference.set("game", "play_time", 65999);
    TempPreference.set("game", "score_total", 1200);
    TempPreference.set("game", "gain_gold", "35");
    // Only the second slot is given an item. The report still lists the first, with no code.
    TempPreference.set("game", "slot_2_use", "ITEM_SHOP_BLOOD50");
    // Stored as JSON text and sent as an object under monsters.
    TempPreference.set("game", "event_log", R"({"MST_BUTCHER_01N":3})");
    // With a value of 1 here the report is expected to cover two slots.
    TempPreference.set("shop", "PROP_USER_ITEMSLOT", 1);
    // The two flags tell which fields must be sent: a sold box is reported by its code alone, a
    // kept one brings a generated weapon too, and no box brings neither.
    struct Case {
        const char* what;
        std::optional<std::string> box;
        bool keep;
        bool reward, item;
    } cases[] = {
        {"a sold box", "GAMBLE_BOX_3", false, true, false},
        {"a kept box", "GAMBLE_BOX_3", true, true, true},
        {"no box", std::nullopt, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        levelsAsked.clear();
        run([&](foundation::Delegate l) { return network::gameend(l, c.box, c.keep); });
        const json fields = logOf("gameend").back()["fields"];
        EXPECT_EQ(fields.contains("reward"), c.reward);
        EXPECT_EQ(fields.contains("reward_item"), c.item);
        // The level comes from the number that ends the box's code, so GAMBLE_BOX_3 asks for level
        // 3. A box that is sold must not ask the generator at all.
        EXPECT_EQ(levelsAsked, c.item ? std::vector<int>{3} : std::vector<int>{});
        if (c.item) {
            EXPECT_TRUE(fields["reward_item"]["itemCode"].is_string());
        }
        EXPECT_EQ(fields["score"], "1200");
        EXPECT_EQ(fields["gold"], "35");
        const json& data = fields["data"];
        EXPECT_EQ(data["play"]["playtime"], 65);
        // No stage was stored above, and the report says so with a word instead of leaving the
        // field out.
        EXPECT_EQ(data["play"]["stage"], "none");
        EXPECT_EQ(data["play"]["totalscore"], "1200");
        EXPECT_EQ(data["items"], json::parse(R"([{"action":"use","slot":1},
            {"action":"use","slot":2,"code":"ITEM_SHOP_BLOOD50"}])"));
        EXPECT_EQ(data["monsters"], json({{"MST_BUTCHER_01N", 3}}));
    }
}

TEST_F(CallsTest, TheWonWeaponComesWithTheEvent) {
    signIn();
    const json weapon = {{"code", "W-9"}, {"itemCode", "WEAPON_RIFLE_01"}};
    // The weapon travels as JSON text inside the reply, so the client has to parse it a second
    // time before it can hand it on as item.
    fault("gameend", "code", 1, 0, 200, "",
          json{{"reward_item", weapon.dump()}, {"userinfo", {{"name", "won"}}}});
    Heard h = run([](foundation::Delegate l) { return network::gameend(l, "GAMBLE_BOX_1", true); });
    ASSERT_TRUE(h.item);
    EXPECT_EQ(*h.item, weapon);
    EXPECT_EQ(TempPreference.get("info", "user_name", ""), "won");
    // Text that does not parse costs the event its item and nothing else; the listener is still
    // called.
    fault("gameend", "code", 1, 0, 200, "", json{{"reward_item", "{not json"}});
    EXPECT_FALSE(run([](foundation::Delegate l) { return network::gameend(l); }).item);

    // No fault is planted here, so the weapon and the gold come from the server's own handling of
    // the chest.
    Heard chest = run([](foundation::Delegate l) { return network::chestitem(l, "GAMBLE_BOX_1"); });
    ASSERT_EQ(chest.code, 200) << chest.message;
    ASSERT_TRUE(chest.item);
    EXPECT_TRUE(chest.item->contains("itemCode"));
    EXPECT_EQ(TempPreference.get("info", "gold", ""), "2000");
    // The optional third argument is sent as type, and a generated weapon goes along with it.
    run([](foundation::Delegate l) { return network::chestitem(l, "GAMBLE_BOX_1", "random"); });
    const json fields = logOf("chestitem").back()["fields"];
    EXPECT_EQ(fields["type"], "random");
    EXPECT_TRUE(fields.contains("reward_item"));
}

TEST_F(CallsTest, WithoutARewardWeaponNothingIsSent) {
    signIn();
    // With the script emptied, alerts are no longer answered by themselves and stay open to be
    // inspected.
    alerts().setScript({});
    const auto before = server->log().size();
    // Three ways to end up without a weapon: a level above the generator's range, a level below
    // it, and a code with no number in it.
    for (auto call : std::vector<std::function<Handle(foundation::Delegate)>>{
             [](foundation::Delegate l) { return network::gameend(l, "GAMBLE_BOX_9", true); },
             [](foundation::Delegate l) { return network::chestitem(l, "GAMBLE_BOX_0"); },
             [](foundation::Delegate l) { return network::chestitem(l, "BOX"); }}) {
        std::vector<Heard> heard;
        call(recorder(heard));
        EXPECT_TRUE(heard.empty());  // on the next frame, not inside the call
        // The alert is already open when the call returns, though the listener has to wait for the
        // next frame.
        ASSERT_EQ(openAlerts().size(), 1u);
        EXPECT_EQ(openAlerts()[0].title, "Network error");
        EXPECT_EQ(openAlerts()[0].message, "Oops, something went wrong. Please try again.");
        docs.harness.step();
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].code, 400);
        EXPECT_EQ(heard[0].message, "Oops, something went wrong. Please try again.");
        // Closes the alert, so that the next round again finds exactly one.
        alerts().answer(1);
        settle(2);
    }
    // A call that sends nothing still returns a handle. Cancelling it before the next frame, with
    // no listener given, must pass quietly.
    auto cancelled = network::chestitem(nullptr, "GAMBLE_BOX_0");
    cancelled->cancel();
    settle(2);
    // Covers all four calls above, the cancelled one included.
    EXPECT_EQ(server->log().size(), before);
}

TEST_F(CallsTest, GuestSignupAndAReplyWithoutToken) {
    // Set before signing up, since the signup carries the device's environment with it.
    SharedPreference.environment().device_name = "desk";
    std::vector<Heard> heard;
    // The server would refuse this token; the guest road sends "n/a" in its place.
    network::signup("secret-token", "secret-expiry", recorder(heard));
    ASSERT_TRUE(pump([&] { return !heard.empty(); }));
    EXPECT_EQ(heard[0].phase, "login");
    EXPECT_EQ(heard[0].code, 200) << heard[0].message;
    const json fields = logOf("signup").back()["fields"];
    EXPECT_EQ(fields["facebook_token"], "<redacted>");
    EXPECT_EQ(fields["device_name"], "desk");
    // Compared key by key against the live environment, so a field added there is expected in the
    // signup without a change here.
    const json environment = foundation::toJson(SharedPreference.getEnviroment());
    for (auto it = environment.begin(); it != environment.end(); ++it)
        EXPECT_TRUE(fields.contains(it.key())) << it.key();
    // No token exists yet at the time of the first signup.
    EXPECT_FALSE(fields.contains("app_token"));
    ASSERT_TRUE(network::hasToken());

    // The reply is otherwise a success, but without a token the client turns it into a 400, shows
    // the alert, and gives up the token the first signup had brought.
    fault("signup", "no_token");
    heard.clear();
    alerts().setScript({});
    network::signup("n/a", "n/a", recorder(heard));
    ASSERT_TRUE(pump([&] { return !heard.empty(); }));
    EXPECT_EQ(heard[0].code, 400);
    EXPECT_EQ(heard[0].message, "this connection is unauthorized");
    ASSERT_EQ(openAlerts().size(), 1u);
    EXPECT_EQ(openAlerts()[0].title, "Network error");
    EXPECT_EQ(openAlerts()[0].message, "this connection is unauthorized");
    EXPECT_FALSE(network::hasToken());
    alerts().answer(1);
    // The next call goes out without a token, so its error alert is left to the script again.
    alerts().setScript({{"", "", "OK"}});
    run([](foundation::Delegate l) { return network::messageList(l); });
    EXPECT_FALSE(logOf("messageList").back()["fields"].contains("app_token"));
}

TEST_F(CallsTest, ACancelledSignupTakesInNoToken) {
    SharedPreference.set("facebook_token", "kept");
    auto handle = network::signup("tok", "exp", nullptr);
    handle->cancel();
    // Cancelling does not keep the request from the server. What is checked is that the reply,
    // given time to arrive, no longer stores a token.
    ASSERT_TRUE(pump([&] { return logOf("signup").size() == 1; }));
    settle();
    EXPECT_FALSE(network::hasToken());
}

TEST_F(CallsTest, ApperrorGoesOutsideTheQueue) {
    signIn();
    const auto before = server->log().size();
    std::vector<Heard> heard;
    // Plain text is not a report: nothing is sent and the listener is not called.
    network::apperror(recorder(heard), "just text");
    settle(5);
    EXPECT_EQ(server->log().size(), before);
    EXPECT_TRUE(heard.empty());

    // Slow replies keep four calls open at once, which fills the queue; a report that had to wait
    // its turn could not be answered before them.
    fault("userInfo", "delay", 4, 400);
    for (int i = 0; i < 4; ++i) network::userInfo(nullptr);
    // One frame lets the queued calls go out before the report is made.
    docs.harness.step();
    network::apperror(recorder(heard), {{"message", "boom"}, {"stackTrace", "at x"}});
    ASSERT_TRUE(pump([&] { return !heard.empty(); }));
    EXPECT_EQ(network::RequestQueue().open(), 4);  // it went out while all four were held
    EXPECT_EQ(heard[0].phase, "app_error_log");
    EXPECT_EQ(heard[0].code, 200);
    const json fields = logOf("apperror").back()["fields"];
    std::vector<std::string> keys;
    for (const auto& [k, v] : fields.items()) keys.push_back(k);
    // The complete list of keys, so it also shows that the parameters common to the other calls
    // are not added here.
    EXPECT_EQ(keys, (std::vector<std::string>{"app_token", "environment", "log_message"}));
    EXPECT_EQ(fields["log_message"]["message"], "boom");
    // Drains the queue before the server goes down, or the held calls would fail too and open
    // alerts of their own.
    ASSERT_TRUE(pump([&] { return network::RequestQueue().open() == 0; }));

    // With the server gone the listener is told at once with a 500, and the alert has a single OK
    // button, so no retry is offered.
    server->stop();
    heard.clear();
    alerts().setScript({});
    network::apperror(recorder(heard), {{"message", "offline"}});
    ASSERT_TRUE(pump([&] { return !heard.empty(); }));
    EXPECT_EQ(heard[0].code, 500);
    ASSERT_EQ(openAlerts().size(), 1u);
    EXPECT_EQ(openAlerts()[0].buttons, (std::vector<std::string>{"OK"}));
}

TEST_F(CallsTest, LoadingBuildsTheTableAndReportsErrorsThroughApperror) {
    // A reference to the shared configuration. The domains have to be set before network::load,
    // which builds the table from them.
    auto& c = foundation::config();
    c.DOMAIN_API = base() + "/";
    c.DOMAIN = "http://site.invalid/";
    // Cleared first, so the report further down can get out only through a sender that load
    // installs.
    foundation::setErrorReportSender(nullptr);
    network::load();
    // The configured domain ends in a slash and the result has a single one at the joint.
    EXPECT_EQ(network::endpoint("SIGNUP"), base() + "/api/signup/");
    EXPECT_EQ(network::endpoint("APP_ERROR_LOG"), base() + "/api/apperrorlog");
    // The language table lives under the site's domain, not under the one for the API.
    EXPECT_EQ(network::endpoint("LOCALIZATION"), "http://site.invalid/data/gamedata/121/language");
    signIn();
    // With no next send time stored, nothing holds the report back. The value's return is also the
    // sign the test waits for.
    foundation::SharedPreference.set("error_next_send_time", nullptr);
    foundation::errorHandler({"boom", "stack traceback: at somewhere far below the game, line 12"});
    ASSERT_TRUE(
        pump([&] { return foundation::SharedPreference.get("error_next_send_time").has_value(); }));
    const json fields = logOf("apperror").back()["fields"];
    EXPECT_EQ(fields["log_message"]["message"], "boom");
    // Takes the sender out again, so errors in later tests are not sent from here.
    foundation::setErrorReportSender(nullptr);
}

TEST_F(CallsTest, LocalizationInstallsOnlyATable) {
    alerts().setScript({});
    Heard ok = run([](foundation::Delegate l) { return network::localization(l); });
    EXPECT_EQ(ok.code, 200);
    // The installed table is found as a file in the documents folder.
    EXPECT_TRUE(docs.read(".localization").size() > 0);
    EXPECT_TRUE(openAlerts().empty());

    const std::string language = "data/gamedata/121/language";
    // The status is 200 but the body is no table, so the client reports a 400 with its own message
    // and opens an alert.
    fault(language, "body", 1, 0, 200, "junk");
    Heard junk = run([](foundation::Delegate l) { return network::localization(l); });
    EXPECT_EQ(junk.code, 400);
    EXPECT_EQ(junk.message, "Is the type of response that is not valid.");
    ASSERT_EQ(openAlerts().size(), 1u);
    EXPECT_EQ(openAlerts()[0].title, "Network error");
    // Must be closed here, for the last check of this test expects no open alert.
    alerts().answer(1);
    settle(2);

    // A real error status is passed on as it is, with the body as message, and opens no alert.
    fault(language, "body", 1, 0, 404, "gone");
    Heard missing = run([](foundation::Delegate l) { return network::localization(l); });
    EXPECT_EQ(missing.code, 404);
    EXPECT_EQ(missing.message, "gone");
    EXPECT_TRUE(openAlerts().empty());
}

TEST_F(CallsTest, GamedataRewritesTheTraceFirst) {
    auto trace = docs.path("trace");
    // Removed beforehand, so that finding it again proves this call wrote it.
    std::filesystem::remove(trace);
    network::gamedata(nullptr);
    // Checked before anything is pumped: the trace is written inside the call, ahead of the reply.
    EXPECT_TRUE(std::filesystem::exists(trace));
    ASSERT_TRUE(pump([&] { return logOf("gamedata").size() == 1; }));
}

TEST_F(CallsTest, AStoppedServerDoesNotReachTheListener) {
    // One more road to the alert: the refusal comes before any reply.
    signIn();
    // Stopped after signing in, which needs the server.
    server->stop();
    std::vector<Heard> heard;
    alerts().setScript({});
    network::gamestart(recorder(heard));
    // As long as this alert waits for an answer the listener has heard nothing, unlike with
    // apperror, which reports a stopped server straight to it.
    ASSERT_TRUE(pump([&] { return !openAlerts().empty(); }));
    EXPECT_TRUE(heard.empty());
}

}  // namespace
}  // namespace ntest
