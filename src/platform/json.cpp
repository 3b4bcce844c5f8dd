/*
 * Turns text into Json values and reads fields out of them, with a fallback wherever a field is
 * missing or has the wrong type. parseJson checks size and nesting before the parser runs. The get
 * functions look a key up through findField and pass what they find to the matching as function,
 * so both kinds of failure end in the caller's fallback. Numbers are lenient, since text that
 * numberFromText accepts counts as one; strings and booleans must have the exact type. getObject
 * and getArray fall back to shared empty values, so lookups can be chained.
 */
#include "platform/json.h"

#include <charconv>
#include <cmath>

namespace platform {

namespace {

// The depth is checked before parsing, so a hostile text never reaches the parser's stacks.
bool withinDepth(std::string_view text) {
    // Counts brackets without matching their kinds; a stray or mismatched closer is left for the
    // parser to refuse.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and brackets behind it stay uncounted.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                inString = true;
                break;
            case '[':
            case '{':
                if (++depth > kMaxJsonDepth) return false;
                break;
            case ']':
            case '}':
                --depth;
                break;
            default:
                break;
        }
    }
    return true;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::optional<double> hexNumber(std::string_view digits, bool negative) {
    if (digits.empty()) return std::nullopt;
    double value = 0;
    for (char c : digits) {
        int d;
        if (isDigit(c)) {
            d = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            d = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        // Accumulated as a double, so a long run of digits loses precision instead of wrapping,
        // and one too long becomes infinite and is refused below. "1F" goes 1, then 31.
        value = value * 16 + d;
    }
    if (!std::isfinite(value)) return std::nullopt;
    return negative ? -value : value;
}

// Checks the shape before from_chars, which would also take words such as "inf" and "nan". "5.",
// ".5" and "1e3" pass; "." and "1e" do not.
bool isDecimal(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t intDigits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++intDigits;
    std::size_t fracDigits = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) ++i, ++fracDigits;
    }
    if (intDigits + fracDigits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t expDigits = 0;
        while (i < s.size() && isDigit(s[i])) ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    return i == s.size();
}

}  // namespace

std::optional<Json> parseJson(std::string_view text) {
    if (text.size() > kMaxJsonBytes || !withinDepth(text)) return std::nullopt;
    try {
        // The last two arguments mean no callback and no exceptions; bad text yields a discarded
        // value instead.
        Json value = Json::parse(text.begin(), text.end(), nullptr, false);
        if (value.is_discarded()) return std::nullopt;
        return value;
    } catch (const std::exception&) {
        // allow_exceptions is off; only allocation failure can land here.
        return std::nullopt;
    }
}

std::string dumpJson(const Json& value, int indent) {
    try {
        // Replaces invalid UTF-8 with U+FFFD, where the default handler would throw.
        return value.dump(indent, ' ', false, Json::error_handler_t::replace);
    } catch (const std::exception&) {
        return "null";
    }
}

std::optional<double> numberFromText(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    bool negative = false;
    std::string_view unsigned_ = text;
    if (unsigned_.front() == '+' || unsigned_.front() == '-') {
        negative = unsigned_.front() == '-';
        unsigned_.remove_prefix(1);
    }
    // The sign is already off, so "-0x10" gives -16.
    if (unsigned_.size() >= 2 && unsigned_[0] == '0' &&
        (unsigned_[1] == 'x' || unsigned_[1] == 'X'))
        return hexNumber(unsigned_.substr(2), negative);
    if (!isDecimal(text)) return std::nullopt;
    // from_chars takes no leading '+'.
    if (text.front() == '+') text.remove_prefix(1);
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A value out of range, such as "1e999", sets ec and is refused.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double asNumber(const Json& value, double fallback) {
    if (value.is_number()) return value.get<double>();
    if (value.is_string()) {
        if (auto n = numberFromText(value.get_ref<const std::string&>())) return *n;
    }
    return fallback;
}

std::int64_t asInteger(const Json& value, std::int64_t fallback) {
    constexpr double kLimit = 9007199254740992.0;  // 2^53
    if (value.is_number_integer()) {
        // Unsigned values are read as such, since one beyond the signed range would otherwise turn
        // negative. The limit is checked before the cast back.
        auto n = value.is_number_unsigned() ? static_cast<double>(value.get<std::uint64_t>())
                                            : static_cast<double>(value.get<std::int64_t>());
        return std::fabs(n) <= kLimit ? static_cast<std::int64_t>(n) : fallback;
    }
    // NAN stands for "no number", as any finite marker could be a real value. Then 3.0 and "3"
    // give 3, while 3.5 gives the fallback.
    double n = asNumber(value, NAN);
    if (!std::isfinite(n) || std::floor(n) != n || std::fabs(n) > kLimit) return fallback;
    return static_cast<std::int64_t>(n);
}

std::string asString(const Json& value, const std::string& fallback) {
    return value.is_string() ? value.get<std::string>() : fallback;
}

bool asBool(const Json& value, bool fallback) {
    return value.is_boolean() ? value.get<bool>() : fallback;
}

// The pointer leads into the object and lasts only as long as that entry does. A key holding JSON
// null is found, not missing.
const Json* findField(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

double getNumber(const Json& object, std::string_view key, double fallback) {
    const Json* v = findField(object, key);
    return v ? asNumber(*v, fallback) : fallback;
}

std::int64_t getInteger(const Json& object, std::string_view key, std::int64_t fallback) {
    const Json* v = findField(object, key);
    return v ? asInteger(*v, fallback) : fallback;
}

std::string getString(const Json& object, std::string_view key, const std::string& fallback) {
    const Json* v = findField(object, key);
    return v ? asString(*v, fallback) : fallback;
}

bool getBool(const Json& object, std::string_view key, bool fallback) {
    const Json* v = findField(object, key);
    return v ? asBool(*v, fallback) : fallback;
}

// The reference is either into the object or to a static empty one, so the object passed in must
// outlive its use.
const Json& getObject(const Json& object, std::string_view key) {
    static const Json kEmpty = Json::object();
    const Json* v = findField(object, key);
    return v && v->is_object() ? *v : kEmpty;
}

const Json& getArray(const Json& object, std::string_view key) {
    static const Json kEmpty = Json::array();
    const Json* v = findField(object, key);
    return v && v->is_array() ? *v : kEmpty;
}

}  // namespace platform
