#include "foundation/filesystem.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "foundation/addedstring.h"
#include "foundation/config.h"
#include "foundation/documents.h"
#include "platform/digest.h"
#include "platform/json.h"

namespace foundation {

namespace {

constexpr const char* kManifest = ".log";

std::string deviceKey() {
    return config().deviceId;
}

std::string versionKey() {
    return platform::hmacMd5Hex(config().manifestLabel, deviceKey());
}
std::string versionValue() {
    return platform::hmacMd5Hex(config().manifestVersion, deviceKey());
}
std::string entryKey(const std::string& name) {
    return platform::hmacMd5Hex(name, deviceKey());
}

// Full precision, so a change within the same second still counts.
std::string timeText(const struct timespec& t) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%lld.%09ld", static_cast<long long>(t.tv_sec),
                  static_cast<long>(t.tv_nsec));
    return buf;
}

// The manifest with a correct version entry: the stored one when its version matches,
// else one that holds only the version entry.
nlohmann::json currentManifest() {
    nlohmann::json manifest;
    if (auto loaded = loadTable(kManifest); loaded && loaded->value.is_object())
        manifest = loaded->value;
    auto it = manifest.is_object() ? manifest.find(versionKey()) : manifest.end();
    if (!manifest.is_object() || it == manifest.end() || *it != versionValue())
        manifest = nlohmann::json{{versionKey(), versionValue()}};
    return manifest;
}

}  // namespace

std::optional<std::string> tableSignature(const std::string& name, const std::string& encoded) {
    auto path = documentsPath(name);
    if (!path) return std::nullopt;
    struct stat st {};
    if (::stat(path->c_str(), &st) != 0) return std::nullopt;
    const std::string s0 = urlEncode(encoded);
    const std::string s1 = platform::hmacMd5Hex(s0, timeText(st.st_mtim));
    const std::string s2 = platform::hmacMd5Hex(s1, timeText(st.st_ctim));
    return platform::hmacMd5Hex(s2, std::to_string(static_cast<long long>(st.st_size)));
}

SavedTable saveTable(const nlohmann::json& record, const std::string& name) {
    SavedTable out;
    out.encoded = urlEncode(platform::dumpJson(record));
    out.ok = writeDocumentsFile(name, stringToHex(out.encoded));
    if (!out.ok) out.encoded.clear();
    return out;
}

std::optional<LoadedTable> loadTable(const std::string& name) {
    auto content = readDocumentsFile(name);
    if (!content) return std::nullopt;
    return decodeTableText(*content);
}

std::optional<LoadedTable> decodeTableText(std::string_view content) {
    auto encoded = hexToString(content);
    if (!encoded) return std::nullopt;
    LoadedTable out;
    out.encoded = std::move(*encoded);
    if (auto value = platform::parseJson(urlDecode(out.encoded))) out.value = std::move(*value);
    return out;
}

// The signature covers the file's change time, which only the rename into place sets, so the
// manifest can be completed only after the file has been replaced. Both files are therefore
// written in full first, the manifest with a stand-in signature of the same length: a full
// disk or any failed write then leaves the previous save as it was, and once the file is in
// place the manifest only needs its signature rewritten in place and its own rename.
bool safeSaveTable(const nlohmann::json& record, const std::string& name) {
    nlohmann::json manifest = currentManifest();
    const std::string encoded = urlEncode(platform::dumpJson(record));
    auto table = prepareDocumentsFile(name, stringToHex(encoded));
    if (!table) return false;
    auto manifestText = [&] { return stringToHex(urlEncode(platform::dumpJson(manifest))); };
    manifest[entryKey(name)] = std::string(platform::hmacMd5Hex("", "").size(), '0');
    const std::string reserved = manifestText();
    auto signed_ = prepareDocumentsFile(kManifest, reserved);
    if (!signed_) {
        discardPreparedFile(*table);
        return false;
    }
    if (!commitDocumentsFile(*table, name)) {
        discardPreparedFile(*signed_);
        return false;
    }
    auto signature = tableSignature(name, encoded);
    if (!signature) {
        discardPreparedFile(*signed_);
        return false;
    }
    manifest[entryKey(name)] = *signature;
    const std::string text = manifestText();
    if (text.size() != reserved.size() || !overwritePreparedFile(*signed_, text)) {
        discardPreparedFile(*signed_);
        return false;
    }
    return commitDocumentsFile(*signed_, kManifest);
}

std::optional<nlohmann::json> safeLoadTable(const std::string& name) {
    nlohmann::json manifest = currentManifest();
    auto loaded = loadTable(name);
    if (!loaded || loaded->value.is_null()) return std::nullopt;
    auto signature = tableSignature(name, loaded->encoded);
    if (!signature) return std::nullopt;
    auto it = manifest.find(entryKey(name));
    if (it == manifest.end() || !it->is_string() || *it != *signature) return std::nullopt;
    return std::move(loaded->value);
}

bool visibleSaveTable(const nlohmann::json& record, const std::string& name) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return writeDocumentsFile(lower + ".json", platform::dumpJson(record, 2));
}

}  // namespace foundation
