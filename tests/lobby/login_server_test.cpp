// The login screen against the local game server: its layout and arm, the two roads after the
// version check, automatic sign-in, the cancel button, a late answer that must not switch the
// account, refusals of the social network and the hidden reset.
#include <algorithm>

#include "entryroad_server_fixture.h"
#include "foundation/addedlocalization.h"
#include "foundation/preference.h"
#include "lobby/login.h"

namespace {

using namespace entrytest;
namespace login = lobby::login;
using foundation::SharedPreference;
using foundation::TempPreference;
using Outcome = platform::ScriptedSocial::LoginOutcome;

// Plays the login screen as a player would and compares what it shows with what the server and the
// preference stores hold afterwards. A test usually prepares faults or preferences first, then
// calls open(), which keeps the screen in `screen` and routes its reports into `reports`; it
// presses buttons by name and pumps frames until a condition holds. Preferences and server
// accounts outlive a screen within one test, so a second open() starts from what the first left
// behind. Reports outlive it too, so they are cleared before waiting for the next screen's report.
class LoginScreen : public EntryServerTest {
  public:
    std::shared_ptr<login::Login> screen;

    void TearDown() override {
        // Several tests have already removed the screen by now, so remove() has to tolerate a
        // second call.
        if (screen) screen->remove();
        EntryServerTest::TearDown();
    }
    std::shared_ptr<login::Login> open() {
        // This only replaces the pointer and does not remove the previous screen. A test that
        // opens twice removes the first one itself.
        screen = login::init(keepReports(reports));
        return screen;
    }
    std::shared_ptr<platform::DisplayObject> buttonOf(const char* name) {
        // The lookup result is used unchecked, so the name must belong to a button of the open
        // screen.
        return screen->views()->button(name)->button();
    }
    bool shown(const char* name) { return buttonOf(name)->isVisible; }
    std::string label() { return screen->views()->as<platform::Text>("label")->text(); }
    void press(const char* name) { release(buttonOf(name)); }
    // Index of the first call named so, or -1.
    static std::ptrdiff_t indexOf(const std::vector<std::string>& calls, const std::string& c,
                                  std::size_t from = 0) {
        auto it = std::find(calls.begin() + static_cast<std::ptrdiff_t>(from), calls.end(), c);
        // The index counts from the start of the list even when the search began at `from`, so
        // results of different searches can be compared. With {"a", "b", "a"} and from = 1,
        // looking for "a" gives 2.
        return it == calls.end() ? -1 : it - calls.begin();
    }
    bool reported() { return !reports.empty(); }
    // A guest sign-in through the screen, which then goes.
    void firstGuestSignIn() {
        open();
        press("device_login");
        // A failed assertion here leaves only this helper, and the calling test goes on. On
        // success the preferences hold "true" for auto_login and "unknown" for the token, and the
        // server has one guest account.
        ASSERT_TRUE(pump([&] { return reported(); }));
        screen->remove();
        reports.clear();
    }
};

TEST_F(LoginScreen, LayoutAndTheArmSwing) {
    open();
    for (const char* name :
         {"bg", "board", "label", "login", "device_login", "arm", "cancel", "version"})
        EXPECT_TRUE(screen->views()->contains(name)) << name;
    EXPECT_EQ(label(), foundation::lc("app_facebook_login"));
    EXPECT_TRUE(shown("login"));
    EXPECT_TRUE(shown("device_login"));
    EXPECT_FALSE(shown("cancel"));
    EXPECT_TRUE(screen->views()->button("login")->noneImage()->file().ends_with(
        "btn_login_facebook_none.png"));
    auto version = screen->views()->as<platform::Text>("version");
    EXPECT_EQ(version->text(), "ver. 1.2.1");
    // The right and bottom edges are checked instead of x and y, so the width of the text does not
    // matter.
    EXPECT_NEAR(version->contentBounds().xMax, 474, 1);
    EXPECT_NEAR(version->contentBounds().yMax, 316, 1);
    EXPECT_EQ(SharedPreference.get("launch_count", ""), "1");
    EXPECT_FALSE(login::isTriggered());

    // The arm turns about its corner at the board's lower right: 0 -> 10 -> 0 every 500 ms.
    auto arm = screen->views()->object("arm");
    auto board = screen->views()->object("board");
    EXPECT_EQ(arm->x, board->contentBounds().xMax);
    EXPECT_EQ(arm->y, board->contentBounds().yMax);
    // Takes a point on the virtual clock, not a duration, and advances by the difference. The
    // times asked for must therefore rise: after at(480), at(625) advances 145 ms.
    auto at = [&](double ms) {
        advance(ms - static_cast<double>(docs.harness.now()));
        return arm->rotation;
    };
    // The first swing starts at 500 and takes 250 ms each way: 625 is halfway out, 750 the far end
    // and 875 halfway back. The next starts at 1000, so 1250 is the far end again.
    EXPECT_EQ(at(480), 0);
    EXPECT_NEAR(at(625), 5, 0.5);
    EXPECT_NEAR(at(750), 10, 0.5);
    EXPECT_NEAR(at(875), 5, 1.5);  // the way back starts in the frame after the way out ends
    EXPECT_NEAR(at(1250), 10, 0.5);
    screen->remove();
    docs.harness.step();  // a removed object's transitions are let go in the next frame
    EXPECT_EQ(docs.harness.rt().activeTransitionCount(), 0u);
    EXPECT_TRUE(arm->isRemoved());

    // "launch_count" that is not a number counts from 0.
    SharedPreference.set("launch_count", "many");
    open();
    EXPECT_EQ(SharedPreference.get("launch_count", ""), "1");
}

TEST_F(LoginScreen, AGuestSignInChecksTheVersionThenSignsUpAndReportsOnce) {
    open();
    press("device_login");
    // The flag and the hidden buttons are checked before any frame is pumped, so they must change
    // on the press itself and not on the server's answer.
    EXPECT_TRUE(login::isTriggered());
    EXPECT_FALSE(shown("login"));
    EXPECT_FALSE(shown("device_login"));
    EXPECT_EQ(label(), foundation::lc("app_resource_update"));
    ASSERT_TRUE(pump([&] { return reported(); }));
    // The extra frames give a second report the chance to arrive; without them a count of one
    // would prove little.
    settle();

    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].name, "login");
    // The phase is compared letter for letter, so changing the string in the screen fails here.
    EXPECT_EQ(reports[0].phase, "stauts");
    EXPECT_EQ(reports[0].target, screen);
    const auto c = calls();
    const auto v = indexOf(c, "version"), g = indexOf(c, "gamedata"), s = indexOf(c, "signup");
    EXPECT_EQ(indexOf(c, "localization"), 0);
    EXPECT_GT(v, 0);
    EXPECT_GT(g, v);
    // The search for "code" starts at the game data call, so an earlier call of that name cannot
    // satisfy the check.
    EXPECT_GT(indexOf(c, "code", static_cast<std::size_t>(g)), g);
    // Sign-up must be the last request in the log: the data is brought up to date before the
    // account is made, and nothing is sent after it.
    EXPECT_EQ(s, static_cast<std::ptrdiff_t>(c.size()) - 1);
    EXPECT_EQ(label(), foundation::lc("app_login2"));
    EXPECT_EQ(SharedPreference.get("auto_login", ""), "true");
    // Already on disk: a launch killed later still signs in by itself.
    foundation::SharedPreferenceStore stored;
    // A separate store reads the file, so values held only in memory by SharedPreference cannot
    // satisfy the check.
    stored.load();
    EXPECT_EQ(stored.get("auto_login", ""), "true");
    // The guest road writes "unknown" instead of leaving the token empty. The next automatic
    // sign-in finds it and stays on the guest road.
    EXPECT_EQ(SharedPreference.get("facebook_token", ""), "unknown");
    EXPECT_EQ(SharedPreference.get("facebook_expiration", ""), "unknown");
    EXPECT_FALSE(foundation::sceneGlobals().USING_FACEBOOK);
    EXPECT_FALSE(screen->spinner());
    ASSERT_EQ(accounts().size(), 1u);
    EXPECT_EQ(accounts()[0].kind, "guest");
    EXPECT_TRUE(openAlerts().empty());
}

