// The configuration loader's walk over any XML text: never crash; every child that is kept
// has a name, and each of the six named entries gets its defaults at most once.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/xml.h"
#include "stage/configuration.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace stage::configuration;
    const auto parsed =
        platform::parseXml(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!parsed.node) {
        if (parsed.error.empty()) __builtin_trap();
        return 0;
    }
    const ConfigSet set = talkNode(*parsed.node);
    if (!set.count("config")) __builtin_trap();
    for (const auto& [name, config] : set) {
        if (name.empty() || !config || config->className() != "Config") __builtin_trap();
        if (config->defaults().size() > 1) __builtin_trap();
    }
    return 0;
}
