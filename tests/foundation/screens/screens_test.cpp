// The offline banner and the redownload alert on real pixels, written out as screenshots.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "foundation/config.h"
#include "foundation/main.h"
#include "foundation/preference.h"
#include "foundation/prefix.h"
#include "platform/alert.h"
#include "platform/sdl/sdltestwindow.h"

using namespace foundation;

namespace {

// Both base folders lie under a fresh temporary folder, so the tests neither read nor leave files
// elsewhere.
struct Screens : ::testing::Test {
    platform::sdl::SdlTestWindow window{{.width = 960, .height = 640, .suite = "foundation"}};
    std::filesystem::path temp;

    Screens() {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/varoz-screens-XXXXXX";
        temp = mkdtemp(pattern);
        window.rt().setBaseDirectory(platform::BaseDir::Documents, temp / "documents");
        // Nothing creates this folder or puts an image in it, which is what makes runMain report
        // missing resources below.
        window.rt().setBaseDirectory(platform::BaseDir::Resource, temp / "resource");
        config().deviceId = "0123456789abcdef0123456789abcdef";
        resetStartup();
    }
    ~Screens() override {
        // Start-up state is dropped while the folders it was pointed at still exist.
        resetStartup();
        std::filesystem::remove_all(temp);
    }
};

TEST_F(Screens, OfflineBanner) {
    startNetworkBanner(true);
    networkStatusChanged({false, false});
    window.advance(100);
    auto file = window.screenshot("network_banner");
    EXPECT_TRUE(std::filesystem::exists(file));
    auto banner = networkBanner();
    ASSERT_TRUE(banner);
    EXPECT_TRUE(banner->isVisible);
    // The banner's dark plate sits at the top centre of the content (scale 2 here).
    auto plate = window.pixel(480, 2 * 20 + 4);
    EXPECT_LT(plate.r, 200);
}

TEST_F(Screens, RedownloadAlert) {
    MainOptions o;
    o.device.id = config().deviceId;
    o.device.uiLanguage = "en";
    o.seed = 1;
    EXPECT_EQ(runMain(o), StartResult::MissingResources);
    window.advance(50);
    window.screenshot("redownload_alert");
    // No alert presenter is set in this file, so the alert is looked up among the platform's own
    // for this window's runtime.
    ASSERT_EQ(platform::Alerts::of(window.rt()).openAlerts().size(), 1u);
}

}  // namespace
