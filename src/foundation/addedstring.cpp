/*
 * Converts text between the forms the client uses: split fields, form coding, hex, single-byte
 * characters, numbers and JSON. The functions keep no state and can be called in any order. Hex,
 * number and JSON input that does not fit shows in the return value, while urlDecode and
 * utf8_decode copy or drop what they cannot read. hexValue serves both percent and hex decoding,
 * and readNumberValue hands texts to readNumber.
 */
#include "foundation/addedstring.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "foundation/jsonparse.h"
#include "platform/utf8text.h"

namespace foundation {

// With ',' the text ",a,,b," gives "a", "" and "b". The first flag drops only an empty field
// before the first separator, and the check after the loop adds the rest only if there is some.
// Empty text gives an empty list.
std::vector<std::string> split(std::string_view text, char sep) {
    std::vector<std::string> out;
    std::size_t from = 0;
    bool first = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != sep) continue;
        std::string field(text.substr(from, i - from));
        if (!(first && field.empty())) out.push_back(std::move(field));
        first = false;
        from = i + 1;
    }
    if (from < text.size()) out.emplace_back(text.substr(from));
    return out;
}

namespace {

const char* kHexUpper = "0123456789ABCDEF";
const char* kHexLower = "0123456789abcdef";

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isAsciiAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

std::string urlEncode(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (c == '\n') {
            out += "%0D%0A";
        } else if (c == ' ') {
            out += '+';
        } else if (isAsciiAlnum(c)) {
            out += ch;
        } else {
            out += '%';
            out += kHexUpper[c >> 4];
            out += kHexUpper[c & 15];
        }
    }
    return out;
}

// Works in two passes, because CR LF pairs show up only once the %XX codes are bytes. The second
// pass drops a CR right before a line feed and keeps any other, undoing what urlEncode did to line
// feeds.
std::string urlDecode(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            bytes += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            bytes += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            // Also reached by a percent sign without two hex digits after it, so "%4" stays as it
            // is.
            bytes += c;
        }
    }
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        out += bytes[i];
    }
    return out;
}

std::string stringToHex(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        out += kHexLower[c >> 4];
        out += kHexLower[c & 15];
    }
    return out;
}

std::optional<std::string> hexToString(std::string_view hex) {
    std::string out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        int hi = hexValue(hex[i]);
        int lo = hexValue(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

std::string utf8_decode(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if ((c >= 0x80 && c <= 0xBF) || c == 0xFE) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (c == 0xFF) {
            ++i;
            continue;
        }
        // Count of continuation bytes, read from the lead byte. For C3 A9 extra is 1, the mask
        // 0x3F >> 1 keeps 3 of the lead, and 3 * 64 + 0x29 gives 233, the byte E9.
        int extra = c >= 0xFC ? 5 : c >= 0xF8 ? 4 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
        unsigned long code = c & (0x3F >> extra);
        std::size_t j = i + 1;
        int got = 0;
        for (; got < extra && j < text.size(); ++got, ++j)
            code = (code << 6) | (static_cast<unsigned char>(text[j]) & 0x3F);
        // A sequence cut off by the end of the text, or a character of 255 and up, adds nothing;
        // its bytes are skipped all the same.
        if (got == extra && code < 255) out += static_cast<char>(code);
        i = j;
    }
    return out;
}

std::string utf8_encode(std::string_view bytes) {
    std::string out;
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Checks the form by hand before strtod, which alone would also take hexadecimal, inf and nan.
// ".5" and "5." pass, "." and "1e" do not.
std::optional<double> readNumber(std::string_view text) {
    std::size_t i = 0, n = text.size();
    auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < n && blank(text[i])) ++i;
    std::size_t start = i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t intDigits = 0, fracDigits = 0;
    while (i < n && digit(text[i])) ++i, ++intDigits;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && digit(text[i])) ++i, ++fracDigits;
    }
    if (intDigits + fracDigits == 0) return std::nullopt;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
        std::size_t expDigits = 0;
        while (j < n && digit(text[j])) ++j, ++expDigits;
        if (expDigits == 0) return std::nullopt;
        i = j;
    }
    std::size_t end = i;
    while (i < n && blank(text[i])) ++i;
    if (i != n) return std::nullopt;
    // strtod needs a terminating zero, which a string_view does not promise.
    std::string s(text.substr(start, end - start));
    return std::strtod(s.c_str(), nullptr);
}

std::optional<double> readNumberValue(const nlohmann::json& value) {
    if (value.is_number()) return value.get<double>();
    if (value.is_string()) return readNumber(value.get_ref<const std::string&>());
    return std::nullopt;
}

// The strict handler makes dump throw on broken UTF-8; the catch turns that into the error text.
std::pair<bool, std::string> json_encode(const nlohmann::json& value) {
    try {
        return {true, value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict)};
    } catch (const std::exception& e) {
        return {false, e.what()};
    }
}

std::pair<bool, nlohmann::json> json_decode(std::string_view text) {
    auto parsed = parseJsonText(text);
    if (!parsed) return {false, nlohmann::json("invalid JSON text")};
    return {true, std::move(*parsed)};
}

std::string shortName(std::string_view text, std::int64_t limit) {
    // Sanitized first, so the length and the cut count the same characters. With limit 3 "abcde"
    // gives "abc...", so the result can be three characters longer than the limit.
    std::string clean = platform::utf8Sanitize(text);
    if (platform::utf8Length(clean) <= limit) return clean;
    return platform::utf8Sub(clean, 1, std::max<std::int64_t>(limit, 0)) + "...";
}

}  // namespace foundation
