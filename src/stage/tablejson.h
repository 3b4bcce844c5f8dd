#pragma once
// The JSON form of behaviour data, and the bridge to the foundation's JSON records.
//   - an object is a Table; a key in canonical whole-number form ("5", "-3"; not "05",
//     "5.0" or " 5") becomes a whole-number key;
//   - an array is the list part; null is absent;
//   - a mixed table is an object with the reserved key "_list" holding its list part.
// JSON holds no functions: data names registry paths instead. Functions and objects have no
// JSON form and are left out of toJson.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/basedir.h"
#include "stage/value.h"

namespace stage::tablejson {

// The value of a JSON record, or nothing with `error` set to "<field path>: <what>" when
// the record breaks the conventions: a "_list" that is no array or stands beside
// whole-number keys, or a "~" text whose sides are not numbers.
Value fromJson(const nlohmann::json& json, std::string* error = nullptr);
// The JSON record of a value. A table with only a list part is an array; a table that
// contains itself, or lies deeper than the template language's limit, is cut there.
nlohmann::json toJson(const Value& value);

// A table from a JSON text (an object or an array), within the platform's size and depth
// limits; nothing, with an error naming `origin` and the field, for anything else.
TablePtr parseTable(std::string_view text, const std::string& origin, std::string* error);
// The same for a file under `base`.
TablePtr readTableFile(const std::string& path, platform::BaseDir base, std::string* error);

}  // namespace stage::tablejson
