/*
 * Checks the contract of two social providers, one that plays back scripted outcomes and one that
 * answers locally from a device id. Calls to log in, log out or show a dialog queue an event, and
 * a frame step of the harness delivers it to the listener given at login. The tests therefore
 * call, step, and then look at the events the fixture collected. The splitting of invited ids is
 * checked on its own at the end.
 */
#include "platform/social.h"

#include <gtest/gtest.h>

#include "platform/localsocial.h"
#include "platform/scriptedsocial.h"
#include "platform/testing/harness.h"

namespace platform {
namespace {

using platform::testing::Harness;

class SocialTest : public ::testing::Test {
  protected:
    Harness h;
    std::vector<SocialEvent> events;
    // The returned listener holds a pointer to the fixture, so it must not be called after the
    // test ends.
    SocialListener record() {
        return [this](const SocialEvent& e) { events.push_back(e); };
    }
};

TEST_F(SocialTest, ScriptedLoginAnswersOnALaterFrame) {
    ScriptedSocial social(h.rt());
    social.scriptLogin(ScriptedSocial::LoginOutcome::Success, "T", 1700005000);
    social.login("1234", {"publish_actions", "email"}, record());
    // Nothing may arrive inside login itself; callers can rely on finishing their own setup before
    // the answer comes with the next step.
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(social.appId(), "1234");
    EXPECT_EQ(social.permissions(), (std::vector<std::string>{"publish_actions", "email"}));
    h.step();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, "session");
    EXPECT_EQ(events[0].phase, "login");
    EXPECT_EQ(events[0].token, "T");
    EXPECT_EQ(events[0].expiration, 1700005000);

    struct Case {
        ScriptedSocial::LoginOutcome outcome;
        std::string phase;
        bool isError;
    };
    for (const auto& c :
         std::vector<Case>{{ScriptedSocial::LoginOutcome::Error, "loginFailed", true},
                           {ScriptedSocial::LoginOutcome::Cancel, "loginCancelled", false},
                           {ScriptedSocial::LoginOutcome::NoToken, "login", false}}) {
        // Clearing first makes events[0] the answer to this login. The same provider is reused, so
        // each case also shows that a new script replaces the previous outcome.
        events.clear();
        social.scriptLogin(c.outcome);
        social.login("1234", {}, record());
        h.step();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].phase, c.phase);
        EXPECT_EQ(events[0].isError, c.isError);
        if (c.outcome != ScriptedSocial::LoginOutcome::Success) {
            // A cancelled or failed login, and one that succeeds without a token, must not carry
            // over the token and expiration of the earlier success.
            EXPECT_EQ(events[0].token, "");
            EXPECT_FALSE(events[0].expiration);
        }
    }

    events.clear();
    // Logout takes no listener; its event goes to the one from the last login.
    social.logout();
    h.step();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].phase, "logout");
}

TEST_F(SocialTest, ScriptedDialogsAreRecordedAndAnswered) {
    ScriptedSocial social(h.rt());
    social.login("1234", {}, record());
    h.step();
    // Drops the login event, so that the indexes below count from the first dialog.
    events.clear();
    social.scriptDialog(ScriptedSocial::DialogOutcome::Completed, "fbconnect://success?x");
    social.showDialog("apprequests", {{"to", "a,b,"}, {"message", "join"}});
    ASSERT_EQ(social.dialogs().size(), 1u);
    EXPECT_EQ(social.dialogs()[0].action, "apprequests");
    EXPECT_EQ(social.dialogs()[0].params.at("to"), "a,b,");
    EXPECT_EQ(social.dialogs()[0].params.at("message"), "join");
    // An outcome applies to the dialogs shown after it is scripted, even though all of them are
    // delivered by the same later step. The three dialogs therefore answer completed, cancelled
    // and failed, in the order shown.
    social.scriptDialog(ScriptedSocial::DialogOutcome::Cancelled);
    social.showDialog("apprequests", {{"to", "a"}});
    social.scriptDialog(ScriptedSocial::DialogOutcome::Failed);
    social.showDialog("apprequests", {{"to", "a"}});
    // A hand-made event joins the same queue behind the three dialogs, so it arrives fourth.
    social.emit({"dialog", "", "", {}, false, false, "other"});
    h.step();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].type, "dialog");
    EXPECT_TRUE(events[0].didComplete);
    EXPECT_EQ(events[0].response, "fbconnect://success?x");
    // Cancelled and failed both leave the dialog incomplete; isError is what tells them apart.
    EXPECT_FALSE(events[1].didComplete);
    EXPECT_FALSE(events[1].isError);
    EXPECT_TRUE(events[2].isError);
    EXPECT_EQ(events[3].response, "other");
}

