/*
 * Keeps settings as text, in one store that can be saved and one held in memory, and records the
 * device and its connection. Both stores pass values through storedText on writing and convert
 * back by the type of the default on reading. SharedPreference must be loaded before the
 * environment record is built, because the record takes its language from there. After that,
 * network reports update the record, write it out and show or hide a banner whose state is shared
 * by the functions at the end.
 */
#include "foundation/preference.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "foundation/addedformat.h"
#include "foundation/addedlocalization.h"
#include "foundation/addedlog.h"
#include "foundation/addedstring.h"
#include "foundation/config.h"
#include "foundation/filesystem.h"
#include "foundation/translatejson.h"
#include "platform/digest.h"
#include "platform/runtime.h"

namespace foundation {

TempPreferenceStore TempPreference;
SharedPreferenceStore SharedPreference;

namespace {

constexpr const char* kRedacted = "<redacted>";
// These must be lower case, because isSecretKey lower-cases its argument before comparing.
// SharedPreference's dump hashes the same list, so a name added here is hidden in both dumps.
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
        // False is stored as absence, like null, so a later read falls back to its default: after
        // set(key, false), get(key, true) gives true.
        if (!value.get<bool>()) return std::nullopt;
        return "true";
    }
    // Integers pass through double too, so whole numbers beyond 2^53 may lose their last digits.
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

// Without this overload a string literal would pick the bool one, because pointer to bool is a
// standard conversion and beats building a std::string. A null default counts as an empty string.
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
    // Exact match: a stored "1" or "TRUE" reads as false, not as the default.
    return *v == "true";
}

nlohmann::json TempPreferenceStore::get(const std::string& section, const std::string& key,
                                        const nlohmann::json& def) const {
    auto v = get(section, key);
    if (!v) return def;
    // A found value comes back as a JSON string whatever was stored, so a list arrives as its JSON
    // text; only a missing key gives def in its own type.
    return *v;
}

void TempPreferenceStore::set(const std::string& section, const std::string& key,
                              const nlohmann::json& value) {
    auto text = storedText(value);
    // Indexing creates the section even when the value is a removal, so an empty section can
    // remain in sections().
    auto& s = sections_[section];
    if (text) {
        s[key] = std::move(*text);
    } else {
        s.erase(key);
    }
}

double TempPreferenceStore::add(const std::string& section, const std::string& key, double delta,
                                double def) {
    // A missing or non-numeric value counts as def: with nothing stored, def 10 and delta -3, the
    // sum is 7. The caller gets the raw sum, while later reads see it as numberText wrote it.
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
    // Unset optional fields are left out altogether, unlike the other texts, which show "unknown".
    if (r.device_token) j["device_token"] = *r.device_token;
    if (r.network_type) j["network_type"] = *r.network_type;
    return j;
}

nlohmann::json redacted(const nlohmann::json& record) {
    // Works on a copy, so the caller's record keeps its real values. Only top-level keys are
    // compared.
    nlohmann::json out = record;
    if (!out.is_object()) return out;
    for (auto it = out.begin(); it != out.end(); ++it)
        if (isSecretKey(it.key())) *it = kRedacted;
    return out;
}

// ---- SharedPreference ----

std::string SharedPreferenceStore::storedKey(std::string_view key) {
    // Lower-casing first makes "Language" and "language" share one entry. The hash is keyed with
    // the device id, so the id must be the same as when the file was written; under another id the
    // entries still load but lookups miss them.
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
    // Runs after the map has changed, so a lookup made from here on sees the new value, and runs
    // on removal too. "Language" changes the same entry without this check.
    if (key == "language") languageCheck();
}

double SharedPreferenceStore::add(std::string_view key, double delta, double def) {
    double sum = get(key, def) + delta;
    set(key, sum);
    return sum;
}

bool SharedPreferenceStore::save() {
    nlohmann::json file = nlohmann::json::object();
    // Hex keeps arbitrary bytes valid inside JSON strings: the text "12" is written as 3132. load
    // reverses it with hexToString.
    for (const auto& [k, v] : values_) file[k] = stringToHex(v);
    return safeSaveTable(file, ".preference");
}

