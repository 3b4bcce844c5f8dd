#pragma once
// The one-call bridge between records and their JSON text.
#include <nlohmann/json.hpp>

namespace foundation {

class JsonBridge {
  public:
    // Nothing or false: the text "nil". A record or list: its JSON text. A text that parses
    // as JSON: the decoded value. Any other value comes back unchanged. Never throws.
    nlohmann::json execute(const nlohmann::json& value) const;
};

extern const JsonBridge Json;

}  // namespace foundation
