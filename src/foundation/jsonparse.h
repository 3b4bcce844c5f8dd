#pragma once
// The one place where foundation turns outside text into JSON.
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace foundation {

// Never throws; nothing for invalid text or nesting deeper than the limit.
std::optional<nlohmann::json> parseJsonText(std::string_view text);

}  // namespace foundation