void SharedPreferenceStore::clear() {
    values_.clear();
    save();
}

std::string SharedPreferenceStore::dump() const {
    // The map holds hashed keys, which isSecretKey cannot recognise, so the secret names are
    // hashed the same way and compared in that form.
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
    // Changes the record in memory only. buildEnvironmentRecord resets the record, so the token
    // has to be set after it.
    environment_.device_token = token;
}

void SharedPreferenceStore::load() {
    // Cleared before reading, so a failed read leaves an empty store, not the earlier entries.
    values_.clear();
    auto file = safeLoadTable(".preference");
    if (!file || !file->is_object()) return;
    for (auto it = file->begin(); it != file->end(); ++it) {
        // A bad entry costs only itself: a non-string or undecodable value is skipped and the loop
        // goes on.
        if (!it->is_string()) continue;
        auto text = hexToString(it->get<std::string>());
        if (!text) continue;
        values_[it.key()] = std::move(*text);
    }
}

// A stored language decides alone: with "fr" stored on a device set to "ko" the answer is "en".
// Stored text must already be lower case to match, while the device's is lower-cased first.
std::string currentLanguage() {
    auto known = [](const std::string& l) { return l == "en" || l == "ko" || l == "ja"; };
    // Only the three have texts and pictures; anything else stored is English.
    if (auto stored = SharedPreference.get("language")) return known(*stored) ? *stored : "en";
    const std::string device = lower(config().platformLanguage);
    if (known(device)) return device;
    return "en";
}

void setQuitHandler(std::function<void()> handler) {
    quitHandler() = std::move(handler);
}

void quitApp() {
    // Saved first because the handler may end the process and not return. With no handler
    // installed, saving is all that happens.
    SharedPreference.save();
    if (quitHandler()) quitHandler()();
}

// ---- environment record and network banner ----

namespace {

// Held weakly: the stage owns the banner, and a test's runtime may be gone by the next start.
struct Banner {
    std::weak_ptr<platform::Group> stage;
    std::weak_ptr<platform::Group> group;
    platform::TimerHandle pulse;
    bool live() const { return !stage.expired(); }
};

Banner& banner() {
    static Banner b;
    return b;
}

const std::string& orUnknown(const std::string& s) {
    static const std::string unknown = "unknown";
    return s.empty() ? unknown : s;
}

void saveEnvironment() {
    safeSaveTable(toJson(SharedPreference.environment()), ".environment");
}

bool offline() {
    const auto& t = SharedPreference.environment().network_type;
    // No report yet counts as offline, the same as "none".
    return !t || *t == "none";
}

std::shared_ptr<platform::Group> makeBanner() {
    auto group = platform::newGroup();
    group->name = "network_banner";
    platform::TextOptions o;
    o.text = "Cannot Find Network";
    o.font = "bold";
    o.fontSize = 13;
    o.parent = group.get();
    // The text is made first because both boxes are sized from it, then brought to the front
    // because they are added after it.
    auto text = platform::newText(o);
    const double tw = text->width(), th = text->height();
    // With text 100 wide, the outer box is 112 and the inner 110, set in by 1 to leave a rim. The
    // text at 6 has equal margins, and the group starts 56 left of the content's centre.
    auto outer = platform::newRoundedRect(0, 0, tw + 12, th + 12, 4, group.get());
    outer->anchorX = outer->anchorY = 0;
    outer->alpha = 0.5;
    auto inner = platform::newRoundedRect(1, 1, tw + 10, th + 10, 4, group.get());
    inner->anchorX = inner->anchorY = 0;
    inner->x = inner->y = 1;
    inner->setFillColor(0, 0, 0);
    inner->alpha = 0.5;
    text->anchorX = text->anchorY = 0;
    text->x = text->y = 6;
    text->toFront();
    group->x = platform::Runtime::current().contentWidth() / 2 - (tw + 12) / 2;
    group->y = 20;
    group->isVisible = false;
    return group;
}

}  // namespace

