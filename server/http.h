#pragma once
// Wire helpers shared by every call: the form body, JSON without exceptions, numbers, digests,
// the reply envelope and the request log.
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace server {

using json = nlohmann::json;

constexpr size_t kMaxBody = 1024 * 1024;
constexpr size_t kMaxFields = 256;
constexpr int kMaxDepth = 64;

using Fields = std::map<std::string, std::string>;

// Percent-decoding of one form value (or, without plus_is_space, a path): "+" is a space, CRLF
// becomes LF, bad UTF-8 is replaced.
std::string form_decode(std::string_view s, bool plus_is_space = true);
// Parses "k=v&k=v"; the last repeated key wins. False when there are more than kMaxFields.
bool parse_form(std::string_view body, Fields& out);
std::string utf8_sanitize(std::string_view s);

// JSON from outside: no exceptions, nesting at most kMaxDepth. Discarded value on failure.
json parse_json(std::string_view text);
std::string dump(const json& j);

// A whole, non-negative number from a JSON number or decimal text, at most `max`.
std::optional<int64_t> whole_number(const json& v, int64_t max = INT64_C(1) << 53);
std::optional<int64_t> whole_number(const std::string& text, int64_t max = INT64_C(1) << 53);
// Gold travels as an integer when whole, else as its fraction.
json money(double v);

std::string md5_hex(std::string_view data);
std::string sha256_hex(std::string_view data);
std::string random_hex(size_t bytes);

// Plain relative segments only: no "..", no absolute paths, no backslashes or NULs.
bool plain_relative(std::string_view path);
// A request path that tries to leave its folder in any spelling.
bool unsafe_request_path(std::string_view raw);

// Replaces secrets in logged fields: fields whose decoded name is a secret's, secrets at any
// depth of a JSON value, and "name": value or name=value spellings inside any other text.
json redact_fields(const Fields& fields);
void redact_json(json& v);
std::string redact_text(std::string_view text);

// The latest requests, each field cut to a few KiB, and the same entries as JSON lines in a file.
class RequestLog {
  public:
    void open_file(const std::string& path);
    int64_t next_seq();
    void add(json record);
    std::vector<json> records() const;
    void clear();

  private:
    mutable std::mutex mutex_;
    std::deque<json> records_;
    std::string path_;
    int64_t seq_ = 0;
};

}  // namespace server
