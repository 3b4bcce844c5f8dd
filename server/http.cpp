/*
 * Decodes and checks the raw text of requests and keeps a log of them with secrets blanked out.
 * Form bodies go through parse_form, which splits them and hands each value to form_decode and
 * utf8_sanitize; JSON goes through parse_json, which reports failure in its result. For the log,
 * redact_fields hides secret values by name, and RequestLog::add later shortens what is long. add
 * does no redacting itself, so a record must be redacted before it gets there. RequestLog guards
 * its state with one mutex; the other functions keep none between calls.
 */
#include "server/http.h"

#include <openssl/evp.h>
#include <openssl/md5.h>
#include <openssl/rand.h>

#include <cmath>
#include <fstream>

namespace server {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string to_hex(const unsigned char* p, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        out.push_back(digits[p[i] >> 4]);
        out.push_back(digits[p[i] & 15]);
    }
    return out;
}

// Deepest bracket nesting, outside strings; checked before parsing so a hostile body never
// reaches the parser's recursion.
int max_depth(std::string_view text) {
    int depth = 0, deepest = 0;
    bool in_string = false, escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

constexpr std::string_view kSecretNames[] = {"app_token", "facebook_token",
                                             "facebook_expiration", "device_token"};
const char* kRedacted = "<redacted>";

constexpr size_t kLogFieldMax = 2048;     // bytes of one logged key or value
constexpr size_t kLogFieldsBudget = 8192;  // bytes of all logged fields of one request
constexpr size_t kLogKept = 4096;          // entries kept in memory

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Length of `name` at text[i], in any case and with "_" also spelled "%5F"; 0 when absent.
size_t match_name(std::string_view text, size_t i, std::string_view name) {
    // The result counts bytes as spelled in the text, so the caller can step over the name:
    // "app_token" gives 9 and "app%5Ftoken" gives 11.
    size_t j = i;
    for (char n : name) {
        if (j < text.size() && lower(text[j]) == n) {
            ++j;
        } else if (n == '_' && j + 2 < text.size() && text[j] == '%' && text[j + 1] == '5' &&
                   lower(text[j + 2]) == 'f') {
            j += 3;
        } else {
            return 0;
        }
    }
    return j - i;
}

// A field name, after decoding, that names a secret.
bool is_secret(std::string_view key) {
    // parse_form leaves keys undecoded, so an escaped spelling such as "app%5Ftoken" has to be
    // decoded here before it can match.
    std::string decoded = form_decode(key);
    for (char& c : decoded) c = lower(c);
    for (std::string_view s : kSecretNames)
        if (decoded == s) return true;
    return false;
}

bool value_end(char c) {
    return c == '"' || c == '\'' || c == '\\' || c == ',' || c == '&' || c == '}' || c == ']' ||
           c == ';' || std::isspace(static_cast<unsigned char>(c));
}

// Cuts a text to at most `max` bytes on a character boundary, marked with its whole size.
std::string cut_text(const std::string& text, size_t max) {
    if (text.size() <= max) return text;
    // text[n] is the first byte to be dropped. While it is a UTF-8 continuation byte the cut moves
    // back, so a character that straddles the limit is dropped whole. The mark is added after the
    // cut, so the result can be longer than max.
    size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xc0) == 0x80) --n;
    return text.substr(0, n) + "...<cut from " + std::to_string(text.size()) + " bytes>";
}

json cut_value(const json& v, size_t max) {
    if (v.is_string()) return cut_text(v.get_ref<const std::string&>(), max);
    if (v.is_object() || v.is_array()) {
        // A small object or array stays JSON in the log; one whose dump is over the limit becomes
        // a string holding the start of that dump.
        std::string text = dump(v);
        if (text.size() > max) return cut_text(text, max);
    }
    return v;
}

