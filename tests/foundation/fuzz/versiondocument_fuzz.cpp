// The version document and the catalogue index as the version check reads them: any reply
// body gives defaults, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/gamedata.h"
#include "foundation/jsonparse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace foundation;
    auto reply = parseJsonText(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!reply) return 0;
    const json& d = reply->is_object() && reply->contains("data") ? (*reply)["data"] : *reply;
    auto info = gamedata::VersionInfo::fromJson(d);
    if (!info.resourceList.is_array()) __builtin_trap();
    auto index = gamedata::GameDataIndex::fromJson(d);
    const std::size_t n = index.requestCount();
    if (n > index.gamedata.size() + index.item_defaults.size() + index.item_options.size())
        __builtin_trap();
    return 0;
}
