/*
 * Checks start-up as a whole: the module table, the check for the intro image, the store wipe on a
 * new build, the server addresses, and the alert, XML, error report and push helpers. Most tests
 * build a set of options, run runMain or prefix on them, and then read the shared configuration,
 * the preferences and the recorded alerts. That state belongs to the process, so the fixture calls
 * resetStartup before and after each test. Callbacks registered by a test often capture its locals
 * and have to be cleared before it ends.
 */
#include "foundation/main.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/addedlocalization.h"
#include "foundation/filesystem.h"
#include "foundation/fixtures.h"
#include "foundation/prefix.h"
#include "lobby/scenemanager.h"
#include "platform/alert.h"
#include "platform/nullhttp.h"
#include "platform/push.h"
#include "platform/reachability.h"

using namespace foundation;
using nlohmann::json;

namespace {

// One recorded alert. The listener is kept so that a test can press a button later, or not at all.
struct Alert {
    std::string title, message;
    std::vector<std::string> buttons;
    AlertListener listener;
};

// The documents fixture is a base class, so its harness is ready before the members here are set
// and is still there when the destructor body runs.
struct Startup : ::testing::Test, ftest::DocumentsFixture {
    std::vector<Alert> alerts;
    int quits = 0;
    int news = 0;
    // Drops the file name and then its folder, so "res" lies beside the folder that holds the
    // test's files.
    std::filesystem::path emptyResources = path("x").parent_path().parent_path() / "res";

    Startup() {
        resetStartup();
        setAlertPresenter([this](const std::string& t, const std::string& m,
                                 const std::vector<std::string>& b, AlertListener l) {
            alerts.push_back({t, m, b, std::move(l)});
        });
        std::filesystem::create_directories(emptyResources);
        // With an empty resource folder the intro image is missing unless a test calls addIntro()
        // first.
        harness.rt().setBaseDirectory(platform::BaseDir::Resource, emptyResources);
    }
    ~Startup() override {
        // The presenter captures this fixture, so it has to go before the fixture does.
        setAlertPresenter(nullptr);
        resetStartup();
    }

    // The scene manager's creation and the quit are only counted, so a test can tell that they
    // were asked for. The callbacks capture the fixture, so the options must not outlive it.
    MainOptions options(std::map<std::string, std::string> settings = {}) {
        MainOptions o;
        o.settings = platform::Settings::fromMap(settings);
        o.device.id = "0123456789abcdef0123456789abcdef";
        o.device.uiLanguage = "en";
        o.seed = 1;
        o.sceneManagerLoad = [] { lobby::scenemanager::load(); };
        o.sceneManagerNew = [this] { ++news; };
        o.quit = [this] { ++quits; };
        return o;
    }
    void addIntro() {
        // Must come before runMain, which otherwise stops with MissingResources.
        harness.addImage("resource/image/intro.png", platform::BaseDir::Resource, 480, 320);
    }
};

TEST_F(Startup, ModuleTableRunsEachOnce) {
    EXPECT_EQ(startupModuleOrder(),
              (std::vector<std::string>{
                  "addedstring", "filesystem", "addedlocalization", "preference", "addedformat",
                  "addedvalidation", "addedlocation", "addedlog", "addeddisplay", "spritecache",
                  "addedmemory", "addedtable", "addedfacebook", "addednetwork", "gamedata",
                  "managedgroup", "sheettojson", "xml", "box"}));
    int sprites = 0;
    // Replaces the module's loader with a counter, which shows that the loader ran once and not
    // merely that the name was listed once.
    setStartupModule("spritecache", [&] { ++sprites; });
    addIntro();
    auto o = options();
    ASSERT_EQ(runMain(o), StartResult::Started);
    EXPECT_EQ(loadedModules(), startupModuleOrder());
    EXPECT_EQ(sprites, 1);
    // loadModule returns false for a module that is already loaded and does not run it again.
    for (const auto& name : startupModuleOrder()) EXPECT_FALSE(loadModule(name)) << name;
    EXPECT_EQ(sprites, 1);
    // The counter refers to a local variable, so it is taken out before the test returns.
    setStartupModule("spritecache", nullptr);
}

TEST_F(Startup, MissingIntroImageAsksForRedownloadAndQuits) {
    // The platform's own alert, answered as a player would.
    setAlertPresenter(nullptr);
    auto o = options();
    EXPECT_EQ(runMain(o), StartResult::MissingResources);
    auto open = platform::Alerts::current().openAlerts();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].title, "");
    EXPECT_EQ(open[0].message, "Please download this app from Google Play!");
    EXPECT_EQ(open[0].buttons, (std::vector<std::string>{"Ok"}));
    EXPECT_EQ(news, 0);
    // Set in memory and not saved here. Finding it after load() below shows that the quit path
    // wrote the store.
    SharedPreference.set("k", "v");
    // Buttons are numbered from 1, so this presses "Ok".
    platform::Alerts::current().answer(1);
    harness.advance(50);
    EXPECT_EQ(quits, 1);
    SharedPreference.load();
    EXPECT_EQ(SharedPreference.get("k"), "v");
}