TEST_F(LoginScreen, ASocialSignInKeepsTheProvidersToken) {
    open();
    press("login");
    ASSERT_TRUE(pump([&] { return reported(); }));
    settle();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].phase, "stauts");
    const auto c = calls();
    EXPECT_LT(indexOf(c, "gamedata"), indexOf(c, "signup"));
    EXPECT_EQ(label(), foundation::lc("app_login"));
    // The scripted network issues "local:" plus the device id as its token, and the screen must
    // store it unchanged.
    EXPECT_EQ(SharedPreference.get("facebook_token", ""), "local:" + foundation::config().deviceId);
    EXPECT_EQ(SharedPreference.get("auto_login", ""), "true");
    EXPECT_TRUE(foundation::sceneGlobals().USING_FACEBOOK);
    ASSERT_EQ(accounts().size(), 1u);
    EXPECT_TRUE(accounts()[0].social());
    EXPECT_EQ(accounts()[0].name, "Player " + std::to_string(accounts()[0].fid));
}

TEST_F(LoginScreen, AnEarlierAnswerSignsInByItselfOnTheStoredRoad) {
    firstGuestSignIn();
    // Marks the end of the first sign-in's requests. It serves as a start index into calls()
    // below, which relies on that list having one name per log entry.
    const std::size_t before = server->log().size();
    open();  // no touch
    EXPECT_TRUE(login::isTriggered());
    EXPECT_FALSE(shown("device_login"));
    EXPECT_EQ(label(), foundation::lc("app_resource_update"));
    ASSERT_TRUE(pump([&] { return reported(); }));
    const auto c = calls();
    EXPECT_EQ(indexOf(c, "version", before) >= 0, true);
    EXPECT_EQ(indexOf(c, "gamedata", before), -1);  // the dates are unchanged
    EXPECT_FALSE(foundation::sceneGlobals().USING_FACEBOOK);
    screen->remove();

    // A stored token takes the social road.
    reports.clear();
    // auto_login is still "true" from the guest sign-in, so replacing the token is enough to
    // change the road without a touch.
    SharedPreference.set("facebook_token", "local:" + foundation::config().deviceId);
    open();
    ASSERT_TRUE(pump([&] { return reported(); }));
    EXPECT_TRUE(foundation::sceneGlobals().USING_FACEBOOK);
    EXPECT_EQ(accounts().size(), 2u);  // the guest and the social account
    screen->remove();

    // Anything but "true" waits for a touch.
    reports.clear();
    SharedPreference.set("auto_login", "TRUE");
    open();
    // An automatic sign-in would start within these frames, so the checks after them can show that
    // none did.
    settle(20);
    EXPECT_FALSE(login::isTriggered());
    EXPECT_TRUE(shown("login"));
    EXPECT_TRUE(reports.empty());
}

