/*
 * Holds one shared set of game tables and switches and turns table rows into JSON. The tables
 * start empty, so installCodeTables has to run before they are read. The JSON library finds the
 * to_json overloads by argument-dependent lookup, so assigning a row or a vector of rows to a JSON
 * value calls them.
 */
#include "foundation/sceneglobals.h"

#include <string>

namespace foundation {

SceneGlobals& sceneGlobals() {
    static SceneGlobals g;
    return g;
}

void to_json(nlohmann::json& j, const GameModeRow& r) {
    // A list of pairs that each start with a string becomes an object, so these strings are the
    // keys a reader of the JSON sees.
    j = {{"code", r.code}, {"boss", r.boss}, {"index", r.index}, {"name", r.name}};
}
void to_json(nlohmann::json& j, const ClassRow& r) {
    j = {{"code", r.code},
         {"name", r.name},
         {"index", r.index},
         {"icoPath", r.icoPath},
         {"equipType", r.equipType}};
}
void to_json(nlohmann::json& j, const CodeRow& r) {
    j = {{"code", r.code}, {"index", r.index}, {"name", r.name}};
    // An empty path leaves the key out, so readers must allow for its absence.
    if (!r.path.empty()) j["path"] = r.path;
}
void to_json(nlohmann::json& j, const SlotRow& r) {
    j = {{"code", r.code}, {"index", r.index}, {"name", r.name}};
}

void installCodeTables(SceneGlobals& g) {
    // Each assignment replaces a whole table, so calling this again does not double the rows; the
    // switches and friend lists are not touched. Values follow the field order of the row struct,
    // here code, boss, index, name.
    g.GAMEMODE = {
        {"STAGE_ZOMBIEHILL_01", "MST_BUTCHER_01N", 1, "underworld"},
        {"STAGE_ZOMBIEHILL_02", "MST_BUTCHER_02N", 2, "nightmare"},
        {"STAGE_ZOMBIEHILL_03", "MST_BUTCHER_03N", 3, "hell"},
        {"STAGE_ZOMBIEHILL_04", "MST_BUTCHER_04N", 4, "inferno"},
        {"STAGE_ZOMBIEHILL_05", "MST_BUTCHER_05N", 5, "chaos"},
        {"STAGE_ZOMBIEHILL_06", "MST_BUTCHER_06N", 6, "nirvana"},
    };
    g.VAROZ = {
        {"PROP_VAROZ_CLASS_GUNNER", "gunner", 1, "resource/image/ico_class_gunner.png", "rifle"},
        {"PROP_VAROZ_CLASS_ARCHER", "archer", 2, "resource/image/ico_class_archer.png", "crossbow"},
        {"PROP_VAROZ_CLASS_MAGE", "mage", 3, "resource/image/ico_class_mage.png", "staff"},
    };
    auto equip = [](const char* code, int index, const char* name) {
        // The picture's path is built from the name: "fire" gives
        // resource/image/ico_equip_fire.png, so renaming a row also changes which file it points
        // to.
        return CodeRow{code, index, name,
                                   std::string("resource/image/ico_equip_") + name + ".png"};
    };
    g.ABILITY = {equip("NONE", 1, "none"), equip("PROP_VAROZ_PIERCE", 2, "penetrate"),
                 equip("PROP_VAROZ_BERSERK", 3, "berserk"),
                 equip("PROP_VAROZ_REGEN", 4, "hpregen")};
    g.ELEMENTAL = {equip("NONE", 1, "none"), equip("PROP_VAROZ_FIRE", 2, "fire"),
                   equip("PROP_VAROZ_ICE", 3, "ice"),
                   equip("PROP_VAROZ_LIGHTNING", 4, "lightning")};
    // Paths are written out here because they do not follow from the names: magicrune uses
    // item_attackrune.png.
    g.ITEM = {
        {"ITEM_SHOP_BLOOD50", 1, "hppotion", "resource/image/item_hp_potion.png"},
        {"ITEM_SHOP_HGRANADE", 2, "superbomb", "resource/image/item_super_bomb.png"},
        {"ITEM_SHOP_SBULLET", 3, "magicrune", "resource/image/item_attackrune.png"},
        {"ITEM_SHOP_BERSERK", 4, "berserktotem", "resource/image/item_berserk_totem.png"},
        {"ITEM_SHOP_BARRIER", 5, "barrier", "resource/image/item_barrier.png"},
        {"ITEM_SHOP_DEVILBLASS", 6, "blassofdevil", "resource/image/item_devils_bless.png"},
    };
    g.BOX = {"GAMBLE_BOX_1", "GAMBLE_BOX_2", "GAMBLE_BOX_3", "GAMBLE_BOX_4", "GAMBLE_BOX_5"};
    g.SLOT = {{"slot_1", 1, "slot_1"}, {"slot_2", 2, "slot_2"}};
    g.SLOT_USE = {{"slot_1_use", 1, "slot_1_use"}, {"slot_2_use", 2, "slot_2_use"}};
}

}  // namespace foundation