TEST_F(Startup, IntroImageIsOnlyACheck) {
    addIntro();
    auto o = options();
    EXPECT_EQ(runMain(o), StartResult::Started);
    EXPECT_EQ(news, 1);
    EXPECT_TRUE(alerts.empty());
    // Only the letterbox bars and the meter stay on the stage; the intro image is gone.
    EXPECT_TRUE(harness.findAll(platform::NodeType::Image).empty());
    // The bars and the meter are the two children; a leftover intro image would make three.
    EXPECT_EQ(harness.rt().stage().numChildren(), 2u);
}

TEST_F(Startup, BuildCheckWipesTheStoreOnANewBuild) {
    SharedPreference.set("APP_BUILD", "1.2.0");
    SharedPreference.set("language", "ko");
    // The old values go to the file first; otherwise finding it empty later would not show that
    // the wipe reached the disk.
    ASSERT_TRUE(SharedPreference.save());
    addIntro();
    auto o = options();
    runMain(o);
    EXPECT_EQ(SharedPreference.get("language"), std::nullopt);
    EXPECT_EQ(SharedPreference.get("APP_BUILD"), "1.2.1");
    // Cleared on disk at once; the new build reaches the file with the next save.
    auto file = safeLoadTable(".preference");
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->empty());
    // The record was built before the wipe and keeps the old choice.
    EXPECT_EQ(SharedPreference.getEnviroment().ui_language, "ko");
    // With the stored choice wiped, the display language comes from the device, which options()
    // sets to "en".
    EXPECT_EQ(currentDisplayLanguage(), "en");
}

// A site that names a port keeps it in all three addresses. A site without one gets port 9000 for
// the API address only. The slash at the end is added, since the settings give none.
TEST_F(Startup, AddressesAndEnvironment) {
    struct Case {
        std::string site, domain, api, version;
    };
    const std::vector<Case> cases = {
        {"http://127.0.0.1:9000", "http://127.0.0.1:9000/", "http://127.0.0.1:9000/",
         "http://127.0.0.1:9000/version"},
        {"http://example.org", "http://example.org/", "http://example.org:9000/",
         "http://example.org/version"},
    };
    for (const auto& c : cases) {
        // The configuration outlasts a call to prefix, so each case starts from a reset.
        resetStartup();
        auto o = options({{"server_live", c.site}});
        prefix(o);
        EXPECT_EQ(config().DOMAIN, c.domain);
        EXPECT_EQ(config().DOMAIN_API, c.api);
        EXPECT_EQ(config().DOMAIN_VERSION, c.version);
        EXPECT_FALSE(config().IS_DEBUG);
        EXPECT_TRUE(config().IS_DEVICE);
        EXPECT_FALSE(config().IS_SIMULATOR);
    }
    resetStartup();
    // The simulator environment picks server_test over server_live and turns on the debug flags
    // and MODE_DEV.
    auto o = options({{"environment", "simulator"},
                      {"server_live", "http://live.example"},
                      {"server_test", "http://test.example"}});
    prefix(o);
    EXPECT_TRUE(config().IS_DEBUG);
    EXPECT_TRUE(config().IS_SIMULATOR);
    EXPECT_EQ(config().DOMAIN, "http://test.example/");
    EXPECT_EQ(config().MODE_DEV, true);
    resetStartup();
    auto live =
        options({{"server_live", "http://live.example"}, {"server_test", "http://test.example"}});
    prefix(live);
    EXPECT_EQ(config().DOMAIN, "http://live.example/");
    // Outside the simulator MODE_DEV stays unset, which is not the same as false.
    EXPECT_FALSE(config().MODE_DEV.has_value());
}

