/*
 * Checks how a device id is chosen, how a locale is read from the environment and what the device
 * description reports. The id tests work in a temporary folder whose source files do not exist at
 * first, so a test picks the source by what it writes: an override from the environment beats a
 * machine-id file, and a stored random id is the last resort.
 */
#include "platform/device.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/services_fixtures.h"

namespace platform {
namespace {

using platform::testing::ScopedEnv;
using platform::testing::TempDir;

bool isLowerHex32(const std::string& s) {
    return s.size() == 32 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

class DeviceIdTest : public ::testing::Test {
  protected:
    TempDir dir;
    // Built from dir, so dir has to stay declared above it.
    DeviceIdSources sources{{dir.path() / "machine-id", dir.path() / "dbus-machine-id"},
                            dir.path() / "device-id"};
    Settings settings;
};

TEST_F(DeviceIdTest, DerivedFromMachineIdAndStableAcrossProcesses) {
    testing::writeText(dir.path() / "machine-id", "0123456789abcdef0123456789abcdef\n");
    std::string id = deviceIdFor(settings, sources);
    EXPECT_TRUE(isLowerHex32(id)) << id;
    // The raw machine id must not show through. Its two halves are the same 16 digits, so this one
    // search covers both.
    EXPECT_EQ(id.find("0123456789abcdef"), std::string::npos);

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string other = deviceIdFor(settings, sources);
        (void)!::write(fds[1], other.data(), other.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    char buffer[64] = {};
    // The id is 32 bytes, so one read takes it whole. A failed read gives -1, which the clamp
    // below turns into an empty string and so a mismatch.
    ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    ::close(fds[0]);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0))), id);

    testing::writeText(dir.path() / "machine-id", "fedcba9876543210fedcba9876543210\n");
    EXPECT_NE(deviceIdFor(settings, sources), id);
    EXPECT_FALSE(std::filesystem::exists(sources.storedIdFile));
}

TEST_F(DeviceIdTest, SecondMachineIdFileWhenFirstIsEmpty) {
    // Blanks alone count as empty, so the second file is used. Its three characters still become a
    // full 32-digit id.
    testing::writeText(dir.path() / "machine-id", "  \n");
    testing::writeText(dir.path() / "dbus-machine-id", "abc");
    EXPECT_TRUE(isLowerHex32(deviceIdFor(settings, sources)));
    EXPECT_FALSE(std::filesystem::exists(sources.storedIdFile));
}

TEST_F(DeviceIdTest, RandomFallbackMadeOnceAndKept) {
    std::string first = deviceIdFor(settings, sources);
    EXPECT_TRUE(isLowerHex32(first));
    // A random id can only repeat if the first call stored it.
    EXPECT_EQ(deviceIdFor(settings, sources), first);
    EXPECT_TRUE(std::filesystem::exists(sources.storedIdFile));
}

TEST_F(DeviceIdTest, SettingOverrides) {
    testing::writeText(dir.path() / "machine-id", "0123456789abcdef0123456789abcdef\n");
    ScopedEnv env("VAROZ_DEVICE_ID", "fixed42");
    // none.json is never written, so the override comes from the environment alone. It is returned
    // as it stands, not turned into hex.
    auto s = Settings::load(dir.path() / "none.json");
    EXPECT_EQ(deviceIdFor(s, sources), "fixed42");
}

TEST(Locale, FromEnvironmentInOrder) {
    // Both outrank or could hide LANG, so they are cleared first.
    ScopedEnv all("LC_ALL", std::nullopt), messages("LC_MESSAGES", std::nullopt);
    {
        ScopedEnv lang("LANG", "ko_KR.UTF-8");
        auto l = localeFromEnvironment();
        EXPECT_EQ(l.language, "ko");
        EXPECT_EQ(l.country, "KR");
        EXPECT_EQ(l.identifier, "ko_KR");
        // LANG is still set to Korean here, so LC_ALL must win.
        ScopedEnv lcAll("LC_ALL", "ja_JP.UTF-8");
        EXPECT_EQ(localeFromEnvironment().language, "ja");
    }
    for (const char* unknown : {"C", "POSIX", "C.UTF-8", ""}) {
        ScopedEnv lang("LANG", unknown);
        auto l = localeFromEnvironment();
        EXPECT_EQ(l.language, "unknown") << unknown;
        EXPECT_EQ(l.country, "unknown");
    }
    EXPECT_EQ(parseLocale("en").country, "unknown");
    EXPECT_EQ(parseLocale("de_DE@euro").identifier, "de_DE");
}

TEST(DeviceInfo, PlatformFacts) {
    TempDir dir;
    // With no machine-id files listed, the id has to come from the fallback file.
    auto d = readDeviceInfo(Settings(), {{}, dir.path() / "device-id"});
    EXPECT_EQ(d.platformName, "Linux");
    EXPECT_FALSE(d.platformVersion.empty());
    EXPECT_FALSE(d.architecture.empty());
    EXPECT_FALSE(d.model.empty());
    EXPECT_EQ(d.environment, "device");
    EXPECT_TRUE(isLowerHex32(d.id));
}

}  // namespace
}  // namespace platform
