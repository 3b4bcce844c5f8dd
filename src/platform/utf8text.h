#pragma once
// Length and substring in characters for names on lists. Input may be any bytes: invalid
// sequences count as one U+FFFD each, and every result is valid UTF-8.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

std::string utf8Sanitize(std::string_view text);
std::int64_t utf8Length(std::string_view text);
// Characters i..j, 1-based and inclusive; negative positions count from the end; clamped.
std::string utf8Sub(std::string_view text, std::int64_t i, std::int64_t j);

}  // namespace platform
