// Social sign-in, invitations and the secrets that never reach the debug output.
#include "foundation/addedfacebook.h"
#include "foundation/addedlocalization.h"
#include "foundation/preference.h"
#include "network_fixture.h"
#include "platform/scriptedsocial.h"

namespace ntest {
namespace {

namespace facebook = foundation::facebook;
using foundation::SharedPreference;
using Outcome = platform::ScriptedSocial::LoginOutcome;

// Owns the scripted provider that the installed services reach through a raw pointer. Each test
// starts from a reset and freshly loaded social state, so tokens, listeners and pending
// invitations do not carry over from the test before.
class SocialTest : public NetworkTest {
  public:
    platform::ScriptedSocial social{docs.harness.rt()};

    // The base fixture comes up first, because install() and the facebook calls work on what it
    // sets up. Tests that need no provider call install() again with no arguments, which replaces
    // the services given here.
    void SetUp() override {
        NetworkTest::SetUp();
        facebook::reset();
        facebook::load();
        network::Services s;
        s.social = &social;
        s.socialAppId = "app-1";
        install(s);
    }
    void TearDown() override {
        foundation::config().IS_SIMULATOR = false;
        facebook::reset();
        NetworkTest::TearDown();
    }
    // Puts one record in each of the four caches, so that finding them empty later can only mean
    // that something cleared them.
    void fillCaches() {
        auto& g = foundation::sceneGlobals();
        for (json* cache :
             {&g.PERSONAL_DATA_ALL, &g.PERSONAL_DATA_FRIENDS, &g.GROUP_DATA_ALL, &g.GROUP_DATA_MY})
            *cache = json::array({{{"fid", 1}}});
    }
    // empty() holds for a null value as well as for an empty array, so either way of clearing a
    // cache counts.
    bool cachesEmpty() {
        auto& g = foundation::sceneGlobals();
        return g.PERSONAL_DATA_ALL.empty() && g.PERSONAL_DATA_FRIENDS.empty() &&
               g.GROUP_DATA_ALL.empty() && g.GROUP_DATA_MY.empty();
    }
    // A granted social login, which also registers the listener dialogs report to.
    void socialLogin() {
        // The script has to be in place before login() asks the provider. Tests compare against
        // these exact values, for example the stored token "local:granted1".
        social.scriptLogin(Outcome::Success, "local:granted1", 1800000000);
        std::vector<Heard> heard;
        facebook::login(recorder(heard));
        // An ASSERT leaves only the function it stands in, so a failure here ends this helper and
        // not the calling test.
        ASSERT_TRUE(pump([&] { return !heard.empty(); }));
        ASSERT_EQ(heard[0].code, 200) << heard[0].message;
    }
};

TEST_F(SocialTest, TheSimulatorSignsUpWithoutTheProvider) {
    foundation::config().IS_SIMULATOR = true;
    // Starts from false so that the check after the login proves the login itself switched it on.
    foundation::sceneGlobals().USING_FACEBOOK = false;
    std::vector<Heard> heard;
    facebook::login(recorder(heard));
    ASSERT_TRUE(pump([&] { return !heard.empty(); }));
    EXPECT_TRUE(foundation::sceneGlobals().USING_FACEBOOK);
    EXPECT_EQ(heard[0].name, "network");
    EXPECT_EQ(heard[0].phase, "login");
    EXPECT_EQ(heard[0].code, 200);  // the server takes "unknown" as the developer's account
    // The provider is installed but was never asked, which sets this path apart from a scripted
    // success.
    EXPECT_EQ(social.loginCount(), 0);
}

TEST_F(SocialTest, AGrantedLoginKeepsTheTokenAndSignsUpWithIt) {
    socialLogin();
    EXPECT_EQ(social.loginCount(), 1);
    EXPECT_EQ(social.appId(), "app-1");
    EXPECT_EQ(SharedPreference.get("facebook_token", ""), "local:granted1");
    // The expiry went in as a number and is kept as text, like every value in this store.
    EXPECT_EQ(SharedPreference.get("facebook_expiration", ""), "1800000000");
    EXPECT_TRUE(network::hasToken());

    // A token the server refuses fails the sign-up, which logs out and empties the caches.
    fillCaches();
    social.scriptLogin(Outcome::Success, "not-a-local-token", 1800000000);
    alerts().setScript({{"", "", "OK"}});
    std::vector<Heard> heard;
    facebook::login(recorder(heard));
    // Waits for the event and for the cleared caches together, since the event alone does not show
    // that the logout has finished its work.
    ASSERT_TRUE(pump([&] { return !heard.empty() && cachesEmpty(); }));
    EXPECT_EQ(heard[0].name, "network");
    EXPECT_NE(heard[0].code, 200);
    // The count covers the whole test, so the granted login at the top caused no logout and the
    // refused one caused exactly one.
    EXPECT_EQ(social.logoutCount(), 1);
}

TEST_F(SocialTest, ACancelledLoginTakesInNoToken) {
    social.scriptLogin(Outcome::Success, "local:late1", 1800000000);
    std::vector<Heard> heard;
    auto early = facebook::login(recorder(heard));
    // Nothing is pumped between login() and cancel(), so the provider's scripted answer has had no
    // chance to arrive.
    early->cancel();  // before the provider answers: no sign-up at all
    // Absence can't be waited for with pump(), so the loop runs a fixed number of rounds to give a
    // stray sign-up time to show.
    settle(10);
    EXPECT_TRUE(logOf("signup").empty());

    auto late = facebook::login(recorder(heard));
    // One request in flight is the moment between sending the sign-up and hearing back, which is
    // where this cancel has to land.
    ASSERT_TRUE(pump([&] { return http->inFlight() == 1; }));
    late->cancel();  // the sign-up is on its way: its reply is dropped
    // Seeing the sign-up in the log proves the request did go out, so the silence checked below
    // comes from dropping the reply and not from a request that was never made.
    ASSERT_TRUE(pump([&] { return logOf("signup").size() == 1; }));
    settle(10);
    EXPECT_TRUE(heard.empty());
    EXPECT_FALSE(network::hasToken());
}

TEST_F(SocialTest, WithoutAProviderTheLoginFails) {
    // Replaces the services from SetUp with a set that has no social provider.
    install();
    std::vector<Heard> heard;
    facebook::login(recorder(heard));
    // The failure is not reported from inside login(). Callers may rely on the listener running
    // only after the call has returned.
    EXPECT_TRUE(heard.empty());
    ASSERT_TRUE(pump([&] { return !heard.empty(); }));
    EXPECT_EQ(heard[0].name, "facebook");
    EXPECT_EQ(heard[0].code, 400);
    EXPECT_TRUE(logOf("signup").empty());
}

TEST_F(SocialTest, ARefusedLoginLogsOut) {
    social.scriptLogin(Outcome::NoToken);
    fillCaches();
    std::vector<Heard> heard;
    facebook::login(recorder(heard));
    // The caches were filled beforehand, so this also waits for the logout that follows the failed
    // login.
    ASSERT_TRUE(pump([&] { return !heard.empty() && cachesEmpty(); }));
    EXPECT_EQ(heard[0].name, "facebook");
    EXPECT_EQ(heard[0].phase, "login");
    EXPECT_EQ(heard[0].code, 400);
    EXPECT_EQ(heard[0].data, "cannot login facebook");
    EXPECT_EQ(social.logoutCount(), 1);
    // Without a token there is nothing to sign up with, so the server must not hear of this
    // attempt.
    EXPECT_TRUE(logOf("signup").empty());
}

TEST_F(SocialTest, AnyOtherEventIsShownWithoutItsSecrets) {
    // This outcome is used to raise a first alert. It has to be answered before the next event, or
    // the second wait would be met at once by the old alert and the checks would read the wrong
    // one.
    social.scriptLogin(Outcome::Error);
    std::vector<Heard> heard;
    facebook::login(recorder(heard));
    ASSERT_TRUE(pump([&] { return !openAlerts().empty(); }));
    alerts().answer(1);
    // Carries both a token and an expiry, so the message can be searched for each of them.
    social.emit({"session", "tokenExtended", "tok-secret-9", 1899999999, false, false, "r"});
    ASSERT_TRUE(pump([&] { return !openAlerts().empty(); }));
    const auto a = openAlerts()[0];
    EXPECT_EQ(a.title, "");
    EXPECT_EQ(a.buttons, (std::vector<std::string>{"OK"}));
    EXPECT_NE(a.message.find("phase : tokenExtended"), std::string::npos);
    EXPECT_NE(a.message.find("token : <redacted>"), std::string::npos);
    EXPECT_EQ(a.message.find("tok-secret-9"), std::string::npos);
    // The expiry is held back as well as the token, while the phase stays readable.
    EXPECT_EQ(a.message.find("1899999999"), std::string::npos);
    // Neither the provider error nor this session event reaches the login listener. Both are only
    // shown as alerts.
    EXPECT_TRUE(heard.empty());
}

TEST(Permissions, BuiltInsPlusExtrasEachOnce) {
    // "email" is already built in and "x" is given twice, so nine built-ins and one new name make
    // ten entries.
    facebook::changePermission({"x", "email", "x"});
    auto list = facebook::permissions();
    // Sorting keeps the order of the list out of the comparison.
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list,
              (std::vector<std::string>{
                  "email", "publish_actions", "publish_stream", "read_friendlists", "read_mailbox",
                  "user_about_me", "user_birthday", "user_games_activity", "user_groups", "x"}));
    // A call without arguments drops the extras again. This test has no fixture to reset them, so
    // it also leaves the list as other tests expect it.
    facebook::changePermission();
    EXPECT_EQ(facebook::permissions().size(), 9u);
}

// Yields distinct text ids by appending the index to "10": ids(3) is "100", "101", "102", and the
// last of ids(50) is "1049".
json ids(int n) {
    json list = json::array();
    for (int i = 0; i < n; ++i) list.push_back("10" + std::to_string(i));
    return list;
}

TEST_F(SocialTest, InvitationsUpToFifty) {
    socialLogin();
    std::vector<Heard> heard;
    // One id over the limit refuses the whole request: the first fifty are not sent, no dialog
    // opens and the listener hears nothing.
    facebook::invite(recorder(heard), ids(51));
    ASSERT_EQ(openAlerts().size(), 1u);
    EXPECT_EQ(openAlerts()[0].title, foundation::lc("Error"));
    EXPECT_EQ(openAlerts()[0].message, foundation::lc("fb_invite_limit_50"));
    EXPECT_EQ(openAlerts()[0].buttons, (std::vector<std::string>{"OK"}));
    alerts().answer(1);
    settle(3);
    EXPECT_TRUE(social.dialogs().empty());
    EXPECT_TRUE(heard.empty());

    facebook::invite(recorder(heard), ids(50));
    ASSERT_EQ(social.dialogs().size(), 1u);
    const auto& d = social.dialogs()[0];
    EXPECT_EQ(d.action, "apprequests");
    std::string to;
    // The provider gets one string with a comma after every id, the last included:
    // "100,101,...,1049,".
    for (const auto& id : ids(50)) to += id.get<std::string>() + ",";
    EXPECT_EQ(d.params.at("to"), to);
    EXPECT_EQ(d.params.at("message"), "you are invited to duskvane");
}

TEST_F(SocialTest, TheDialogResponseMustNameEveryInvitedId) {
    socialLogin();
    using Dialog = platform::ScriptedSocial::DialogOutcome;
    // ids may be an array or a single bare string, and the event must hand back whichever form was
    // passed. In the responses %5B and %5D are encoded brackets, so the first one reads to[0]=12
    // and to[1]=34.
    struct Case {
        const char* what;
        json ids;
        Dialog outcome;
        std::string response;
        int code;
    } cases[] = {
        {"all named", json::array({"12", "34"}), Dialog::Completed,
         "fbconnect://success?request=9&to%5B0%5D=12&to%5B1%5D=34", 200},
        {"one missing", json::array({"12", "34"}), Dialog::Completed,
         "fbconnect://success?request=9&to%5B0%5D=12", 400},
        {"a longer id only", "12", Dialog::Completed, "fbconnect://success?to=123", 400},
        {"no fbconnect", "12", Dialog::Completed, "https://x/?to=12", 400},
        {"cancelled", "12", Dialog::Cancelled, "fbconnect://success?to=12", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Scripted afresh for each case, before invite() opens the dialog that will use it.
        social.scriptDialog(c.outcome, c.response);
        std::vector<Heard> heard;
        facebook::invite(recorder(heard), c.ids);
        ASSERT_TRUE(pump([&] { return !heard.empty(); }));
        EXPECT_EQ(heard[0].name, "facebook");
        EXPECT_EQ(heard[0].phase, "invite");
        EXPECT_EQ(heard[0].code, c.code);
        // The ids come back on failure too, so a listener can tell which invitation went wrong.
        EXPECT_EQ(heard[0].data, c.ids);
    }
}

TEST_F(SocialTest, ALaterInviteReplacesTheEarlierOne) {
    socialLogin();
    social.scriptDialog(platform::ScriptedSocial::DialogOutcome::Completed, "fbconnect://?to=1");
    std::vector<Heard> first, second;
    facebook::invite(recorder(first), "1");
    facebook::invite(recorder(second), "1");
    ASSERT_TRUE(pump([&] { return !second.empty(); }));
    settle(5);
    // Only one listener is pending at a time. The second invite took the place of the first, which
    // hears neither success nor failure.
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].code, 200);
    // A result with nothing pending is dropped.
    social.emit({"dialog", "", "", std::nullopt, false, true, "fbconnect://?to=1"});
    settle(5);
    EXPECT_EQ(second.size(), 1u);
    // Unlike an unexpected session event, a stray dialog result is not shown to the user either.
    EXPECT_TRUE(openAlerts().empty());
}