TEST_F(Startup, AlertsAndClock) {
    std::vector<int> pressed;
    // An empty button list becomes a single "OK".
    systemAlert("t", "m", {}, [&](int i) { pressed.push_back(i); });
    systemAlert("t", "m", {"Retry", "Exit"}, [&](int i) { pressed.push_back(i); });
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].buttons, (std::vector<std::string>{"OK"}));
    EXPECT_EQ(alerts[1].buttons, (std::vector<std::string>{"Retry", "Exit"}));
    // The button number reaches the listener unchanged. Only this alert is answered, so the first
    // listener adds nothing.
    alerts[1].listener(2);
    EXPECT_EQ(pressed, (std::vector<int>{2}));

    std::int64_t last = mstime();
    for (int i = 0; i < 20; ++i) {
        harness.advance(7);
        std::int64_t now = mstime();
        // Steps of 7 ms are shorter than a frame, so two readings may be equal; the clock must
        // only not run back.
        EXPECT_GE(now, last);
        last = now;
    }
    EXPECT_GT(last, 0);

    // A stored false counts as not set and gives the default, while a stored 0 is a value and is
    // kept.
    json t = {{"a", false}, {"b", 0}};
    EXPECT_EQ(isset(t, "a", 5), 5);
    EXPECT_EQ(isset(t, "b", 5), 0);
    EXPECT_EQ(isset(t, "c", "x"), "x");
    EXPECT_EQ(fTime(
                  "twice", [](int v) { return v * 2; }, 21),
              42);
    // Names are matched without regard to case, and an unknown name gives nullopt.
    registerDialogue("Intro", [] { return json{{"line", 1}}; });
    EXPECT_EQ(dialogue("INTRO"), (json{{"line", 1}}));
    EXPECT_EQ(dialogue("missing"), std::nullopt);
}

// Failure comes back as the other alternative of the variant and not as an exception, for an
// unclosed tag and for a missing file alike.
TEST_F(Startup, XmlReader) {
    // The temporary stream closes at the end of the statement, so the text is on disk before it is
    // read.
    std::ofstream(emptyResources / "stage.xml")
        << R"(<stage name="a"><wave n="1"/><wave n="2"/></stage>)";
    std::ofstream(emptyResources / "broken.xml") << "<stage>";
    auto doc = xmlWithFile("stage.xml");
    ASSERT_TRUE(std::holds_alternative<platform::XmlNode>(doc));
    const auto& root = std::get<platform::XmlNode>(doc);
    EXPECT_EQ(root.properties.at("name"), "a");
    EXPECT_EQ(root.child.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<XmlError>(xmlWithFile("broken.xml")));
    EXPECT_TRUE(std::holds_alternative<XmlError>(xmlWithFile("missing.xml")));
}

// Holds back the "answered" callback of each report, so a test decides when, and whether, the
// server's answer arrives.
struct Reporter : Startup {
    std::vector<std::function<void()>> pending;
    Reporter() {
        setErrorReportSender(
            [this](const platform::UnhandledErrorEvent&, std::function<void()> answered) {
                pending.push_back(std::move(answered));
            });
    }
    // The sender captures this fixture, so it is cleared before the pending list is destroyed.
    ~Reporter() override { setErrorReportSender(nullptr); }
    static platform::UnhandledErrorEvent error(std::string trace) {
        return {"boom", std::move(trace)};
    }
};

TEST_F(Reporter, ShortTracesAreNotSent) {
    // The raw text has 15 + 37 + 15 = 67 characters. Both "stack traceback" headings are left out
    // of the count, which leaves 37, one short of the 38 needed.
    errorHandler(error("stack traceback" + std::string(37, 'x') + "stack traceback"));
    EXPECT_TRUE(pending.empty());
    errorHandler(error(""));
    EXPECT_TRUE(pending.empty());
    errorHandler(error(std::string(38, 'x')));
    EXPECT_EQ(pending.size(), 1u);
    // A trace of 1048576 characters is still sent; there is a lower limit here and no upper one at
    // this size.
    errorHandler(error(std::string(1 << 20, 'y')));
    EXPECT_EQ(pending.size(), 2u);
}