TEST_F(LoginScreen, AFailedVersionCheckShowsBothButtonsAgainAndSignsNothing) {
    alerts().setScript({{"", "", "OK"}});
    fault("version", "code", 1, 0, 400, "version refused");
    open();
    press("device_login");
    // A failed check sends no report, so the returning button is the sign that the answer has been
    // handled.
    ASSERT_TRUE(pump([&] { return shown("device_login"); }));
    settle();
    EXPECT_TRUE(shown("login"));
    EXPECT_EQ(label(), foundation::lc("app_login2"));
    EXPECT_EQ(indexOf(calls(), "signup"), -1);
    EXPECT_FALSE(screen->spinner());
    EXPECT_TRUE(reports.empty());
    // The preference is written when the sign-in itself has been answered. This road ended before
    // that, so the next launch waits for a touch again.
    EXPECT_FALSE(SharedPreference.get("auto_login"));
}

TEST_F(LoginScreen, ARefusedSignUpLeavesOnlyTheSocialButton) {
    alerts().setScript({{"", "", "OK"}});
    fault("signup", "code", 1, 0, 400, "no entry");
    open();
    press("device_login");
    // Both conditions are needed: the spinner is also absent before sign-up begins, and the log
    // entry alone does not show that the reply has been taken in.
    ASSERT_TRUE(pump([&] { return !logOf("signup").empty() && !screen->spinner(); }));
    settle();
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(shown("login"));
    EXPECT_FALSE(shown("device_login"));
    EXPECT_FALSE(shown("cancel"));
    // A refusal still counts as an answer, so auto_login is stored although no account was made.
    EXPECT_EQ(SharedPreference.get("auto_login", ""), "true");
    EXPECT_EQ(SharedPreference.get("facebook_token", ""), "unknown");
    advance(3000);  // the cancel button does not turn up for a road that has answered
    EXPECT_FALSE(shown("cancel"));
}

