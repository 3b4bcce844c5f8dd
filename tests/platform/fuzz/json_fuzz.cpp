// Any bytes: parsing never throws, and what parses survives a dump and a second parse.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = platform::parseJson(text);
    // The result does not matter. Any input has to be taken without a crash.
    platform::numberFromText(text);
    if (!value) return 0;
    std::string dumped = platform::dumpJson(*value);
    auto again = platform::parseJson(dumped);
    // Text the dumper wrote itself must parse. Aborting is how the fuzzer learns of a failure.
    if (!again) std::abort();
    if (value->is_object()) {
        for (const auto& [key, field] : value->items()) {
            // Each getter meets fields of any type, so mismatches have to end in the default.
            platform::getNumber(*value, key, 0);
            platform::getInteger(*value, key, 0);
            platform::getString(*value, key, "");
            platform::asBool(field, false);
        }
    }
    return 0;
}
