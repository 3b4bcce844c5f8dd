/*
 * Builds the JSON and the catalogues that the battle and screen tests run on. stageRaw() and
 * systemRaw() give raw data that item() wraps for a direct levelDesign call and sceneCatalogue()
 * files through entry() for a whole scene. serverCatalogue() instead reads the server's JSON files
 * from the source tree. Each call returns a new value, so a test may change its copy freely, but a
 * catalogue takes effect only once the test installs it.
 */
#pragma once
// Small catalogues for the battle scene's tests: a stage that spawns only standard zombies,
// "SYSTEM_CONTROL", the three classes, two reward boxes, the elementals and a battle item.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/gamedata.h"
#include "foundation/preference.h"
#include "foundation/sceneglobals.h"

namespace play::testing {

using nlohmann::json;

// Numbers are kept as text. Only the first of the ten weights in a row is above 0, which makes
// each spawn certain.
inline json stageRaw() {
    json rows = json::array();
    // Five rows to match the five capacities below; a shorter capacity list would be refused.
    for (int w = 0; w < 5; ++w) rows.push_back({"1", "0", "0", "0", "0", "0", "0", "0", "0", "0"});
    return {{"reward", {"GAMBLE_BOX_1", "GAMBLE_BOX_2"}},
            {"wave", {{"capacity", {"2", "2", "2", "2", "2"}}, {"rows", rows}}},
            {"item", {"30", "20", "20", "20", "10"}},
            {"gold",
             {{"gold", {"70", "20", "10", "0"}},
              {"normal", {"2", "10", "48", "40"}},
              {"goldking", {"50", "30", "20", "0"}}}},
            {"data",
             {{"game_time", "240"},
              {"wave_time", "15"},
              {"health", "1"},
              {"kill_mul", "0"},
              {"combo_mul", "0"},
              {"bomb_mul", "0"},
              {"combo_bonus_mul", "1"}}}};
}

// The percentages for random waves and gold monsters are 0, so neither turns up unless a test
// raises them.
inline json systemRaw() {
    return {{"combo_limit", "50"},         {"combo_time", "2000"},
            {"hit_time", "1000"},          {"monster_limit", "40"},
            {"gold_monster_percent", "0"}, {"random_boss_percent", "15"},
            {"random_wave_percent", "0"},  {"random_wave_cnt", "2"},
            {"random_wave_start", "6"},    {"wind_skill_gap", "40"}};
}

// Fills only the code, raw and resource; the other fields keep their defaults.
inline foundation::CatalogueItem item(const std::string& code, json raw,
                                      json resource = json::object()) {
    foundation::CatalogueItem i;
    i.code = code;
    i.raw = std::move(raw);
    i.resource = std::move(resource);
    return i;
}

// A catalogue entry as the update files it.
inline void entry(foundation::gamedata::Catalogue& c, const std::string& code,
                  const std::string& type, json data) {
    // Stored by code and listed by type. Filing a code twice would replace its data but list it
    // twice.
    c.versions[code] = {{"code", code}, {"type", type}, {"price", 0}, {"data", std::move(data)}};
    c.types[type].push_back(code);
}

// tolower is undefined for negative values, which a plain char can hold, hence the cast to
// unsigned char first.
inline std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The stage and system data can be passed in changed; the rest of the catalogue is fixed.
inline foundation::gamedata::Catalogue sceneCatalogue(const std::string& stageCode,
                                                      json stage = stageRaw(),
                                                      json system = systemRaw()) {
    foundation::gamedata::Catalogue c;
    entry(c, stageCode, "STAGE", {{"raw", std::move(stage)}});
    entry(c, "SYSTEM_CONTROL", "SYSTEM", {{"raw", std::move(system)}});
    for (const char* cls : {"GUNNER", "ARCHER", "MAGE"}) {
        // The code keeps the upper-case class name, while the icon path needs it in lower case.
        const std::string code = std::string("PROP_VAROZ_CLASS_") + cls;
        entry(c, code, "CLASS",
              {{"raw", {{"model", {{"health", "500"}, {"attack", "10"}, {"knockback", "99"}}}}},
               {"resource",
                {{"icon", {{"class", "resource/image/ico_class_" + lower(cls) + ".png"}}}}}});
    }
    // box[11] is the digit that ends the name: "GAMBLE_BOX_2" gives btn_box_2_none.png.
    for (const char* box : {"GAMBLE_BOX_1", "GAMBLE_BOX_2"})
        entry(c, box, "BOX",
              {{"raw", json::object()},
               {"resource",
                {{"normal",
                  {{"none", std::string("resource/image/btn_box_") + box[11] + "_none.png"}}}}}});
    for (const char* e : {"PROP_VAROZ_FIRE", "PROP_VAROZ_ICE", "PROP_VAROZ_LIGHTNING"})
        entry(c, e, "ELEMENTAL", {{"raw", json::object()}});
    entry(c, "ITEM_SHOP_BLOOD50", "ITEM",
          {{"raw", json::object()},
           {"resource", {{"icon", {{"normal", "resource/image/item_hp_potion.png"}}}}}});
    return c;
}

// The local game server's catalogue, filed as the version check files a download.
inline foundation::gamedata::Catalogue serverCatalogue() {
    foundation::gamedata::Catalogue c;
    // fileEntry needs somewhere to collect these; they are dropped when the function returns.
    std::vector<std::string> optionCodes;
    const std::filesystem::path dir = std::filesystem::path(VAROZ_SOURCE_DIR) / "server/data/catalogue";
    for (const auto& file : std::filesystem::directory_iterator(dir)) {
        if (file.path().extension() != ".json") continue;
        std::ifstream in(file.path());
        // Parsing without exceptions turns bad JSON into a discarded value, which is no array, so
        // the next line skips the file.
        const json list = json::parse(in, nullptr, false);
        if (!list.is_array()) continue;
        const std::string name = file.path().stem().string();
        // The file's name decides how its entries are filed: weapons and options have their own
        // kinds, everything else is "gamedata".
        const std::string kind =
            name == "weapons" ? "item_defaults" : (name == "options" ? "item_options" : "gamedata");
        for (const auto& e : list) {
            // The content is taken out of a copy and passed on separately; e stays whole, so it
            // can still be read from there. An entry without content passes an empty object.
            json entry = e;
            entry.erase("content");
            foundation::gamedata::fileEntry(c, optionCodes, kind, entry,
                                            e.value("content", json::object()));
        }
    }
    return c;
}

// The scene manager's code tables, which the scene reads: the game's own.
inline void installCodeTables() { foundation::installCodeTables(foundation::sceneGlobals()); }

}  // namespace play::testing