TEST_F(LoginScreen, ADroppedSignUpKeepsTheSpinnerAndOffersCancelUntilRetried) {
    // The transport retries a dead connection by itself a few times: drop every try.
    fault("signup", "drop", 100);
    open();
    press("device_login");
    ASSERT_TRUE(pump([&] { return screen->spinner() != nullptr; }));
    // The cancel button comes 2000 ms after the version check's answer.
    advance(1900);
    // The waits run from the frame in which the spinner was seen: 1900 ms is just short of the
    // 2000 ms limit, and 200 more makes 2100, just past it.
    EXPECT_FALSE(shown("cancel"));
    advance(200);
    EXPECT_TRUE(shown("cancel"));
    // An alert with two buttons is the transport's offer to retry, the same test that retryUntil()
    // uses before answering.
    ASSERT_TRUE(pump([&] {
        auto open = openAlerts();
        return !open.empty() && open.back().buttons.size() == 2;
    }));
    EXPECT_TRUE(screen->spinner());
    EXPECT_TRUE(reports.empty());
    // The fault must go before the retry, or the remaining drops would swallow the new tries as
    // well.
    server->faults().clear();
    ASSERT_TRUE(retryUntil([&] { return reported(); }));
    settle();
    EXPECT_EQ(reports.size(), 1u);
    // One account after many tries shows that the repeated requests did not sign up twice.
    EXPECT_EQ(accounts().size(), 1u);
    EXPECT_FALSE(shown("cancel"));
}

TEST_F(LoginScreen, ALateSocialAnswerAfterCancelAndAGuestSignInSwitchesNothing) {
    // Only one answer is held back, the social one. The guest sign-up sent later is not delayed
    // and can overtake it.
    fault("signup", "delay", 1, 2500);
    open();
    press("login");
    // Waiting for the request to be in flight makes sure that cancel meets a sign-up already sent,
    // not one that could still be withheld.
    ASSERT_TRUE(pump([&] { return screen->spinner() && http->inFlight() == 1; }));
    advance(2100);
    ASSERT_TRUE(shown("cancel"));
    press("cancel");
    EXPECT_FALSE(screen->spinner());
    EXPECT_TRUE(shown("device_login"));
    EXPECT_TRUE(shown("login"));
    EXPECT_FALSE(shown("cancel"));

    press("device_login");
    ASSERT_TRUE(pump([&] { return reported(); }));
    const auto token = network::hasToken();
    ASSERT_TRUE(token);
    // The delayed social sign-in reaches the server, and its answer is dropped.
    ASSERT_TRUE(pump([&] { return accounts().size() == 2; }));
    // The account appears on the server before its reply reaches the client, so these frames let
    // the late answer arrive and be ignored.
    settle(60);
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(network::hasToken(), token);
    EXPECT_EQ(SharedPreference.get("facebook_token", ""), "unknown");
    EXPECT_FALSE(foundation::sceneGlobals().USING_FACEBOOK);
    // The guest is picked by kind, so the check does not depend on the order in which the server
    // lists the two accounts.
    EXPECT_EQ(TempPreference.get("info", "user_name", ""), [&] {
        for (const auto& a : accounts())
            if (a.kind == "guest") return a.name;
        return std::string();
    }());
}

