#pragma once
// What the parts of the game-server client share and nothing else includes.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace foundation::network::detail {

void setToken(std::optional<std::string> token);
// Debug output never shows a login token, a social token or a push token.
std::string redactedForm(const std::string& text);
nlohmann::json redacted(const nlohmann::json& value);
// JSON text that never throws on broken UTF-8.
std::string dump(const nlohmann::json& value);

}  // namespace foundation::network::detail
