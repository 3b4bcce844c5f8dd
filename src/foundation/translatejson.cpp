/*
 * Turns a value into JSON text, or JSON text back into a value, picking the direction from the
 * value's own type.
 */
#include "foundation/translatejson.h"

#include "foundation/jsonparse.h"

namespace foundation {

const JsonBridge Json;

nlohmann::json JsonBridge::execute(const nlohmann::json& value) const {
    if (value.is_null() || (value.is_boolean() && !value.get<bool>())) return "nil";
    // Invalid UTF-8 is replaced rather than thrown on.
    if (value.is_object() || value.is_array())
        return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (auto parsed = parseJsonText(text)) return *parsed;
    }
    return value;
}

}  // namespace foundation
