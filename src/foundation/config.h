#pragma once
// The global configuration that start-up fixes before any screen exists.
#include <optional>
#include <string>

namespace foundation {

struct Config {
    std::string APP_BUILD = "1.2.1";
    std::string APP_FLAG;
    bool IS_SIMULATOR = false;
    bool IS_DEVICE = false;
    bool IS_DEBUG = true;
    bool IS_MAKE_RESOURCE = false;
    bool IS_SHOW_STATICS = false;
    std::string PROJECT_ABSOLUTE_PATH;
    std::string DOMAIN_URL;
    std::string DOMAIN;
    std::string DOMAIN_API;
    std::string DOMAIN_VERSION;
    std::optional<bool> MODE_DEV;

    // Device facts and build settings that several modules read after start-up.
    std::string deviceId;
    // The device's language as the platform reports it (before the en/ko/ja rule).
    std::string platformLanguage;
    std::string developerDeviceId;
    std::string manifestLabel;
    std::string manifestVersion;
    std::string reachabilityHost;
    // The store pages the review prompt opens.
    std::string storeUrlAndroid;
    std::string storeUrlIos;
};

Config& config();

// DOMAIN, DOMAIN_API and DOMAIN_VERSION from DOMAIN_URL: the API sits on port 9000 of the
// site's scheme and host.
void setServerAddresses(Config& c, const std::string& siteUrl);

}  // namespace foundation
