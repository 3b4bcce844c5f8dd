#pragma once
// The game's settings: R/settings.json (a JSON object), each key overridden by the
// environment variable VAROZ_<KEY>; variable over file over default. Read once at start-up.
// A malformed value falls back to its default with one warning naming the key.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct HostPort {
    std::string host;
    int port = 80;
};

class Settings {
  public:
    using Warn = std::function<void(const std::string&)>;

    // Defaults only.
    Settings();
    // The file (missing is fine) and the environment; warnings go to `warn` (stderr when null).
    static Settings load(const std::filesystem::path& file, const Warn& warn = {});
    // R/settings.json and the environment.
    static Settings loadDefault(const Warn& warn = {});
    // From given texts as if they came from the environment; for tests.
    static Settings fromMap(const std::map<std::string, std::string>& values,
                            const Warn& warn = {});

    const std::string& environment() const { return text("environment"); }
    bool isSimulator() const { return environment() == "simulator"; }
    const std::string& serverLive() const { return text("server_live"); }
    const std::string& serverTest() const { return text("server_test"); }
    // The test address for "simulator", the live one otherwise.
    const std::string& siteAddress() const { return isSimulator() ? serverTest() : serverLive(); }
    int apiPort() const { return apiPort_; }
    // The site's scheme and host with the API port, e.g. "http://127.0.0.1:9000".
    std::string apiAddress() const;
    const std::string& appFlag() const { return text("app_flag"); }
    // Empty when unset.
    const std::string& deviceId() const { return text("device_id"); }
    const std::string& developerDeviceId() const { return text("developer_device_id"); }
    int windowScale() const { return windowScale_; }
    // Width and height from "WxH"; nothing when unset.
    std::optional<std::pair<int, int>> windowSize() const { return windowSize_; }
    // Megabytes of pictures kept decoded once nothing draws them, for the next that does.
    int textureBudgetMb() const { return textureBudgetMb_; }
    const std::string& socialAppId() const { return text("social_app_id"); }
    const std::string& storeUrlAndroid() const { return text("store_url_android"); }
    const std::string& storeUrlIos() const { return text("store_url_ios"); }
    // The host the network banner watches: the setting, else the site address's.
    HostPort reachabilityTarget() const;
    const std::string& manifestLabel() const { return text("manifest_label"); }
    const std::string& manifestVersion() const { return text("manifest_version"); }
    const std::string& projectPath() const { return text("project_path"); }
    const std::string& resourceRoot() const { return text("resource_root"); }
    // A screen that nothing opens, opened over the lobby in the simulator environment:
    // "help", "elemental", "shop", or "" for none.
    const std::string& devScreen() const { return text("dev_screen"); }

    // Any key as text (its default when unknown).
    const std::string& text(std::string_view key) const;
    const std::vector<std::string>& warnings() const { return warnings_; }

  private:
    void apply(const std::string& key, const std::string& value, const char* source);
    void warn(const std::string& message);

    std::map<std::string, std::string, std::less<>> values_;
    int apiPort_ = 9000;
    int windowScale_ = 2;
    int textureBudgetMb_ = 64;
    std::optional<std::pair<int, int>> windowSize_;
    std::vector<std::string> warnings_;
    Warn warn_;
};

// Scheme, host and port of an http(s) URL; nothing when it is none.
struct UrlParts {
    std::string scheme;  // lower case
    std::string host;
    std::optional<int> port;
};
std::optional<UrlParts> splitHttpUrl(std::string_view url);

}  // namespace platform
