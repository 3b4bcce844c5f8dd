// Json.execute over any text: never throws, and a record's text decodes to the record.
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/translatejson.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    auto value = foundation::Json.execute(text);
    if (value.is_object() || value.is_array()) {
        auto encoded = foundation::Json.execute(value);
        if (!encoded.is_string() || foundation::Json.execute(encoded) != value) __builtin_trap();
    }
    return 0;
}
