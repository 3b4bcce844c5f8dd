// The TableFile reader over any content: hex, form decoding and JSON must never crash, and
// what decodes must survive writing back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/addedstring.h"
#include "foundation/filesystem.h"
#include "platform/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view content(reinterpret_cast<const char*>(data), size);
    auto table = foundation::decodeTableText(content);
    if (table && !table->value.is_null()) {
        const std::string again =
            foundation::stringToHex(foundation::urlEncode(platform::dumpJson(table->value)));
        auto back = foundation::decodeTableText(again);
        if (!back || back->value != table->value) __builtin_trap();
    }
    return 0;
}
