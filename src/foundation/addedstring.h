#pragma once
// Text helpers: splitting, form coding, hexadecimal coding, byte/UTF-8 conversion, guarded
// JSON calls and the one "reads as a number" rule shared by stores, replies and catalogue.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace foundation {

// Fields between occurrences of `sep`: an empty first field is dropped, an empty last one
// too; empty fields in between count.
std::vector<std::string> split(std::string_view text, char sep);

// Line feed -> CR LF, then every byte but ASCII letters, digits and space -> %XX, then
// space -> "+".
std::string urlEncode(std::string_view text);
std::string urlDecode(std::string_view text);

std::string stringToHex(std::string_view text);
inline std::string ensecure(std::string_view text) {
    return stringToHex(text);
}
// Pairs of hex digits (either case) to bytes; a lone trailing digit is ignored. A pair that
// is not hexadecimal gives nothing.
std::optional<std::string> hexToString(std::string_view hex);
inline std::optional<std::string> desecure(std::string_view hex) {
    return hexToString(hex);
}

// UTF-8 to one byte per character (characters below 255 only) and back.
std::string utf8_decode(std::string_view text);
std::string utf8_encode(std::string_view bytes);

// Optional blanks around, optional sign, digits with optional fraction and exponent. No
// hexadecimal, no inf or nan.
std::optional<double> readNumber(std::string_view text);
// The same rule over a JSON value: a number, or a text that reads as one.
std::optional<double> readNumberValue(const nlohmann::json& value);

// (true, JSON text) or (false, error text); never throws.
std::pair<bool, std::string> json_encode(const nlohmann::json& value);
// (true, value) or (false, error text); never throws, nesting depth is limited.
std::pair<bool, nlohmann::json> json_decode(std::string_view text);

// json_decode of the text; the byte conversion it does on Android has no use here.
inline std::pair<bool, nlohmann::json> json_utf8_decode(std::string_view text) {
    return json_decode(text);
}

// The one name cut of every list and card: the first `limit` characters and "..." when the
// text is longer, counted in UTF-8 characters (an invalid byte counts as one U+FFFD).
std::string shortName(std::string_view text, std::int64_t limit);

}  // namespace foundation