TEST(InviteCheck, WholeIdsOnly) {
    EXPECT_TRUE(
        facebook::inviteConfirmed("fbconnect://success?to[0]=12&to[1]=7", {"12", "7"}, false));
    // "12" occurs in the text only as the start of 123, so a plain substring search would wrongly
    // accept it.
    EXPECT_FALSE(facebook::inviteConfirmed("fbconnect://success?to[0]=123", {"12"}, false));
    // Every id must be confirmed. "12" is named here, but the empty id beside it fails the whole
    // check.
    EXPECT_FALSE(facebook::inviteConfirmed("fbconnect://success?to[0]=12", {"12", ""}, false));
    EXPECT_TRUE(facebook::inviteConfirmed("fbconnect:12-a", {"12-a"}, false));
    // With true as the last argument an empty response is accepted although it names no id, while
    // the non-empty text on the next line is refused although 12 stands in it.
    EXPECT_TRUE(facebook::inviteConfirmed("", {"12"}, true));
    EXPECT_FALSE(facebook::inviteConfirmed("fbconnect 12", {"12"}, true));
}

TEST_F(SocialTest, TheDebugOutputHoldsNoSecret) {
    foundation::config().IS_SIMULATOR = true;
    // Debug output has to be on, or there would be no lines to search.
    foundation::config().IS_DEBUG = true;
    foundation::SharedPreference.environment().device_token = "push-secret-5";
    foundation::sceneGlobals().USING_FACEBOOK = true;
    std::vector<Heard> heard;
    network::signup("local:secret77", "1987654321", recorder(heard));
    ASSERT_TRUE(pump([&] { return !heard.empty(); }));
    ASSERT_EQ(heard[0].code, 200);
    // The token the server issued is not known in advance, so it is read here to be searched for
    // along with the fixed secrets.
    const std::string token = *network::hasToken();
    network::userInfo(recorder(heard));
    network::registPushToken(recorder(heard), "push-secret-5");
    // The listener list is shared by three calls: the sign-up already heard, the user info and the
    // push token.
    ASSERT_TRUE(pump([&] { return heard.size() == 3; }));
    // Guards against an empty pass: with no output at all, every search for a secret below would
    // succeed.
    ASSERT_FALSE(debugLines.empty());
    std::string all;
    for (const auto& l : debugLines) all += l;
    EXPECT_NE(all.find("<redacted>"), std::string::npos);
    // The login token is searched for in its URL-encoded form too, where the colon becomes %3A,
    // since a logged request could carry either spelling.
    for (const std::string& secret :
         {std::string("local:secret77"), std::string("local%3Asecret77"), std::string("1987654321"),
          std::string("push-secret-5"), token})
        EXPECT_EQ(all.find(secret), std::string::npos) << secret;
}

}  // namespace
}  // namespace ntest
