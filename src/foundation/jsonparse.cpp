/*
 * Passes outside text to the platform's parser and returns its result.
 */
#include "foundation/jsonparse.h"

#include "platform/json.h"

namespace foundation {

std::optional<nlohmann::json> parseJsonText(std::string_view text) {
    return platform::parseJson(text);
}

}  // namespace foundation