// The guard starts with the answer and not with the sending, and then holds for 60 seconds.
TEST_F(Reporter, GuardHoldsAfterAnAnswerAlsoAfterRestart) {
    const std::string trace(60, 't');
    errorHandler(error(trace));
    errorHandler(error(trace));
    // Both come before any answer: each is reported.
    ASSERT_EQ(pending.size(), 2u);
    pending[0]();
    auto guard = SharedPreference.get("error_next_send_time");
    ASSERT_TRUE(guard);
    // The time is stored as text, in seconds of wall time, so it still means something to the next
    // process.
    EXPECT_DOUBLE_EQ(std::stod(*guard), harness.rt().wallSeconds() + 60);

    errorHandler(error(trace));
    EXPECT_EQ(pending.size(), 2u);
    // The guard was saved: a restart keeps it.
    SharedPreference.load();
    // After 30 seconds the guard still holds; 31 more make 61, past the 60.
    harness.advance(30000);
    errorHandler(error(trace));
    EXPECT_EQ(pending.size(), 2u);
    harness.advance(31000);
    errorHandler(error(trace));
    EXPECT_EQ(pending.size(), 3u);
}

TEST_F(Reporter, NothingSentBeforeTheNetworkRegisters) {
    setErrorReportSender(nullptr);
    errorHandler(error(std::string(100, 'x')));
    // With no sender the guard must not be set, or it would hold up the first report that could be
    // sent.
    EXPECT_EQ(SharedPreference.get("error_next_send_time"), std::nullopt);
}

TEST_F(Startup, UnhandledErrorsReachTheReporterAndTheLoopGoesOn) {
    int sent = 0;
    setErrorReportSender(
        [&](const platform::UnhandledErrorEvent&, std::function<void()>) { ++sent; });
    addIntro();
    auto o = options();
    runMain(o);
    // The throw at 10 ms comes before the timer at 50 ms, so a tick there shows that the loop
    // survived it.
    platform::performWithDelay(
        10, [](const platform::TimerEvent&) { throw std::runtime_error("boom"); });
    int ticks = 0;
    platform::performWithDelay(50, [&](const platform::TimerEvent&) { ++ticks; });
    harness.advance(100);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(harness.errors().size(), 1u);
    // The text of a stack trace differs between platforms, so the expected count is worked out
    // from the same 38 character limit.
    EXPECT_EQ(sent, harness.errors()[0].stackTrace.size() >= 38 ? 1 : 0);
    setErrorReportSender(nullptr);
}

TEST_F(Startup, ListenersOfThePlatformServices) {
    // These services are locals handed over by pointer, so they are declared ahead of runMain and
    // live until the test ends.
    platform::NullHttp http(harness.rt());
    platform::Reachability reachability(http, harness.rt(), harness.rt().clock(), "127.0.0.1", 9);
    platform::Push push(harness.rt());
    // Starts above zero so that the 0 checked at the end shows that the badge was cleared.
    push.setBadge(5);
    addIntro();
    auto o = options();
    o.reachability = &reachability;
    o.push = &push;
    runMain(o);
    auto banner = networkBanner();
    ASSERT_TRUE(banner);
    harness.advance(200);
    EXPECT_TRUE(banner->isVisible);
    EXPECT_EQ(SharedPreference.getEnviroment().network_type, "none");

    push.inject({"remoteRegistration", "token-9"});
    // Comes after the registration: if every push event stored its text, it would replace
    // "token-9".
    push.inject({"localNotification", "ignored"});
    harness.advance(50);
    EXPECT_EQ(SharedPreference.getEnviroment().device_token, "token-9");
    EXPECT_EQ(push.badge(), 0);
    // The setter is shared by the process while push is a local, so it is emptied before push
    // goes.
    setBadgeSetter(nullptr);
}

// The token is kept unless the preference is "false"; an unset preference allows it. The badge is
// cleared in either case.
TEST_F(Startup, PushRegistration) {
    int badge = -1;
    setBadgeSetter([&](int n) { badge = n; });
    SharedPreference.set("PUSH_NOTIFICATION", "false");
    onPushRegistration("token-1");
    EXPECT_FALSE(SharedPreference.getEnviroment().device_token.has_value());
    EXPECT_EQ(badge, 0);
    badge = -1;
    SharedPreference.set("PUSH_NOTIFICATION", "true");
    // Byte 0xff never occurs in valid UTF-8, and the token must still be kept at full length.
    onPushRegistration(std::string(5000, '\xff'));
    EXPECT_EQ(SharedPreference.getEnviroment().device_token->size(), 5000u);
    // Setting null removes the entry, so this is the case of a player who has made no choice.
    SharedPreference.set("PUSH_NOTIFICATION", nullptr);
    onPushRegistration("token-2");
    EXPECT_EQ(SharedPreference.getEnviroment().device_token, "token-2");
    EXPECT_EQ(badge, 0);
    setBadgeSetter(nullptr);
}

}  // namespace