json bounded_fields(const json& fields) {
    if (!fields.is_object()) return cut_value(fields, kLogFieldMax);
    json out = json::object();
    size_t used = 0;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        std::string key = cut_text(it.key(), kLogFieldMax);
        json value = cut_value(it.value(), kLogFieldMax);
        size_t size = key.size() + dump(value).size();
        // Sizes are counted after each field has been cut. The first field that would pass the
        // budget ends the copy, and a "..." entry stands in for it and the rest.
        if (used + size > kLogFieldsBudget) {
            out["..."] = "<cut: " + std::to_string(fields.size()) + " fields in all>";
            break;
        }
        used += size;
        out[key] = std::move(value);
    }
    return out;
}

}  // namespace

// Scans text of any shape, so it also covers bodies that do not parse. "app_token=abc&x=1" becomes
// "app_token=<redacted>&x=1". `copied` marks how far the input has been written to `out`; text
// between matches is copied in one piece when the next match or the end is reached.
std::string redact_text(std::string_view text) {
    std::string out;
    size_t i = 0, copied = 0;
    while (i < text.size()) {
        // Every secret's name starts with one of these; most bytes go no further.
        char first = lower(text[i]);
        if (first != 'a' && first != 'd' && first != 'f') {
            ++i;
            continue;
        }
        size_t len = 0;
        for (std::string_view s : kSecretNames)
            if ((len = match_name(text, i, s)) > 0) break;
        if (len == 0) {
            ++i;
            continue;
        }
        // The name, then quotes or escapes, then ":" or "=", then the value up to its end.
        size_t j = i + len;
        // Backslashes are skipped along with quotes so that a name inside JSON that is itself held
        // in a string, as in \"app_token\":, is still found.
        while (j < text.size() && (text[j] == '"' || text[j] == '\'' || text[j] == '\\' ||
                                   text[j] == ' '))
            ++j;
        // With no ":" or "=" after it, the name is ordinary text and stays as it is.
        if (j >= text.size() || (text[j] != ':' && text[j] != '=')) {
            i += len;
            continue;
        }
        ++j;
        while (j < text.size() && (text[j] == '"' || text[j] == '\'' || text[j] == '\\' ||
                                   std::isspace(static_cast<unsigned char>(text[j]))))
            ++j;
        size_t end = j;
        while (end < text.size() && !value_end(text[end])) ++end;
        out.append(text.substr(copied, j - copied));
        out += kRedacted;
        copied = i = end;
        // The value was empty and i stands on its end mark. Stepping over it loses nothing,
        // because `copied` still points there.
        if (end == j) ++i;
    }
    // A match always leaves `copied` above 0, so 0 means that nothing was replaced.
    if (copied == 0) return std::string(text);
    out.append(text.substr(copied));
    return out;
}

void redact_json(json& v) {
    if (v.is_object()) {
        // The object is rebuilt because its keys may change too: a key can itself hold text with a
        // secret in it. A secret's whole value is replaced, whether it is a string, a number or an
        // object.
        json out = json::object();
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (is_secret(it.key())) {
                out[it.key()] = kRedacted;
                continue;
            }
            json value = std::move(it.value());
            redact_json(value);
            out[redact_text(it.key())] = std::move(value);
        }
        v = std::move(out);
    } else if (v.is_array()) {
        for (auto& e : v) redact_json(e);
    } else if (v.is_string()) {
        std::string& s = v.get_ref<std::string&>();
        s = redact_text(s);
    }
}

std::string utf8_sanitize(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = s[i];
        // The lead byte gives the length, and 0 marks a byte that cannot start a character.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        bool ok = len > 0 && i + len <= s.size();
        uint32_t cp = len == 1 ? c : len == 2 ? c & 0x1f : len == 3 ? c & 0x0f : c & 0x07;
        for (size_t k = 1; ok && k < len; ++k) {
            unsigned char d = s[i + k];
            if ((d >> 6) != 2) ok = false;
            cp = (cp << 6) | (d & 0x3f);
        }
        if (ok && len > 1) {
            // The smallest code point for each length, which refuses overlong forms: C0 AF decodes
            // to 0x2F, below 0x80, so it is invalid. Surrogates and values above 0x10FFFF are
            // refused as well.
            static const uint32_t min_cp[] = {0, 0, 0x80, 0x800, 0x10000};
            if (cp < min_cp[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) ok = false;
        }
        if (ok && c == 0) ok = false;
        if (!ok) {
            out += "\xEF\xBF\xBD";
            // Only one byte is skipped, so the next may start a valid character. Each bad byte
            // yields its own U+FFFD; C0 AF gives two.
            ++i;
            continue;
        }
        out.append(s.substr(i, len));
        i += len;
    }
    return out;
}

