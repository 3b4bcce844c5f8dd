// The invitation check over any ids and response: the first line holds the ids.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/addedfacebook.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    auto cut = text.find('\n');
    std::string line = text.substr(0, cut);
    // Without a line feed the whole text is ids and the response is empty.
    std::string response = cut == std::string::npos ? "" : text.substr(cut + 1);
    std::vector<std::string> ids;
    std::size_t start = 0;
    // The bound includes the end, so a trailing comma gives an empty last id: "a," yields "a" and
    // "".
    while (start <= line.size()) {
        auto comma = line.find(',', start);
        if (comma == std::string::npos) comma = line.size();
        ids.push_back(line.substr(start, comma - start));
        start = comma + 1;
    }
    bool ok = foundation::facebook::inviteConfirmed(response, ids, false);
    // A confirmed response must contain fbconnect and every id; an empty id is found in any text.
    if (ok && response.find("fbconnect") == std::string::npos) __builtin_trap();
    for (const auto& id : ids)
        if (ok && response.find(id) == std::string::npos) __builtin_trap();
    return 0;
}
