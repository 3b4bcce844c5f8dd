/*
 * Counts and cuts text by code point instead of by byte. Both operations sanitize their input
 * first, because the unchecked iterators they then use need valid UTF-8.
 */
#include "platform/utf8text.h"

#include <iterator>
#include <vector>

#include <utf8.h>

namespace platform {

std::string utf8Sanitize(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // replace_invalid never throws on bad input; the checked iterators and distance do.
    utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(out), 0xFFFDu);
    return out;
}

std::int64_t utf8Length(std::string_view text) {
    std::string clean = utf8Sanitize(text);
    return static_cast<std::int64_t>(utf8::unchecked::distance(clean.begin(), clean.end()));
}

std::string utf8Sub(std::string_view text, std::int64_t i, std::int64_t j) {
    std::string clean = utf8Sanitize(text);
    std::vector<std::size_t> starts;
    for (auto it = clean.begin(); it != clean.end(); utf8::unchecked::next(it)) {
        starts.push_back(static_cast<std::size_t>(it - clean.begin()));
    }
    const auto n = static_cast<std::int64_t>(starts.size());
    // With 5 characters, -2 becomes 4 and -1 becomes 5. After clamping, an i past the end exceeds
    // j and gives an empty string, as does empty text.
    if (i < 0) i = n + i + 1;
    if (j < 0) j = n + j + 1;
    if (i < 1) i = 1;
    if (j > n) j = n;
    if (i > j) return {};
    std::size_t from = starts[static_cast<std::size_t>(i - 1)];
    // starts[j] is the first byte after character j; the last character has no successor, so the
    // text's size stands in.
    std::size_t to = j == n ? clean.size() : starts[static_cast<std::size_t>(j)];
    return clean.substr(from, to - from);
}

}  // namespace platform
