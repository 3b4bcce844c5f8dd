#pragma once
// Facts about the machine for the environment record and the platform checks. Every fact
// that cannot be read is "unknown".
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/settings.h"

namespace platform {

struct LocaleInfo {
    std::string language = "unknown";    // "ko"
    std::string country = "unknown";     // "KR"
    std::string identifier = "unknown";  // "ko_KR"
};

// "ko_KR.UTF-8" → ko, KR, ko_KR; "C", "POSIX" and "" → unknown.
LocaleInfo parseLocale(std::string_view locale);
// From the first non-empty of LC_ALL, LC_MESSAGES and LANG.
LocaleInfo localeFromEnvironment();

struct DeviceIdSources {
    // Read in order; the first non-empty one wins.
    std::vector<std::filesystem::path> machineIdFiles = {"/etc/machine-id",
                                                         "/var/lib/dbus/machine-id"};
    // Where the random fallback id is kept.
    std::filesystem::path storedIdFile = dataRoot() / "device-id";
};

// The device_id setting, else a digest of the machine id (which never leaves the machine),
// else a random id made once and kept. 32 lower-case hex digits unless the setting says other.
std::string deviceIdFor(const Settings& settings, const DeviceIdSources& sources);

struct DeviceInfo {
    std::string id;
    std::string name;             // host name
    std::string model;            // DMI product name
    std::string platformName;     // "Linux"
    std::string platformVersion;  // kernel release
    std::string architecture;     // "x86_64"
    std::string build;            // our compiled-in build text
    std::string environment;      // "device" or "simulator"
    LocaleInfo locale;
    std::string uiLanguage;  // the locale's language
    // Filled in by the display backend once it knows.
    std::optional<int> maxTextureSize;
};

DeviceInfo readDeviceInfo(const Settings& settings, const DeviceIdSources& sources);

}  // namespace platform
