/*
 * Checks which addresses are handed to the URL opener, what happens when no opener program can be
 * found, and the quit flag. The first test replaces the opener with a recorder, so nothing is
 * launched.
 */
#include "platform/system.h"

#include <gtest/gtest.h>

#include "platform/services_fixtures.h"

namespace platform {
namespace {

TEST(System, OpenUrlPassesOnlyWebAddressesUnchanged) {
    System system;
    std::vector<std::string> opened;
    system.setUrlOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    EXPECT_TRUE(system.openURL("https://example.org/a?b=1"));
    EXPECT_TRUE(system.openURL("HTTP://EXAMPLE.ORG"));
    // Near misses: other schemes, a single slash, a missing host, spaces and control characters.
    // Each must be refused before the opener is called.
    for (std::string bad : std::vector<std::string>{
             "javascript:alert(1)", "file:///etc/passwd", "http:/x", "http://a b", "", "http://",
             "http:///path", "https://x\x7f", "https://x/\n", "ftp://example.org", "-x"}) {
        EXPECT_FALSE(system.openURL(bad)) << bad;
    }
    EXPECT_EQ(opened,
              (std::vector<std::string>{"https://example.org/a?b=1", "HTTP://EXAMPLE.ORG"}));
}

TEST(System, RealOpenerFailsWithoutXdgOpen) {
    platform::testing::TempDir empty;
    // An empty folder as the whole search path hides xdg-open. It is declared after the folder, so
    // PATH is restored before the folder is deleted.
    platform::testing::ScopedEnv path("PATH", empty.path().string());
    System system;
    EXPECT_FALSE(system.openURL("https://example.org/"));
}

TEST(System, QuitAndMemory) {
    System system;
    EXPECT_FALSE(system.quitRequested());
    system.requestQuit();
    EXPECT_TRUE(system.quitRequested());
    // Zero under AddressSanitizer, whose allocator mallinfo does not see.
    EXPECT_GE(System::memoryInUseKilobytes(), 0);
    System::collectGarbage();
}

}  // namespace
}  // namespace platform
