/*
 * Keeps a table of text values that starts from compiled-in defaults, then takes the settings
 * file's values and after them the environment's. Both sources pass through one gate that ignores
 * unknown keys and checks each value's form before storing it. A few values are parsed there into
 * typed fields as well, so their getters need no parsing. The address getters instead split the
 * stored URL on each call, with the same function that checked it on the way in.
 */
#include "platform/settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "platform/files.h"
#include "platform/json.h"

namespace platform {

namespace {

struct Key {
    const char* name;
    const char* fallback;
};

// A name here is both the key in the file and, in upper case after a prefix, the environment
// variable; names not listed are ignored on input. The constructor copies only these texts, so the
// fallbacks "9000", "2" and "64" must agree with the initial values of the typed members in the
// header.
constexpr Key kKeys[] = {
    {"environment", "device"},
    {"server_live", "http://127.0.0.1:9000"},
    {"server_test", "http://127.0.0.1:9000"},
    {"api_port", "9000"},
    {"app_flag", "0000"},
    {"device_id", ""},
    {"developer_device_id", ""},
    {"window_scale", "2"},
    {"window_size", ""},
    {"texture_budget_mb", "64"},
    {"social_app_id", "000000000000000"},
    {"store_url_android", ""},
    {"store_url_ios", ""},
    {"reachability_host", ""},
    {"manifest_label", "varoz-ledger"},
    {"manifest_version", "1"},
    {"project_path", ""},
    {"resource_root", VAROZ_RESOURCE_ROOT},
    {"dev_screen", ""},
};

// The whole text must be one decimal number within lo..hi: "80a" fails because parsing stops
// before its end, and empty or overflowing text fails through the error code. Leading spaces and a
// plus sign are refused too.
std::optional<int> parseInt(std::string_view s, int lo, int hi) {
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return std::nullopt;
    return v;
}

// The cast matters because the C character tests are undefined for negative values. Empty text
// passes, so a caller that needs characters has to check the length itself.
bool allOf(std::string_view s, int (*pred)(int)) {
    return std::all_of(s.begin(), s.end(),
                       [pred](char c) { return pred(static_cast<unsigned char>(c)) != 0; });
}

// Splits at the first "x", so "1280x720" gives 1280 and 720, while "1280x720x2" fails because
// "720x2" is no number.
std::optional<std::pair<int, int>> parseSize(std::string_view s) {
    auto x = s.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    auto w = parseInt(s.substr(0, x), 1, 16384);
    auto h = parseInt(s.substr(x + 1), 1, 16384);
    if (!w || !h) return std::nullopt;
    return std::pair{*w, *h};
}

std::optional<HostPort> parseHostPort(std::string_view s) {
    if (s.find("://") != std::string_view::npos) {
        auto url = splitHttpUrl(s);
        if (!url) return std::nullopt;
        return HostPort{url->host, url->port.value_or(url->scheme == "https" ? 443 : 80)};
    }
    HostPort hp;
    auto colon = s.rfind(':');
    std::string_view host = s;
    if (colon != std::string_view::npos) {
        auto port = parseInt(s.substr(colon + 1), 1, 65535);
        if (!port) return std::nullopt;
        hp.port = *port;
        host = s.substr(0, colon);
    }
    // The port was cut at the last colon, so any earlier colon is still in the host and is refused
    // here; a bare IPv6 address therefore does not pass.
    if (host.empty() || !std::all_of(host.begin(), host.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
        }))
        return std::nullopt;
    hp.host = host;
    return hp;
}

// Whether a key's value is acceptable; every key not listed takes any text.
bool valid(std::string_view key, const std::string& v) {
    if (key == "environment" || key == "resource_root") return !v.empty();
    if (key == "server_live" || key == "server_test") return splitHttpUrl(v).has_value();
    if (key == "api_port") return parseInt(v, 1, 65535).has_value();
    if (key == "app_flag") return v.size() == 4 && allOf(v, ::isdigit);
    // The local game server accepts "local:" and 1 to 64 letters or digits as a login.
    if (key == "device_id") return v.empty() || (v.size() <= 64 && allOf(v, ::isalnum));
    if (key == "window_scale") return parseInt(v, 1, 8).has_value();
    if (key == "window_size") return v.empty() || parseSize(v).has_value();
    if (key == "texture_budget_mb") return parseInt(v, 0, 4096).has_value();
    if (key == "reachability_host") return v.empty() || parseHostPort(v).has_value();
    if (key == "dev_screen") return v.empty() || v == "help" || v == "elemental" || v == "shop";
    return true;
}

const Key* findKey(std::string_view name) {
    for (const auto& k : kKeys) {
        if (name == k.name) return &k;
    }
    return nullptr;
}

}  // namespace

