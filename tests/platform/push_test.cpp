/*
 * Checks that injected notifications wait for the next frame before the listener hears them, in
 * the order they were injected, and that the registration token is remembered.
 */
#include "platform/push.h"

#include <gtest/gtest.h>

#include "platform/testing/harness.h"

namespace platform {
namespace {

TEST(Push, InjectedRegistrationArrivesFromAFrame) {
    platform::testing::Harness h;
    Push push(h.rt());
    std::vector<NotificationEvent> events;
    push.setNotificationListener([&](const NotificationEvent& e) { events.push_back(e); });
    EXPECT_EQ(push.registrationToken(), "");
    push.inject({"remoteRegistration", "tok"});
    push.inject({"remote", ""});
    EXPECT_TRUE(events.empty());
    h.step();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, "remoteRegistration");
    EXPECT_EQ(events[0].token, "tok");
    EXPECT_EQ(events[1].type, "remote");
    // The later remote event leaves the token from the registration in place.
    EXPECT_EQ(push.registrationToken(), "tok");

    push.setBadge(3);
    push.setBadge(0);
    EXPECT_EQ(push.badge(), 0);
}

}  // namespace
}  // namespace platform