std::string form_decode(std::string_view s, bool plus_is_space) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '+' && plus_is_space) {
            // A "%" without two hex digits after it is kept as it stands.
            out.push_back(' ');
        } else if (c == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 &&
                   hex_value(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    // Line ends are folded after decoding, so "%0D%0A" also becomes a single LF; a CR with no LF
    // after it stays.
    std::string lf;
    lf.reserve(out.size());
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n') continue;
        lf.push_back(out[i]);
    }
    // Must come last: escapes such as %E2%82%AC form a character only once all their bytes are
    // decoded.
    return utf8_sanitize(lf);
}

// Empty pairs are skipped and not counted, a pair without "=" gets an empty value, and a repeated
// key keeps its last value. On false, `out` still holds the fields read up to the limit.
bool parse_form(std::string_view body, Fields& out) {
    size_t count = 0;
    size_t pos = 0;
    while (pos <= body.size()) {
        size_t amp = body.find('&', pos);
        if (amp == std::string_view::npos) amp = body.size();
        std::string_view pair = body.substr(pos, amp - pos);
        if (!pair.empty()) {
            if (++count > kMaxFields) return false;
            size_t eq = pair.find('=');
            std::string key = utf8_sanitize(pair.substr(0, eq));
            std::string value =
                eq == std::string_view::npos ? "" : form_decode(pair.substr(eq + 1));
            out[key] = std::move(value);
        }
        pos = amp + 1;
    }
    return true;
}

json parse_json(std::string_view text) {
    // Too deep a text gives the same discarded value as a syntax error, so one is_discarded()
    // check covers both.
    if (max_depth(text) > kMaxDepth) return json(json::value_t::discarded);
    return json::parse(text.begin(), text.end(), nullptr, false);
}

std::string dump(const json& j) {
    // The replace handler writes U+FFFD for invalid UTF-8, where the library's default would
    // throw.
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<int64_t> whole_number(const json& v, int64_t max) {
    // Must be tested before is_number_integer, which is true for unsigned values too. Comparing as
    // unsigned keeps a number above the int64_t range from turning negative in the cast.
    if (v.is_number_unsigned()) {
        uint64_t u = v.get<uint64_t>();
        if (u > static_cast<uint64_t>(max)) return std::nullopt;
        return static_cast<int64_t>(u);
    }
    if (v.is_number_integer()) {
        int64_t i = v.get<int64_t>();
        if (i < 0 || i > max) return std::nullopt;
        return i;
    }
    if (v.is_number_float()) {
        double d = v.get<double>();
        // A float passes if it has no fraction: 5.0 gives 5, while 5.5 is refused.
        if (!std::isfinite(d) || d < 0 || d > static_cast<double>(max) || std::floor(d) != d)
            return std::nullopt;
        return static_cast<int64_t>(d);
    }
    if (v.is_string()) return whole_number(v.get<std::string>(), max);
    return std::nullopt;
}

std::optional<int64_t> whole_number(const std::string& text, int64_t max) {
    // Eighteen digits fit in int64_t, so the loop below cannot overflow. Leading zeros count
    // towards the length; signs and spaces are refused.
    if (text.empty() || text.size() > 18) return std::nullopt;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > max) return std::nullopt;
    return value;
}