TEST_F(SocialTest, EventsWithoutALoginInTheRunDrop) {
    ScriptedSocial social(h.rt());
    social.showDialog("apprequests", {{"to", "a"}});
    social.logout();
    h.step();
    // With no listener the step discards both events instead of keeping them, so the login below
    // cannot receive a stale dialog or logout.
    EXPECT_EQ(social.pending(), 0u);
    // A login later in the run hears only what comes after it.
    social.login("1234", {}, record());
    h.step();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].phase, "login");
}

TEST_F(SocialTest, LaterLoginReplacesTheListener) {
    ScriptedSocial social(h.rt());
    std::vector<SocialEvent> first;
    social.login("1", {}, [&](const SocialEvent& e) { first.push_back(e); });
    social.login("1", {}, record());
    h.step();
    EXPECT_TRUE(first.empty());
    // The listener is chosen at delivery, not when login is called: both answers reach the second
    // one and the first hears nothing.
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(SocialTest, LocalProviderLogsInWithDeviceToken) {
    LocalSocial social(h.rt(), h.clock(), "0123456789abcdef0123456789abcdef");
    social.login("000000000000000", {}, record());
    h.step();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].phase, "login");
    EXPECT_EQ(events[0].token, "local:0123456789abcdef0123456789abcdef");
    // The cast drops the fraction of a second, as the expiration is in whole seconds.
    EXPECT_EQ(events[0].expiration,
              static_cast<std::int64_t>(h.clock().wallSeconds()) + kLocalTokenLifetimeSeconds);

    social.showDialog("apprequests", {{"to", "a,b,"}, {"message", "hi"}});
    social.logout();
    h.step();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].type, "dialog");
    EXPECT_TRUE(events[1].didComplete);
    // The trailing comma in "a,b," leaves an empty third piece. It must not become a recipient, so
    // the response has to[0] and to[1] but no to[2].
    const std::string& r = events[1].response;
    EXPECT_NE(r.find("fbconnect"), std::string::npos);
    EXPECT_NE(r.find("to[0]=a"), std::string::npos);
    EXPECT_NE(r.find("to[1]=b"), std::string::npos);
    EXPECT_EQ(r.find("to[2]"), std::string::npos);
    EXPECT_EQ(events[2].phase, "logout");
}

TEST_F(SocialTest, LocalProviderRefusesAnUnusableDeviceId) {
    // The id contains spaces. The refusal is reported as an event on the next step, in the same
    // way as a successful login.
    LocalSocial social(h.rt(), h.clock(), "not usable");
    social.login("1", {}, record());
    h.step();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].phase, "loginFailed");
    EXPECT_TRUE(events[0].isError);
}

TEST(SplitInvitedIds, SkipsEmptyPieces) {
    EXPECT_EQ(splitInvitedIds("a,b,"), (std::vector<std::string>{"a", "b"}));
    // Leading empty pieces are skipped as well, so ",,x" gives one id and not three.
    EXPECT_EQ(splitInvitedIds(",,x"), std::vector<std::string>{"x"});
    EXPECT_TRUE(splitInvitedIds("").empty());
}

}  // namespace
}  // namespace platform
