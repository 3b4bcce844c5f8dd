#pragma once
// The two process-wide stores (persistent SharedPreference, in-memory TempPreference), the
// environment record sent to the server, the network banner, quitApp and currentLanguage.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/device.h"
#include "platform/display.h"

namespace foundation {

// The stored text of a value; nothing means "remove the key" (nothing or false). Records
// and lists are stored as their JSON text.
std::optional<std::string> storedText(const nlohmann::json& value);

// Values that dumps never show.
bool isSecretKey(std::string_view key);

class TempPreferenceStore {
  public:
    std::optional<std::string> get(const std::string& section, const std::string& key) const;
    // With a default: the stored text, or the default unchanged in its own type.
    std::string get(const std::string& section, const std::string& key,
                    const std::string& def) const;
    std::string get(const std::string& section, const std::string& key, const char* def) const;
    // Stored text that does not read as a number gives the default.
    double get(const std::string& section, const std::string& key, double def) const;
    double get(const std::string& section, const std::string& key, int def) const;
    bool get(const std::string& section, const std::string& key, bool def) const;
    nlohmann::json get(const std::string& section, const std::string& key,
                       const nlohmann::json& def) const;

    void set(const std::string& section, const std::string& key, const nlohmann::json& value);
    // The stored number (the default when absent or not numeric) plus delta, stored.
    double add(const std::string& section, const std::string& key, double delta, double def = 0);
    void clear(const std::string& section);
    // Every section, for a fresh process in tests.
    void clearAll() { sections_.clear(); }
    // section:key:value per entry; secret values redacted.
    std::string dump() const;

    const std::map<std::string, std::map<std::string, std::string>>& sections() const {
        return sections_;
    }

  private:
    std::map<std::string, std::map<std::string, std::string>> sections_;
};

extern TempPreferenceStore TempPreference;

struct EnvironmentRecord {
    std::string device_name = "unknown";
    std::string device_id = "unknown";
    std::string device_model = "unknown";
    std::string device_max_texture_size = "unknown";
    double device_screen_width = 0;
    double device_screen_height = 0;
    std::string environment = "unknown";
    std::string platform_architecture = "unknown";
    std::string platform_name = "unknown";
    std::string platform_version = "unknown";
    std::string app_build;
    std::string ostrel_build = "unknown";
    std::string ui_language = "unknown";
    std::string locale_country = "unknown";
    std::string locale_identifier = "unknown";
    std::string locale_language = "unknown";
    std::optional<std::string> device_token;
    std::optional<std::string> network_type;
};

// The wire form, field names letter for letter.
nlohmann::json toJson(const EnvironmentRecord& record);
// For debug output: the secret fields show as "<redacted>".
nlohmann::json redacted(const nlohmann::json& record);

class SharedPreferenceStore {
  public:
    std::optional<std::string> get(std::string_view key) const;
    std::string get(std::string_view key, const std::string& def) const;
    std::string get(std::string_view key, const char* def) const;
    double get(std::string_view key, double def) const;
    double get(std::string_view key, int def) const;
    bool get(std::string_view key, bool def) const;
    nlohmann::json get(std::string_view key, const nlohmann::json& def) const;

    // In memory only; exactly "language" re-reads the display language.
    void set(std::string_view key, const nlohmann::json& value);
    double add(std::string_view key, double delta, double def = 0);
    // Writes the whole map to ".preference" (signed).
    bool save();
    // Empties the map and writes it at once.
    void clear();
    std::string dump() const;

    void setDeviceToken(const std::string& token);
    EnvironmentRecord getEnviroment() const { return environment_; }
    EnvironmentRecord& environment() { return environment_; }

    // Reads ".preference" (an unreadable or foreign file gives an empty store).
    void load();
    // The stored key of a key: HMAC-MD5 of its lower-case hex, keyed with the device id.
    static std::string storedKey(std::string_view key);
    const std::map<std::string, std::string>& storedMap() const { return values_; }

  private:
    // stored key -> plain text
    std::map<std::string, std::string> values_;
    EnvironmentRecord environment_;
};

extern SharedPreferenceStore SharedPreference;

// The stored "language" (en, ko or ja; "en" for any other), else the device language when
// it is one of them, else "en".
std::string currentLanguage();
// Saves the persistent store, then ends the application.
void quitApp();
// How quitApp ends the application (start-up installs the platform's quit).
void setQuitHandler(std::function<void()> handler);

// What a reachability report says about the watched host.
struct NetworkStatus {
    bool cellular = false;
    bool wifi = false;
};
// "cellualr" (spelled so on the wire) wins over "wifi"; else "none".
std::string networkTypeOf(const NetworkStatus& status);

// The banner: without status reports, network_type is "none" once and there is no banner.
void startNetworkBanner(bool canReport);
// A reachability report: records network_type, writes ".environment", shows or hides the
// banner.
void networkStatusChanged(const NetworkStatus& status);
// The banner group while one exists (tests look at it).
std::shared_ptr<platform::Group> networkBanner();
bool networkBannerPulsing();

// The record's facts from the device, the build and the display.
void buildEnvironmentRecord(const platform::DeviceInfo& device);

// Loading the module: the stored map, the environment record. The banner starts apart,
// once reachability is known.
void loadPreference(const platform::DeviceInfo& device);

}  // namespace foundation
