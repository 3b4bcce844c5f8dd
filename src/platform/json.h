#pragma once
// Reading outside data (server replies, stored files) without exceptions: a malformed,
// oversized or too deeply nested text is "nothing", and fields read through helpers that
// fall back to a default on absence, null or the wrong kind. 0, "" and false are values.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace platform {

using Json = nlohmann::json;

inline constexpr int kMaxJsonDepth = 128;
inline constexpr std::size_t kMaxJsonBytes = 16u * 1024 * 1024;

std::optional<Json> parseJson(std::string_view text);
// Never throws; invalid UTF-8 in texts comes out as U+FFFD.
std::string dumpJson(const Json& value, int indent = -1);

// A number written as text: white space around, decimal with sign, fraction and exponent,
// or 0x hexadecimal. Not "", "inf", "nan" or "12abc"; out of range is no number either.
std::optional<double> numberFromText(std::string_view text);

// On a value (named apart from the field forms so that a key is never taken for a
// fallback).
double asNumber(const Json& value, double fallback);                   // numbers and numeric texts
std::int64_t asInteger(const Json& value, std::int64_t fallback);      // whole, within ±2^53
std::string asString(const Json& value, const std::string& fallback);  // texts only
bool asBool(const Json& value, bool fallback);                         // JSON booleans only

// On a field of an object (anything that is no object has no fields).
double getNumber(const Json& object, std::string_view key, double fallback);
std::int64_t getInteger(const Json& object, std::string_view key, std::int64_t fallback);
std::string getString(const Json& object, std::string_view key, const std::string& fallback);
bool getBool(const Json& object, std::string_view key, bool fallback);
// The field when it is an object (an array), else an empty one.
const Json& getObject(const Json& object, std::string_view key);
const Json& getArray(const Json& object, std::string_view key);
// The field, or nothing when absent.
const Json* findField(const Json& object, std::string_view key);

}  // namespace platform
