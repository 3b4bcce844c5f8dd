// Any bytes: reading never throws, every kept index points at a frame, and every frame name
// splits.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "battle/spritecache.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto descriptor = battle::descriptorFromText(text);
    battle::splitFrameName(text);
    if (!descriptor) return 0;
    const auto frames = static_cast<int>(descriptor->sheet.frames.size());
    for (const auto& [name, index] : descriptor->frameIndex) {
        if (index < 1 || index > frames) std::abort();
        battle::splitFrameName(name);
    }
    return 0;
}
