/*
 * Checks how settings are put together from built-in defaults, a JSON file and VAROZ_ environment
 * variables, and how the server addresses are derived from them. Files are written into a
 * temporary folder and loaded by path, while tests of single values go through fromMap and need no
 * file. Bad input never fails a load here: the default stays and a warning reaches the callback,
 * which the tests count.
 */
#include "platform/settings.h"

#include <gtest/gtest.h>

#include "platform/services_fixtures.h"

namespace platform {
namespace {

using platform::testing::ScopedEnv;
using platform::testing::TempDir;

TEST(Settings, DefaultsWithoutFile) {
    // A variable beats the default, so one left set in the developer's shell would change the flag
    // expected below.
    ScopedEnv env("VAROZ_APP_FLAG", std::nullopt);
    auto s = Settings::load("/nonexistent/settings.json");
    EXPECT_EQ(s.environment(), "device");
    EXPECT_FALSE(s.isSimulator());
    EXPECT_EQ(s.siteAddress(), "http://127.0.0.1:9000");
    EXPECT_EQ(s.apiAddress(), "http://127.0.0.1:9000");
    EXPECT_EQ(s.appFlag(), "0000");
    EXPECT_EQ(s.deviceId(), "");
    EXPECT_EQ(s.windowScale(), 2);
    EXPECT_FALSE(s.windowSize());
    EXPECT_EQ(s.socialAppId(), "000000000000000");
    EXPECT_EQ(s.manifestLabel(), "varoz-ledger");
    EXPECT_EQ(s.manifestVersion(), "1");
    EXPECT_EQ(s.devScreen(), "");
    EXPECT_TRUE(s.warnings().empty());
}

TEST(Settings, VariableBeatsFileBeatsDefault) {
    TempDir dir;
    // Each key shows one source winning: app_flag and api_port come from the file, manifest_label
    // is overridden by the variable, and manifest_version falls back to its default. The unknown
    // key must pass without a warning.
    testing::writeText(dir.path() / "settings.json",
                       R"({"app_flag":"1234","manifest_label":"file","api_port":9100,
                           "unknown_key":true})");
    ScopedEnv env("VAROZ_MANIFEST_LABEL", "variable");
    auto s = Settings::load(dir.path() / "settings.json");
    EXPECT_EQ(s.appFlag(), "1234");
    EXPECT_EQ(s.manifestLabel(), "variable");
    EXPECT_EQ(s.apiPort(), 9100);
    EXPECT_EQ(s.manifestVersion(), "1");
    EXPECT_TRUE(s.warnings().empty());
}

TEST(Settings, DefaultFileIsBesideTheDocuments) {
    TempDir dir;
    // loadDefault takes no path, so the data folder is redirected to the temporary one, where it
    // looks for varoz/settings.json.
    ScopedEnv xdg("XDG_DATA_HOME", dir.path().string());
    ScopedEnv env("VAROZ_APP_FLAG", std::nullopt);
    testing::writeText(dir.path() / "varoz" / "settings.json", R"({"app_flag":"4321"})");
    EXPECT_EQ(Settings::loadDefault().appFlag(), "4321");
}

TEST(Settings, MalformedFileGivesDefaultsAndOneWarning) {
    TempDir dir;
    // The first text is cut off and does not parse; the second is valid JSON but an array, not an
    // object. Both must give one warning, not one per setting.
    for (std::string text : {"{\"app_flag\":", "[1,2]"}) {
        testing::writeText(dir.path() / "settings.json", text);
        std::vector<std::string> seen;
        auto s = Settings::load(dir.path() / "settings.json",
                                [&](const std::string& w) { seen.push_back(w); });
        EXPECT_EQ(s.appFlag(), "0000");
        EXPECT_EQ(seen.size(), 1u) << text;
    }
}

TEST(Settings, MalformedValuesWarnNamingTheKey) {
    struct Case {
        std::string key, value;
    };
    for (const auto& c : std::vector<Case>{{"app_flag", "12a4"},
                                           {"app_flag", "123"},
                                           {"api_port", "70000"},
                                           {"window_scale", "two"},
                                           {"window_size", "960-640"},
                                           {"server_live", "ftp://x"},
                                           {"device_id", "has space"},
                                           {"environment", ""},
                                           {"dev_screen", "banana"}}) {
        std::vector<std::string> seen;
        auto s =
            Settings::fromMap({{c.key, c.value}}, [&](const std::string& w) { seen.push_back(w); });
        // A rejected value must leave the same text as a default-constructed Settings. For
        // example, port 70000 is above 65535, so api_port keeps its default.
        EXPECT_EQ(s.text(c.key), Settings().text(c.key)) << c.key;
        ASSERT_EQ(seen.size(), 1u) << c.key;
        EXPECT_NE(seen[0].find(c.key), std::string::npos);
    }
}

TEST(Settings, AddressesFollowEnvironment) {
    auto s = Settings::fromMap({{"environment", "simulator"},
                                {"server_test", "https://test.example:8443/site/"},
                                {"server_live", "http://live.example/"},
                                {"api_port", "9001"},
                                {"window_size", "960x640"}});
    EXPECT_EQ(s.siteAddress(), "https://test.example:8443/site/");
    EXPECT_EQ(s.apiAddress(), "https://test.example:9001");
    EXPECT_EQ(s.reachabilityTarget().host, "test.example");
    EXPECT_EQ(s.reachabilityTarget().port, 8443);
    EXPECT_EQ(s.windowSize(), (std::pair{960, 640}));
    // With no environment given, the default one selects server_live. An explicit
    // reachability_host replaces both the host and the port taken from the site.
    auto live = Settings::fromMap(
        {{"server_live", "http://live.example/"}, {"reachability_host", "probe.example:81"}});
    EXPECT_EQ(live.apiAddress(), "http://live.example:9000");
    EXPECT_EQ(live.reachabilityTarget().host, "probe.example");
    EXPECT_EQ(live.reachabilityTarget().port, 81);
}

}  // namespace
}  // namespace platform
