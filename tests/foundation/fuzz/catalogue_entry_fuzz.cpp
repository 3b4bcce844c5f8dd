// One index entry filed with one code-file body, then every lookup of its code: whatever the
// server sends, filing and reading back must not crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/datamanager.h"
#include "foundation/gamedata.h"
#include "foundation/jsonparse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace foundation;
    if (size == 0) return 0;
    static const char* lists[] = {"gamedata", "item_defaults", "item_options"};
    const std::string list = lists[data[0] % 3];
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    // The entry, a line feed, the code file.
    const auto cut = rest.find('\n');
    auto entry = parseJsonText(rest.substr(0, cut));
    auto body = parseJsonText(cut == std::string_view::npos ? "" : rest.substr(cut + 1));
    if (!entry) return 0;
    gamedata::Catalogue next;
    std::vector<std::string> options;
    gamedata::fileEntry(next, options, list, *entry, body ? *body : json());
    gamedata::install(next);
    const json* code = entry->is_object() && entry->contains("code") ? &(*entry)["code"] : nullptr;
    if (code && code->is_string()) {
        const std::string c = code->get<std::string>();
        (void)itemByCode(c);
        (void)itemByCode(c, kWeapon);
        (void)itemByCode(c, kWeaponOption);
        (void)gamedata::codeFileAddress(c);
        json weapon = {{"itemCode", c},
                       {"damage_value", 0.01},
                       {"socket", json::array({{{"code", c}, {"level", 1}, {"gap", 0.1}}})}};
        (void)DataManager::getWeaponInfo(weapon);
    }
    for (const auto& type : itemTypeList()) (void)itemByType(type);
    gamedata::install({});
    return 0;
}
