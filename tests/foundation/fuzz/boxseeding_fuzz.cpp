// boxSeeding over a fuzzed catalogue {"versions", "items", "options", "list"}: it must
// return, and what it gives must read back as a weapon.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/box.h"
#include "foundation/jsonparse.h"
#include "foundation/preference.h"
#include "foundation/random.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace foundation;
    auto doc = parseJsonText(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!doc || !doc->is_object()) return 0;
    auto part = [&](const char* key) { return doc->contains(key) ? (*doc)[key] : json::object(); };
    gamedata::install({part("versions"), json::object(), part("items"), part("options")});
    SharedPreference.set("weapon_option_list",
                         doc->contains("list") ? (*doc)["list"].dump() : "[]");
    seedRandom(size);
    for (int level = 0; level <= 6; ++level)
        if (auto weapon = boxSeeding(level))
            if (!PlayerWeapon::fromJson(weapon->toJson())) __builtin_trap();
    gamedata::install({});
    return 0;
}