TEST_F(LoginScreen, RefusalsOfTheSocialNetwork) {
    useSocial(scripted);
    // A login without a token answers 400 without an alert, and the road's end runs.
    scripted.scriptLogin(Outcome::NoToken);
    open();
    press("login");
    // The stored auto_login shows that the road's end has run; the button and spinner alone could
    // match an earlier moment.
    ASSERT_TRUE(pump([&] {
        return login::isTriggered() && shown("login") && !screen->spinner() &&
               SharedPreference.get("auto_login");
    }));
    settle();
    EXPECT_TRUE(openAlerts().empty());
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(SharedPreference.get("auto_login", ""), "true");
    EXPECT_FALSE(shown("device_login"));
    // The refusal comes from the social network, so no sign-up request may reach the server.
    EXPECT_EQ(indexOf(calls(), "signup"), -1);
    screen->remove();

    // A cancelled login shows the catch-all alert; the spinner stays until the cancel button.
    SharedPreference.set("auto_login", "false");
    scripted.scriptLogin(Outcome::Cancel);
    open();
    press("login");
    ASSERT_TRUE(pump([&] { return !openAlerts().empty(); }));
    // The token starts with "local:", so this checks that no alert shows it to the player.
    for (const auto& a : openAlerts()) EXPECT_EQ(a.message.find("local:"), std::string::npos);
    alerts().answer(1);
    settle();
    // Unlike the missing token above, a cancelled login does not run the road's end: the spinner
    // stays and auto_login keeps its "false".
    EXPECT_TRUE(screen->spinner());
    EXPECT_EQ(SharedPreference.get("auto_login", ""), "false");
    advance(2100);
    ASSERT_TRUE(shown("cancel"));
    press("cancel");
    EXPECT_FALSE(screen->spinner());
    EXPECT_TRUE(shown("login"));
    EXPECT_TRUE(shown("device_login"));
    EXPECT_TRUE(reports.empty());
}

TEST_F(LoginScreen, AnAnswerAfterTheScreenWentWritesAndReportsNothing) {
    fault("signup", "delay", 1, 1000);
    open();
    press("device_login");
    ASSERT_TRUE(pump([&] { return screen->spinner() && http->inFlight() == 1; }));
    screen->remove();
    // The account proves that the server completed the sign-up, so the empty preferences and
    // missing token below come from the client dropping the answer.
    ASSERT_TRUE(pump([&] { return accounts().size() == 1; }));
    settle(60);
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(SharedPreference.get("auto_login"));
    EXPECT_FALSE(SharedPreference.get("facebook_token"));
    EXPECT_FALSE(network::hasToken());
    // No timer may outlive the screen, including the wait for the cancel button, which was still
    // pending at removal.
    EXPECT_EQ(docs.harness.rt().activeTimerCount(), 0u);
    EXPECT_FALSE(login::current());
}

TEST_F(LoginScreen, TheHiddenResetBehindTheVersionText) {
    // Any value other than "true" keeps the screen waiting, so the taps fall on a screen with no
    // sign-in under way.
    SharedPreference.set("auto_login", "false");
    open();
    auto version = screen->views()->object("version");
    const auto b = version->contentBounds();
    auto tap = [&](int n) {
        for (int i = 0; i < n; ++i) {
            docs.harness.tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
            advance(20);
        }
    };
    tap(4);
    EXPECT_TRUE(openAlerts().empty());
    tap(1);
    ASSERT_EQ(openAlerts().size(), 1u);
    const auto alert = openAlerts()[0];
    EXPECT_EQ(alert.title, "Clear Version information");
    EXPECT_EQ(alert.message,
              "Delete the version information and press the OK button to exit the "
              "application.\n Your deviceID is " +
                  foundation::config().deviceId);
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Ok", "Cancel"}));
    alerts().answer(2);  // Cancel
    advance(50);
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(SharedPreference.get("launch_count"));

    tap(5);
    EXPECT_TRUE(openAlerts().empty());  // later rounds need six taps
    tap(1);
    ASSERT_EQ(openAlerts().size(), 1u);
    alerts().answer(1);  // Ok
    advance(50);
    EXPECT_EQ(quits, 1);
    // Reloading from disk shows that the stored file was emptied too, not just the map in memory.
    SharedPreference.load();
    EXPECT_TRUE(SharedPreference.storedMap().empty());
}

}  // namespace
