// The options tab: every release takes effect, is stored and is reported; push registrations
// reach the local game server; the language cycles and follows the device.
#include "entryroad_server_fixture.h"
#include "foundation/addedlocalization.h"
#include "foundation/preference.h"
#include "lobby/option.h"
#include "platform/alert.h"

namespace {

using namespace entrytest;
namespace option = lobby::option;
using foundation::SharedPreference;

// Releases buttons of the options tab by name and checks what each release leaves behind: the
// run's flag, the stored text, the visible button and one report. The helpers share the member
// tab, so open() has to come before shown() and press(). Push rows go on to the local server,
// where the request log and the first account's device token show what arrived. TearDown takes the
// tab away before the base fixture ends.
class OptionTab : public EntryServerTest {
  public:
    std::shared_ptr<option::Option> tab;
    void TearDown() override {
        if (tab) tab->remove();
        // The language test changes this setting, which outlives the tab, so it goes back to
        // English for whichever test runs next.
        foundation::config().platformLanguage = "en";
        EntryServerTest::TearDown();
    }
    // Removes the tab of an earlier call first, so a test can open repeatedly and the helpers see
    // just the newest tab, built from the flags and stored values of that moment.
    std::shared_ptr<option::Option> open() {
        if (tab) tab->remove();
        tab = option::init(keepReports(reports));
        return tab;
    }
    bool shown(const std::string& name) { return tab->views()->button(name)->button()->isVisible; }
    void press(const std::string& name) { release(tab->views()->button(name)->button()); }
    // Gives "?" when there is no account at all, which keeps that case apart from an account whose
    // stored token is the empty text.
    std::string pushDigest() {
        auto all = accounts();
        return all.empty() ? "?" : all[0].device_token;
    }
};

// The rows run in order on one open tab and build on each other: a switch goes off before it comes
// on again, and the language goes from en to ko to ja and back to en.
TEST_F(OptionTab, EachReleaseTakesEffectIsStoredAndReported) {
    signIn();
    foundation::localizationDataChange(serverTexts());
    // Delivered before the push rows, so that switching push on has a text to send.
    SharedPreference.environment().device_token = "push-token-1";
    SharedPreference.set("language", "en");
    auto& g = foundation::sceneGlobals();
    open();

    struct Row {
        std::string press;
        std::string phase;
        std::function<void()> check;
    };
    // A button is named after the state it shows, not the one it brings: releasing btnBgmOn turns
    // the music off and leaves btnBgmOff visible.
    const std::vector<Row> rows = {
        {"btnBgmOn", "sound",
         [&] {
             EXPECT_FALSE(g.SOUND_BGM);
             EXPECT_EQ(SharedPreference.get("SOUND_BGM", ""), "false");
             EXPECT_TRUE(shown("btnBgmOff"));
             EXPECT_FALSE(shown("btnBgmOn"));
         }},
        {"btnBgmOff", "sound",
         [&] {
             EXPECT_TRUE(g.SOUND_BGM);
             EXPECT_EQ(SharedPreference.get("SOUND_BGM", ""), "true");
             EXPECT_TRUE(shown("btnBgmOn"));
         }},
        {"btnEffectOn", "btnEffectOn",
         [&] {
             EXPECT_FALSE(g.SOUND_EFFECT);
             EXPECT_EQ(SharedPreference.get("SOUND_EFFECT", ""), "false");
             EXPECT_TRUE(shown("btnEffectOff"));
         }},
        {"btnEffectOff", "btnEffectOff",
         [&] {
             EXPECT_TRUE(g.SOUND_EFFECT);
             EXPECT_EQ(SharedPreference.get("SOUND_EFFECT", ""), "true");
         }},
        // Off always sends "", which the server keeps as "".
        {"btnPushOn", "btnPushOn",
         [&] {
             EXPECT_FALSE(g.PUSH_NOTIFICATION);
             EXPECT_EQ(SharedPreference.get("PUSH_NOTIFICATION", ""), "false");
             EXPECT_TRUE(shown("btnPushOff"));
             // The indicator stays up while the registration is under way, so its end is the sign
             // that the server's log and account can be read.
             EXPECT_TRUE(platform::Alerts::current().activityIndicator());
             ASSERT_TRUE(pump([&] { return !platform::Alerts::current().activityIndicator(); }));
             EXPECT_EQ(logOf("registPushToken").size(), 1u);
             EXPECT_EQ(pushDigest(), "");
         }},
        // On sends the token this run delivered.
        {"btnPushOff", "btnPushOff",
         [&] {
             EXPECT_TRUE(g.PUSH_NOTIFICATION);
             EXPECT_EQ(SharedPreference.get("PUSH_NOTIFICATION", ""), "true");
             ASSERT_TRUE(pump([&] { return !platform::Alerts::current().activityIndicator(); }));
             // The log still holds the entry of the row before, hence two.
             EXPECT_EQ(logOf("registPushToken").size(), 2u);
             EXPECT_NE(pushDigest(), "");
         }},
        {"en", "en",
         [&] {
             // The report carries the language that was showing, en, while the store already holds
             // the next one, ko.
             EXPECT_EQ(SharedPreference.get("language", ""), "ko");
             EXPECT_TRUE(shown("ko"));
             EXPECT_FALSE(shown("en"));
             // Looked up right after the release, which shows that texts follow the new language
             // without opening the tab again.
             EXPECT_EQ(foundation::lc("app_resource_update"),
                       serverTexts()["app"]["ko"]["app_resource_update"]);
         }},
        {"ko", "ko", [&] { EXPECT_EQ(SharedPreference.get("language", ""), "ja"); }},
        {"ja", "ja",
         [&] {
             EXPECT_EQ(SharedPreference.get("language", ""), "en");
             EXPECT_TRUE(shown("en"));
         }},
        {"btnLogout", "logout", [] {}},
        {"btnTutorial", "tutorial", [] {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.press);
        const std::size_t before = reports.size();
        press(row.press);
        // An assertion, since the lines below read the last report and would otherwise judge the
        // one of an earlier row.
        ASSERT_EQ(reports.size(), before + 1);
        EXPECT_EQ(reports.back().name, "option");
        EXPECT_EQ(reports.back().phase, row.phase);
        EXPECT_EQ(reports.back().target, tab);
        row.check();
    }
}

// With no token delivered the registration still goes out, carrying the empty text, and the flag
// turns on all the same. The flag is cleared before open() because the tab picks its visible push
// button while it is built.
TEST_F(OptionTab, PushOnWithoutADeliveredTokenSendsTheEmptyText) {
    signIn();
    foundation::sceneGlobals().PUSH_NOTIFICATION = false;
    open();
    EXPECT_TRUE(shown("btnPushOff"));
    press("btnPushOff");
    ASSERT_TRUE(pump([&] { return !platform::Alerts::current().activityIndicator(); }));
    EXPECT_EQ(logOf("registPushToken").size(), 1u);
    EXPECT_EQ(pushDigest(), "");
    EXPECT_TRUE(foundation::sceneGlobals().PUSH_NOTIFICATION);
}

// A stored language wins over the device's, and a language without a button ends in English
// whichever of the two it came from: stored de on a ko device shows en, not ko.
TEST_F(OptionTab, TheLanguageButtonFollowsTheStoreThenTheDevice) {
    struct Case {
        std::optional<std::string> stored;
        std::string device, shown;
    };
    for (const Case& c : std::vector<Case>{{std::nullopt, "ja", "ja"},
                                           {std::nullopt, "ko", "ko"},
                                           {std::nullopt, "fr", "en"},
                                           {"ja", "en", "ja"},
                                           {"de", "ko", "en"}}) {
        SCOPED_TRACE(c.device + " " + c.stored.value_or("-"));
        foundation::config().platformLanguage = c.device;
        // A null value stands for nothing stored, which lets the device's language decide.
        SharedPreference.set("language", c.stored ? nlohmann::json(*c.stored) : nlohmann::json());
        open();
        // Goes through every language button, so the expected one must be visible and the others
        // hidden.
        for (const char* l : option::kLanguages) EXPECT_EQ(shown(l), c.shown == l) << l;
    }
    // From Japanese the cycle comes back to English.
    SharedPreference.set("language", "ja");
    open();
    press("ja");
    EXPECT_EQ(SharedPreference.get("language", ""), "en");
    EXPECT_TRUE(shown("en"));
}

TEST_F(OptionTab, TurningEffectsOffSilencesTheNextReleaseNotThisOne) {
    // Every button sound lasts a second here, so that a play is seen after the release.
    auto& sound = foundation::makeSound();
    sound.play("ui_button.wav");
    advance(300);
    // The play above put the sound into the cache, which is why its first entry can be reached
    // here to change the length.
    audio->setLength(sound.cache().begin()->second.object->sound(), 1000);
    open();
    press("btnEffectOn");
    EXPECT_EQ(audio->activePlays(), 1);  // the button sound of this release still plays
    // Longer than the one-second sound, so the count is back at zero before the next release.
    advance(1500);
    ASSERT_EQ(audio->activePlays(), 0);
    press("btnEffectOff");
    // The release that turns effects on is silent itself, because its sound is decided while the
    // flag is still off; the music button pressed next is the first one heard.
    EXPECT_EQ(audio->activePlays(), 0);
    advance(1500);
    press("btnBgmOn");
    EXPECT_EQ(audio->activePlays(), 1);
    EXPECT_TRUE(foundation::sceneGlobals().SOUND_EFFECT);
    EXPECT_FALSE(foundation::sceneGlobals().SOUND_BGM);
}

TEST_F(OptionTab, TheTwoLabelsTakeNoTouchAndRemoveTakesEverything) {
    open();
    for (const char* name : {"terms", "privacy"}) {
        auto label = tab->views()->as<platform::Text>(name);
        ASSERT_TRUE(label);
        release(label);
    }
    EXPECT_EQ(tab->views()->as<platform::Text>("terms")->text(), "Terms of service");
    EXPECT_EQ(tab->views()->as<platform::Text>("privacy")->text(), "Privacy Policy");
    EXPECT_TRUE(reports.empty());
    // Held before the removal, because the tab gives up its group and could not be asked for it
    // afterwards.
    auto group = tab->viewGroup();
    tab->remove();
    EXPECT_TRUE(group->isRemoved());
    EXPECT_FALSE(tab->viewGroup());
    // A second removal has to be harmless, and TearDown makes a third one on the same tab.
    tab->remove();
}

}  // namespace
