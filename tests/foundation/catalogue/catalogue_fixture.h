/*
 * Builds the catalogue in memory through small helper functions, so that the numbers in the tests
 * can be worked out by hand. The catalogue is returned by value, and a test may change its copy
 * and install that. The usual way in installs an unchanged copy and also stores the list of
 * options that may be drawn.
 */
#pragma once
// A small catalogue with exact numbers: two boxes, three weapons, four options (one of them
// "unique"), the item-slot record, a class and a few items with built-in defaults.
#include "../fixtures.h"
#include "foundation/gamedata.h"

namespace ftest {

// Makes one option's table with five levels, keyed by text. The default grows by 5 a level, so
// level 3 has 15, and only level 2 has a nonzero "option". With min and max both at 1000, a
// socket's gap lies between -0.1 and 0.1.
inline json optionFile(const std::string& model, double naming, const std::string& en) {
    json levels = json::object();
    for (int l = 1; l <= 5; ++l)
        levels[std::to_string(l)] = {
            {"min", 1000}, {"max", 1000}, {"default", 5 * l}, {"option", l == 2 ? 3 : 0}};
    return {{"data", levels},
            {"naming_value", naming},
            {"name", {{"en", en}, {"ko", en + "-ko"}}},
            {"description", {{"en", en + " %(value) %(optionvalue)"}}}};
}

// The weapons share their damage numbers and level weights and differ in type, fixed options and
// socket weights. In count, the first entry is the weight of one socket, the second of two, and so
// on; fixed lists option codes that must exist in the catalogue.
inline json weaponEntry(const std::string& code, const std::string& type2, json fixed, json count) {
    return {{"code", code},
            {"type1", "WEAPON"},
            {"type2", type2},
            {"damage_default", 100},
            {"damage_min", 500},
            {"damage_max", 1000},
            {"equip_limit", 3},
            {"level", 1},
            {"version", "1"},
            {"name", {{"en", code + " name"}}},
            {"resource",
             {{"icon", "resource/image/ico_" + code + ".png"},
              {"weapon_big", "resource/image/big_" + code + ".png"},
              {"weapon_basic", "resource/image/basic_" + code + ".png"}}},
            {"data",
             {{"option_level", {{"1", 60}, {"2", 30}, {"3", 10}}},
              {"option_count", std::move(count)},
              {"fixed_option", std::move(fixed)}}}};
}

inline gamedata::Catalogue fixtureCatalogue() {
    gamedata::Catalogue c;
    // Writes the entry and lists its code under its type, so the two maps stay in step. A test
    // that edits versions directly has to keep to codes already listed or add them itself.
    auto entry = [&](const std::string& code, const std::string& type, double price, json data) {
        c.versions[code] = {
            {"code", code}, {"type", type}, {"price", price}, {"data", std::move(data)}};
        c.types[type].push_back(code);
    };
    entry("GAMBLE_BOX_1", "BOX", 1000,
          {{"name", {{"en", "Wooden box"}}},
           {"description", {{"en", "A box"}}},
           {"raw", {{"weapon", {{"WEAPON_ONE", 10}, {"WEAPON_TWO", 0}}}}}});
    // Mixes weights as number, as text and as junk: "5" must count as 5 and "junk" as nothing,
    // which leaves WEAPON_TWO as the only possible result. This box has no name or description.
    entry("GAMBLE_BOX_2", "BOX", 2000,
          {{"raw",
            {{"weapon", {{"WEAPON_ONE", 0}, {"WEAPON_TWO", "5"}, {"WEAPON_THREE", "junk"}}}}}});
    entry("PROP_USER_ITEMSLOT", "SHOP", 500,
          {{"name", {{"en", "Slot"}}}, {"description", {{"en", "One more"}}}});
    entry("PROP_VAROZ_CLASS_GUNNER", "CLASS", 0,
          {{"name", {{"en", "Gunner"}, {"ko", "거너"}}},
           {"description", {{"en", "Rifle"}}},
           {"raw", {{"weapon_type", "rifle"}, {"model", {{"attack", "30"}}}}}});
    entry("ITEM_SHOP_BARRIER", "ITEM", 100,
          {{"name", {{"en", "Barrier"}}}, {"resource", {{"effect", {{"item", "ownbarrier"}}}}}});
    entry("MST_BOSS_RABBIT", "MONSTER", 0,
          {{"language", {{"title", {{"en", "Rabbit"}, {"ja", "兎"}}}}}});
    // json::array() gives an empty list, where plain braces would give null.
    c.items["WEAPON_ONE"] =
        weaponEntry("WEAPON_ONE", "rifle", json::array(), json::array({0, 0, 1}));
    c.items["WEAPON_TWO"] = weaponEntry("WEAPON_TWO", "rifle", json::array({"opt_abs", "opt_rel"}),
                                        json::array({0, 0, 1}));
    c.items["WEAPON_THREE"] =
        weaponEntry("WEAPON_THREE", "staff", json::array({"opt_unique"}), json::array({1}));
    // The code serves as both map key and field, and the two must agree. Unlike the entries above,
    // options are not listed under a type.
    auto option = [&](const std::string& code, const std::string& model, double naming,
                      const std::string& en) {
        c.options[code] = {{"code", code},
                           {"type", "OPTION"},
                           {"model", model},
                           {"data", optionFile(model, naming, en)}};
    };
    option("opt_abs", "absolute_attack", 2, "Sharp");
    option("opt_rel", "relative_attack", 3, "Keen");
    option("opt_anti", "anti_relative_attack", 1, "Dull");
    // Defined here but left out of the drawable list below, so it can reach a weapon only as a
    // fixed option.
    option("opt_unique", "unique_attack", 9, "Lone");
    return c;
}

inline void installFixtureCatalogue() {
    gamedata::install(fixtureCatalogue());
    // The preference holds the list as JSON text, not as a JSON value, hence the dump().
    SharedPreference.set("weapon_option_list", json{"opt_abs", "opt_rel", "opt_anti"}.dump());
}

}  // namespace ftest