json money(double v) {
    // Whole amounts are written without a decimal point: 12.0 becomes 12, and 12.5 stays a double.
    // Below 9e15 a double holds whole numbers exactly and the cast is in range.
    if (std::floor(v) == v && std::fabs(v) < 9e15) return static_cast<int64_t>(v);
    return v;
}

std::string md5_hex(std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), out, &n, EVP_md5(), nullptr);
    return to_hex(out, n);
}

std::string sha256_hex(std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), out, &n, EVP_sha256(), nullptr);
    return to_hex(out, n);
}

std::string random_hex(size_t bytes) {
    std::vector<unsigned char> buf(bytes);
    // An empty string means the generator failed, so callers must check for it when they ask for
    // one or more bytes.
    if (RAND_bytes(buf.data(), static_cast<int>(bytes)) != 1) return {};
    return to_hex(buf.data(), bytes);
}

bool plain_relative(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    if (path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos ||
        path.find(':') != std::string_view::npos)
        return false;
    size_t pos = 0;
    // Running on while pos equals the size makes a trailing slash count as an empty last segment,
    // so "a/b/" is refused just like "a//b".
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        if (slash == std::string_view::npos) slash = path.size();
        std::string_view seg = path.substr(pos, slash - pos);
        if (seg.empty() || seg == "." || seg == "..") return false;
        pos = slash + 1;
    }
    return true;
}

// Takes the path before decoding, hence the escaped spellings next to the plain ones; lower-casing
// lets one test match both "%2E" and "%2e". Any ".." is refused, even within a name such as
// "a..b".
bool unsafe_request_path(std::string_view raw) {
    std::string lower;
    for (char c : raw)
        lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return lower.find("..") != std::string::npos || lower.find("%2e") != std::string::npos ||
           lower.find('\\') != std::string::npos || lower.find("%5c") != std::string::npos ||
           lower.find("%00") != std::string::npos || lower.find('\0') != std::string::npos ||
           lower.find("%2f") != std::string::npos;
}

json redact_fields(const Fields& fields) {
    json out = json::object();
    for (const auto& [key, value] : fields) {
        if (is_secret(key)) {
            out[key] = kRedacted;
            continue;
        }
        // A key can hold a whole JSON body sent in place of a form.
        std::string shown = redact_text(key);
        if (!value.empty() && (value.front() == '{' || value.front() == '[')) {
            // Parsed values are redacted by key and logged as JSON; one that only looks like JSON
            // falls through to the text scan.
            json decoded = parse_json(value);
            if (!decoded.is_discarded()) {
                redact_json(decoded);
                out[shown] = std::move(decoded);
                continue;
            }
        }
        out[shown] = redact_text(value);
    }
    return out;
}

void RequestLog::open_file(const std::string& path) {
    std::lock_guard lock(mutex_);
    // Only the path is kept; add() opens the file for each record and appends to it.
    path_ = path;
}

int64_t RequestLog::next_seq() {
    std::lock_guard lock(mutex_);
    return ++seq_;
}

void RequestLog::add(json record) {
    // The record is the caller's own copy, so it is shortened before the lock is taken. The
    // "fields" entry has its own limit per field and in total.
    if (record.is_object())
        for (auto it = record.begin(); it != record.end(); ++it)
            it.value() = it.key() == "fields" ? bounded_fields(it.value())
                                              : cut_value(it.value(), kLogFieldMax);
    std::lock_guard lock(mutex_);
    if (!path_.empty()) {
        std::ofstream f(path_, std::ios::app);
        // Written under the lock, so lines from different threads do not mix, and before the
        // record is moved into memory.
        f << dump(record) << '\n';
    }
    records_.push_back(std::move(record));
    while (records_.size() > kLogKept) records_.pop_front();
}

std::vector<json> RequestLog::records() const {
    std::lock_guard lock(mutex_);
    return {records_.begin(), records_.end()};
}

void RequestLog::clear() {
    std::lock_guard lock(mutex_);
    // Clears the memory only; the file and the sequence number carry on.
    records_.clear();
}

}  // namespace server