std::optional<UrlParts> splitHttpUrl(std::string_view url) {
    auto sep = url.find("://");
    if (sep == std::string_view::npos) return std::nullopt;
    std::string scheme(url.substr(0, sep));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (scheme != "http" && scheme != "https") return std::nullopt;
    std::string_view rest = url.substr(sep + 3);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // The last "@" ends the user part, so an earlier one inside it does not end up in the host.
    if (auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    UrlParts parts;
    parts.scheme = scheme;
    std::string_view host = authority;
    // A bracketed IPv6 host contains colons of its own, so the port is sought only after the "]".
    // The host keeps its brackets, which lets apiAddress append a port to it directly.
    if (!authority.empty() && authority.front() == '[') {
        auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(0, close + 1);
        authority.remove_prefix(close + 1);
        if (!authority.empty() && authority.front() != ':') return std::nullopt;
    } else if (auto colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        authority.remove_prefix(colon);
    } else {
        authority = {};
    }
    // By now this is empty or starts with the port's colon. A colon with no digits after it makes
    // the whole URL invalid.
    if (!authority.empty()) {
        auto port = parseInt(authority.substr(1), 1, 65535);
        if (!port) return std::nullopt;
        parts.port = *port;
    }
    if (host.empty()) return std::nullopt;
    // Refuses spaces and control characters. The cast lets bytes above 0x7f through, which would
    // compare as negative where char is signed.
    for (char c : host) {
        if (static_cast<unsigned char>(c) < 0x21 || c == 0x7f) return std::nullopt;
    }
    parts.host = host;
    return parts;
}

Settings::Settings() {
    for (const auto& k : kKeys) values_[k.name] = k.fallback;
}

void Settings::warn(const std::string& message) {
    warnings_.push_back(message);
    if (warn_) {
        warn_(message);
    } else {
        std::cerr << "settings: " << message << "\n";
    }
}

// The dereferences below rely on valid() having parsed the same text with the same limits, so a
// range changed in one place must change in the other.
void Settings::apply(const std::string& key, const std::string& value, const char* source) {
    if (!findKey(key)) return;
    if (!valid(key, value)) {
        warn("invalid value for \"" + key + "\" in " + source + "; using the default");
        return;
    }
    values_[key] = value;
    if (key == "api_port") apiPort_ = *parseInt(value, 1, 65535);
    if (key == "window_scale") windowScale_ = *parseInt(value, 1, 8);
    if (key == "texture_budget_mb") textureBudgetMb_ = *parseInt(value, 0, 4096);
    if (key == "window_size") windowSize_ = value.empty() ? std::nullopt : parseSize(value);
}

Settings Settings::load(const std::filesystem::path& file, const Warn& warn) {
    Settings s;
    s.warn_ = warn;
    std::ifstream in(file, std::ios::binary);
    if (in) {
        std::string text(std::istreambuf_iterator<char>(in), {});
        auto parsed = parseJson(text);
        if (!parsed || !parsed->is_object()) {
            s.warn(file.filename().string() + " is not a JSON object; using the defaults");
        } else {
            for (const auto& [key, value] : parsed->items()) {
                if (!findKey(key)) continue;
                if (value.is_string()) {
                    s.apply(key, value.get<std::string>(), "the settings file");
                } else if (value.is_number_integer()) {
                    // A whole number is turned into text and checked like a string: 9100 works for
                    // "api_port", but 7 fails for "app_flag", which needs four digits.
                    s.apply(key, std::to_string(value.get<std::int64_t>()), "the settings file");
                } else {
                    s.warn("invalid value for \"" + key +
                           "\" in the settings file; using the default");
                }
            }
        }
    }
    // Runs after the file so that the environment wins; "api_port" is looked up as VAROZ_API_PORT.
    // A variable set to empty text still counts, so an empty window size undoes the file's.
    for (const auto& k : kKeys) {
        std::string name = "VAROZ_";
        for (const char* c = k.name; *c; ++c)
            name.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(*c))));
        if (const char* v = std::getenv(name.c_str())) s.apply(k.name, v, name.c_str());
    }
    return s;
}

Settings Settings::loadDefault(const Warn& warn) {
    return load(dataRoot() / "settings.json", warn);
}

Settings Settings::fromMap(const std::map<std::string, std::string>& values, const Warn& warn) {
    Settings s;
    s.warn_ = warn;
    for (const auto& [key, value] : values) s.apply(key, value, "the given settings");
    return s;
}

const std::string& Settings::text(std::string_view key) const {
    // Static because a reference is returned, which must outlive the call.
    static const std::string kEmpty;
    auto it = values_.find(key);
    return it == values_.end() ? kEmpty : it->second;
}

std::string Settings::apiAddress() const {
    auto url = splitHttpUrl(siteAddress());
    // The site address was checked when it was read, so it always splits.
    if (!url) return "http://127.0.0.1:" + std::to_string(apiPort_);
    return url->scheme + "://" + url->host + ":" + std::to_string(apiPort_);
}

HostPort Settings::reachabilityTarget() const {
    if (auto hp = parseHostPort(text("reachability_host"));
        hp && !text("reachability_host").empty())
        return *hp;
    auto url = splitHttpUrl(siteAddress());
    if (!url) return {"127.0.0.1", apiPort_};
    std::string host = url->host;
    // Brackets are URL syntax only, so "[::1]" is returned as "::1".
    if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
    return {host, url->port.value_or(url->scheme == "https" ? 443 : 80)};
}

}  // namespace platform
