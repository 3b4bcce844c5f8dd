// A server reply of any text through the decoding and into fresh stores: never throws.
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/addednetwork.h"
#include "foundation/config.h"
#include "foundation/preference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    foundation::config().IS_DEBUG = false;
    // Empties the store, so that nothing absorbed from one input reaches the next.
    foundation::TempPreference.clearAll();
    platform::HttpEvent event;
    event.status = 200;
    event.response.assign(reinterpret_cast<const char*>(data), size);
    auto result = foundation::network::basicCallback(event);
    // The event's status is 200 for every input, so a result code taken from it, and not from the
    // text, would trap here whenever the text lacks "200".
    if (result.code == 200 && event.response.find("200") == std::string::npos) __builtin_trap();
    foundation::network::absorbUserRecord(result.data);
    if (result.data.is_object()) {
        for (const char* key : {"userinfo", "me"})
            if (result.data.contains(key)) foundation::network::absorbUserRecord(result.data[key]);
    }
    return 0;
}