std::string networkTypeOf(const NetworkStatus& status) {
    if (status.cellular) return "cellualr";
    if (status.wifi) return "wifi";
    return "none";
}

void buildEnvironmentRecord(const platform::DeviceInfo& d) {
    EnvironmentRecord& r = SharedPreference.environment();
    // Starts from defaults, so nothing is left from an earlier call; device_token and network_type
    // are unset until filled again.
    r = EnvironmentRecord{};
    r.device_name = orUnknown(d.name);
    r.device_id = orUnknown(d.id);
    r.device_model = orUnknown(d.model);
    r.device_max_texture_size = d.maxTextureSize ? std::to_string(*d.maxTextureSize) : "unknown";
    // Without a runtime both sizes stay 0. A content width of 320 at scale 2 gives a screen width
    // of 640.
    if (auto* rt = platform::Runtime::currentOrNull()) {
        // A desktop window has no letterbox origin: the content fills it at its scale.
        r.device_screen_width = rt->contentWidth() * rt->contentScale();
        r.device_screen_height = rt->contentHeight() * rt->contentScale();
    }
    r.environment = orUnknown(d.environment);
    r.platform_architecture = orUnknown(d.architecture);
    r.platform_name = orUnknown(d.platformName);
    r.platform_version = orUnknown(d.platformVersion);
    r.app_build = config().APP_BUILD;
    r.ostrel_build = orUnknown(d.build);
    r.ui_language = orUnknown(currentLanguage());
    r.locale_country = orUnknown(d.locale.country);
    r.locale_identifier = orUnknown(d.locale.identifier);
    r.locale_language = orUnknown(d.locale.language);
}

void loadPreference(const platform::DeviceInfo& device) {
    SharedPreference.load();
    buildEnvironmentRecord(device);
}

void startNetworkBanner(bool canReport) {
    auto& b = banner();
    // A second start removes the earlier banner and stops its timer before the state is reset,
    // since the references to them are lost there.
    if (b.live()) {
        if (auto g = b.group.lock()) g->removeSelf();
        b.pulse.cancel();
    }
    b = Banner{};
    auto* rt = platform::Runtime::currentOrNull();
    if (!canReport || !rt) {
        SharedPreference.environment().network_type = "none";
        saveEnvironment();
        return;
    }
    // network_type is left alone on this path; the next networkStatusChanged sets it and decides
    // whether the banner shows.
    b.stage = rt->stagePtr();
    b.group = makeBanner();
}

void networkStatusChanged(const NetworkStatus& status) {
    // Recorded and saved before the banner is looked at, so it happens without a banner too, and
    // offline() below judges the new value.
    SharedPreference.environment().network_type = networkTypeOf(status);
    saveEnvironment();
    auto& b = banner();
    auto group = b.live() ? b.group.lock() : nullptr;
    if (!group) return;
    if (!offline()) {
        group->isVisible = false;
        return;
    }
    group->isVisible = true;
    // Repeated offline reports must not stack timers. After a quick switch to online and back, the
    // old timer may still be active and is reused, because it cancels itself at a tick, not on the
    // report.
    if (b.pulse.isActive()) return;
    b.pulse = platform::performWithDelay(
        30,
        [](const platform::TimerEvent& e) {
            auto& bb = banner();
            if (!offline()) {
                e.source.cancel();
                return;
            }
            auto g = bb.group.lock();
            if (!g) return;
            g->toFront();
            // The sine swings alpha between 0.4 and 1.0; a full swing takes 2 * pi * pi, about 20
            // ticks.
            g->alpha = 0.7 + 0.3 * std::sin(e.count / M_PI);
        },
        0);
}

std::shared_ptr<platform::Group> networkBanner() {
    return banner().live() ? banner().group.lock() : nullptr;
}
bool networkBannerPulsing() {
    return banner().live() && banner().pulse.isActive();
}

}  // namespace foundation
