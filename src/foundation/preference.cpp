#include "foundation/preference.hpp"

#include <algorithm>
#include <cctype>

#include "foundation/addedformat.hpp"
#include "foundation/addedlocalization.hpp"
#include "foundation/addedlog.hpp"
#include "foundation/addedstring.hpp"
#include "foundation/config.hpp"
#include "foundation/filesystem.hpp"
#include "foundation/translatejson.hpp"
#include "platform/digest.h"

namespace foundation {

TempPreferenceStore TempPreference;
SharedPreferenceStore SharedPreference;

namespace {

constexpr const char* kRedacted = "<redacted>";
constexpr const char* kSecretKeys[] = {"facebook_token", "facebook_expiration", "device_token"};

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::function<void()>& quitHandler() {
    static std::function<void()> h;
    return h;
}

}  // namespace

std::optional<std::string> storedText(const nlohmann::json& value) {
    if (value.is_null()) return std::nullopt;
    if (value.is_boolean()) {
        if (!value.get<bool>()) return std::nullopt;
        return "true";
    }
    if (value.is_number()) return numberText(value.get<double>());
    if (value.is_string()) return value.get<std::string>();
    return Json.execute(value).get<std::string>();
}

bool isSecretKey(std::string_view key) {
    const std::string k = lower(key);
    for (const char* s : kSecretKeys)
        if (k == s) return true;
    return false;
}

// ---- TempPreference ----

std::optional<std::string> TempPreferenceStore::get(const std::string& section,
                                                    const std::string& key) const {
    auto s = sections_.find(section);
    if (s == sections_.end()) return std::nullopt;
    auto v = s->second.find(key);
    if (v == s->second.end()) return std::nullopt;
    return v->second;
}

std::string TempPreferenceStore::get(const std::string& section, const std::string& key,
                                     const std::string& def) const {
    return get(section, key).value_or(def);
}

std::string TempPreferenceStore::get(const std::string& section, const std::string& key,
                                     const char* def) const {
    return get(section, key, std::string(def ? def : ""));
}

double TempPreferenceStore::get(const std::string& section, const std::string& key,
                                double def) const {
    auto v = get(section, key);
    if (!v) return def;
    return readNumber(*v).value_or(def);
}

double TempPreferenceStore::get(const std::string& section, const std::string& key, int def) const {
    return get(section, key, static_cast<double>(def));
}

bool TempPreferenceStore::get(const std::string& section, const std::string& key, bool def) const {
    auto v = get(section, key);
    if (!v) return def;
    return *v == "true";
}

nlohmann::json TempPreferenceStore::get(const std::string& section, const std::string& key,
                                        const nlohmann::json& def) const {
    auto v = get(section, key);
    if (!v) return def;
    return *v;
}

void TempPreferenceStore::set(const std::string& section, const std::string& key,
                              const nlohmann::json& value) {
    auto text = storedText(value);
    auto& s = sections_[section];
    if (text) {
        s[key] = std::move(*text);
    } else {
        s.erase(key);
    }
}

double TempPreferenceStore::add(const std::string& section, const std::string& key, double delta,
                                double def) {
    double sum = get(section, key, def) + delta;
    set(section, key, sum);
    return sum;
}

void TempPreferenceStore::clear(const std::string& section) {
    sections_[section].clear();
}

std::string TempPreferenceStore::dump() const {
    std::string out;
    for (const auto& [section, values] : sections_)
        for (const auto& [key, value] : values)
            out += section + ":" + key + ":" + (isSecretKey(key) ? kRedacted : value) + "\n";
    log(out);
    return out;
}

// ---- EnvironmentRecord ----

nlohmann::json toJson(const EnvironmentRecord& r) {
    nlohmann::json j = {
        {"device_name", r.device_name},
        {"device_id", r.device_id},
        {"device_model", r.device_model},
        {"device_max_texture_size", r.device_max_texture_size},
        {"device_screen_width", r.device_screen_width},
        {"device_screen_height", r.device_screen_height},
        {"environment", r.environment},
        {"platform_architecture", r.platform_architecture},
        {"platform_name", r.platform_name},
        {"platform_version", r.platform_version},
        {"app_build", r.app_build},
        {"ostrel_build", r.ostrel_build},
        {"ui_language", r.ui_language},
        {"locale_country", r.locale_country},
        {"locale_identifier", r.locale_identifier},
        {"locale_language", r.locale_language},
    };
    if (r.device_token) j["device_token"] = *r.device_token;
    if (r.network_type) j["network_type"] = *r.network_type;
    return j;
}

nlohmann::json redacted(const nlohmann::json& record) {
    nlohmann::json out = record;
    if (!out.is_object()) return out;
    for (auto it = out.begin(); it != out.end(); ++it)
        if (isSecretKey(it.key())) *it = kRedacted;
    return out;
}

// ---- SharedPreference ----

std::string SharedPreferenceStore::storedKey(std::string_view key) {
    return platform::hmacMd5Hex(stringToHex(lower(key)), config().deviceId);
}

std::optional<std::string> SharedPreferenceStore::get(std::string_view key) const {
    auto it = values_.find(storedKey(key));
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::string SharedPreferenceStore::get(std::string_view key, const std::string& def) const {
    return get(key).value_or(def);
}

std::string SharedPreferenceStore::get(std::string_view key, const char* def) const {
    return get(key, std::string(def ? def : ""));
}

double SharedPreferenceStore::get(std::string_view key, double def) const {
    auto v = get(key);
    if (!v) return def;
    return readNumber(*v).value_or(def);
}

double SharedPreferenceStore::get(std::string_view key, int def) const {
    return get(key, static_cast<double>(def));
}

bool SharedPreferenceStore::get(std::string_view key, bool def) const {
    auto v = get(key);
    if (!v) return def;
    return *v == "true";
}

nlohmann::json SharedPreferenceStore::get(std::string_view key, const nlohmann::json& def) const {
    auto v = get(key);
    if (!v) return def;
    return *v;
}

void SharedPreferenceStore::set(std::string_view key, const nlohmann::json& value) {
    auto text = storedText(value);
    const std::string k = storedKey(key);
    if (text) {
        values_[k] = std::move(*text);
    } else {
        values_.erase(k);
    }
    if (key == "language") languageCheck();
}

double SharedPreferenceStore::add(std::string_view key, double delta, double def) {
    double sum = get(key, def) + delta;
    set(key, sum);
    return sum;
}

bool SharedPreferenceStore::save() {
    nlohmann::json file = nlohmann::json::object();
    for (const auto& [k, v] : values_) file[k] = stringToHex(v);
    return safeSaveTable(file, ".preference");
}

void SharedPreferenceStore::clear() {
    values_.clear();
    save();
}

std::string SharedPreferenceStore::dump() const {
    std::vector<std::string> secret;
    for (const char* s : kSecretKeys) secret.push_back(storedKey(s));
    std::string out;
    for (const auto& [k, v] : values_) {
        bool hidden = std::find(secret.begin(), secret.end(), k) != secret.end();
        out += k + " : " + (hidden ? std::string(kRedacted) : stringToHex(v)) + "\n";
    }
    log(out);
    return out;
}

void SharedPreferenceStore::setDeviceToken(const std::string& token) {
    environment_.device_token = token;
}

void SharedPreferenceStore::load() {
    values_.clear();
    auto file = safeLoadTable(".preference");
    if (!file || !file->is_object()) return;
    for (auto it = file->begin(); it != file->end(); ++it) {
        if (!it->is_string()) continue;
        auto text = hexToString(it->get<std::string>());
        if (!text) continue;
        values_[it.key()] = std::move(*text);
    }
}

std::string currentLanguage() {
    if (auto stored = SharedPreference.get("language")) return *stored;
    const std::string device = lower(config().platformLanguage);
    if (device == "en" || device == "ko" || device == "ja") return device;
    return "en";
}

void setQuitHandler(std::function<void()> handler) {
    quitHandler() = std::move(handler);
}

void quitApp() {
    SharedPreference.save();
    if (quitHandler()) quitHandler()();
}

}  // namespace foundation
