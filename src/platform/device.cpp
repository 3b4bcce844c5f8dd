/*
 * Gathers the machine's identity, names, versions and language into one DeviceInfo.
 * readDeviceInfo() asks the settings, the system and the environment in turn, and passes text that
 * may be empty through orUnknown(). The id comes from deviceIdFor(), which tries its sources from
 * most to least stable and writes a file only when it has to make up a random id.
 */
#include "platform/device.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>

#include <openssl/rand.h>

#include "platform/digest.h"
#include "platform/files.h"

namespace platform {

namespace {

std::string trimmed(std::string s) {
    const char* space = " \t\r\n";
    auto first = s.find_first_not_of(space);
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(space) - first + 1);
}

// A file that cannot be opened gives an empty string, like a blank first line. Reading stops at
// cap bytes; a shorter file is normal, and gcount() tells how much arrived.
std::string firstLine(const std::filesystem::path& path, std::size_t cap = 4096) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string text(cap, '\0');
    in.read(text.data(), static_cast<std::streamsize>(cap));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return trimmed(text.substr(0, text.find('\n')));
}

// Accepts just the form toHex() gives 16 bytes, so a damaged or hand-edited id file is not taken
// over.
bool isIdHex(std::string_view s) {
    return s.size() == 32 && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::string orUnknown(std::string s) {
    return s.empty() ? "unknown" : s;
}

}  // namespace

LocaleInfo parseLocale(std::string_view locale) {
    LocaleInfo info;
    // Encoding and modifier are cut at the first dot or at sign. A missing separator gives npos,
    // which keeps the whole text.
    std::string_view base = locale.substr(0, locale.find_first_of(".@"));
    if (base.empty() || base == "C" || base == "POSIX") return info;
    auto underscore = base.find('_');
    std::string_view language = base.substr(0, underscore);
    if (language.empty()) return info;
    info.language = language;
    info.identifier = base;
    // "ko" and "ko_" have no country and leave it "unknown"; "_KR" has no language and already
    // returned with all three unknown.
    if (underscore != std::string_view::npos && underscore + 1 < base.size())
        info.country = base.substr(underscore + 1);
    return info;
}

LocaleInfo localeFromEnvironment() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        // The first non-empty variable decides even when it is "C": the result is then unknown,
        // and later variables are not consulted.
        if (v && *v) return parseLocale(v);
    }
    return {};
}

std::string deviceIdFor(const Settings& settings, const DeviceIdSources& sources) {
    if (!settings.deviceId().empty()) return settings.deviceId();
    for (const auto& file : sources.machineIdFiles) {
        std::string machineId = firstLine(file);
        // The machine id is the key and the message is fixed, so one machine gets the same id on
        // every run.
        if (!machineId.empty()) return hmacMd5Hex("varoz device id", machineId);
    }
    std::string kept = firstLine(sources.storedIdFile);
    if (isIdHex(kept)) return kept;
    unsigned char bytes[16];
    // The system's random device stands in when OpenSSL cannot supply bytes.
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        std::random_device rd;
        for (auto& b : bytes) b = static_cast<unsigned char>(rd());
    }
    // 16 bytes become 32 digits, which isIdHex() accepts on the next start; firstLine() drops the
    // newline added for the file.
    std::string id = toHex({reinterpret_cast<const char*>(bytes), sizeof bytes});
    if (!sources.storedIdFile.empty()) writeFileAtomic(sources.storedIdFile, id + "\n");
    return id;
}

DeviceInfo readDeviceInfo(const Settings& settings, const DeviceIdSources& sources) {
    DeviceInfo d;
    d.id = orUnknown(deviceIdFor(settings, sources));
    // The zeroed buffer and the size less one keep a terminator even if the host name is cut
    // short.
    char host[256] = {};
    d.name = ::gethostname(host, sizeof host - 1) == 0 ? orUnknown(host) : "unknown";
    d.model = orUnknown(firstLine("/sys/class/dmi/id/product_name"));
    struct utsname u {};
    if (::uname(&u) == 0) {
        d.platformName = orUnknown(u.sysname);
        d.platformVersion = orUnknown(u.release);
        d.architecture = orUnknown(u.machine);
    } else {
        d.platformName = "Linux";
        d.platformVersion = d.architecture = "unknown";
    }
    d.build = orUnknown(VAROZ_APP_BUILD);
    d.environment = orUnknown(settings.environment());
    d.locale = localeFromEnvironment();
    d.uiLanguage = d.locale.language;
    return d;
}

}  // namespace platform
