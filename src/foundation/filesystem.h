#pragma once
// TableFiles in the documents folder (JSON, form-encoded, hex-encoded) and their signing in
// the integrity manifest ".log", bound to the device and to each file's timestamps and size.
// The signing detects edits and copies; it is no protection of what the files hold.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace foundation {

struct LoadedTable {
    nlohmann::json value;  // null when the JSON did not decode
    std::string encoded;   // the form-encoded JSON text the file held
};

struct SavedTable {
    bool ok = false;
    std::string encoded;
    explicit operator bool() const { return ok; }
};

// The reader's decoding of a file's whole content: hex, then form decoding, then JSON.
// Nothing when the content is not hexadecimal.
std::optional<LoadedTable> decodeTableText(std::string_view content);

// Atomic whole-file write; false when the file cannot be written.
SavedTable saveTable(const nlohmann::json& record, const std::string& name);
// Nothing when the file is missing or its content is not hexadecimal.
std::optional<LoadedTable> loadTable(const std::string& name);
// saveTable, then the file's signature into the manifest (written atomically after it).
bool safeSaveTable(const nlohmann::json& record, const std::string& name);
// The record when the file exists, decodes and its signature matches; nothing otherwise.
std::optional<nlohmann::json> safeLoadTable(const std::string& name);
// Plain JSON text into "<lower-case name>.json".
bool visibleSaveTable(const nlohmann::json& record, const std::string& name);

// The signature of a file from its form-encoded text and current attributes.
std::optional<std::string> tableSignature(const std::string& name, const std::string& encoded);

}  // namespace foundation
