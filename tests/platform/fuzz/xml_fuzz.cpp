// Any bytes: the reader answers a node or an error text, never both, never neither.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/xml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto result = platform::parseXml({reinterpret_cast<const char*>(data), size});
    if (result.node.has_value() == !result.error.empty()) std::abort();
    return 0;
}
