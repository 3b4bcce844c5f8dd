/*
 * Checks the offline banner: it pulses while the network is down, hides when it returns, and each
 * reported state is stored in the environment table. The tests feed status reports by hand, move
 * the harness clock and then read both the banner and the stored type.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/filesystem.h"
#include "foundation/fixtures.h"
#include "foundation/preference.h"

using namespace foundation;

namespace {

struct Banner : ::testing::Test, ftest::DocumentsFixture {
    // Reads the saved table rather than the live preference. An empty string means that nothing
    // was stored, which differs from the stored word "none".
    std::string storedNetworkType() {
        auto env = safeLoadTable(".environment");
        return env ? env->value("network_type", "") : "";
    }
};

TEST_F(Banner, PulsesWhileOfflineAndHidesWhenBack) {
    startNetworkBanner(true);
    auto banner = networkBanner();
    ASSERT_TRUE(banner);
    EXPECT_FALSE(banner->isVisible);
    EXPECT_DOUBLE_EQ(banner->y, 20);
    EXPECT_NEAR(banner->x + banner->width() / 2, 240, 1e-9);
    ASSERT_NE(harness.find("network_banner"), nullptr);

    networkStatusChanged({false, false});
    EXPECT_TRUE(banner->isVisible);
    EXPECT_EQ(storedNetworkType(), "none");
    EXPECT_EQ(SharedPreference.getEnviroment().network_type, "none");
    // Ticks of the 30 ms timer fall in the frames at 33, 67 and 100 ms.
    const double at[] = {34, 67, 100};
    double now = 0;
    for (int n = 1; n <= 3; ++n) {
        // advance() takes a span and not a point in time, so the steps are 34, 33 and 33 ms.
        harness.advance(at[n - 1] - now);
        now = at[n - 1];
        // The opacity swings around 0.7 by at most 0.3. At the first tick it is 0.7 + 0.3 * sin(1
        // / pi), about 0.794.
        EXPECT_NEAR(banner->alpha, 0.7 + 0.3 * std::sin(n / M_PI), 1e-12) << n;
    }
    // A second offline report does not start a second pulse.
    networkStatusChanged({false, false});
    EXPECT_TRUE(networkBannerPulsing());

    networkStatusChanged({false, true});
    EXPECT_FALSE(banner->isVisible);
    EXPECT_EQ(storedNetworkType(), "wifi");
    // The banner hides at once, but the pulse ends only with a later timer tick, so its state is
    // checked after 34 ms.
    harness.advance(34);
    EXPECT_FALSE(networkBannerPulsing());

    networkStatusChanged({true, true});
    EXPECT_EQ(storedNetworkType(), "cellualr");
}

TEST_F(Banner, WithoutReportsThereIsNoBanner) {
    startNetworkBanner(false);
    EXPECT_FALSE(networkBanner());
    // Even without a banner the type is stored, as "none".
    EXPECT_EQ(storedNetworkType(), "none");
    EXPECT_EQ(harness.find("network_banner"), nullptr);
}

}  // namespace
