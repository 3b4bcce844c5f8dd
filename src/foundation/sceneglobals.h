#pragma once
// The process-wide code tables and switches that the scene manager installs when it loads.
// Foundation reads them here so that it never includes the lobby.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace foundation {

struct GameModeRow {
    std::string code;
    std::string boss;
    int index = 0;
    std::string name;
};

struct ClassRow {
    std::string code;
    std::string name;
    int index = 0;
    std::string icoPath;
    std::string equipType;
};

// ABILITY, ELEMENTAL and ITEM rows.
struct CodeRow {
    std::string code;
    int index = 0;
    std::string name;
    std::string path;
};

// SLOT and SLOT_USE rows (code equals name).
struct SlotRow {
    std::string code;
    int index = 0;
    std::string name;
};

struct SceneGlobals {
    std::vector<GameModeRow> GAMEMODE;
    std::vector<ClassRow> VAROZ;
    std::vector<CodeRow> ABILITY;
    std::vector<CodeRow> ELEMENTAL;
    std::vector<CodeRow> ITEM;
    // The gamble boxes; the number after the last underscore is the box level.
    std::vector<std::string> BOX;
    std::vector<SlotRow> SLOT;
    std::vector<SlotRow> SLOT_USE;
    bool SOUND_EFFECT = true;
    bool SOUND_BGM = true;
    bool USING_FACEBOOK = false;
    bool PUSH_NOTIFICATION = true;
    // Flow flags: whether the back key may open the exit dialog, and the start screen's
    // re-entry guard of its stage buttons.
    bool BACK_KEY = true;
    bool GAME_START = true;
    // Friends who can be invited.
    nlohmann::json INVITE_DATA = nlohmann::json::array();
    // The friends' and group ranking lists the lobby fills; emptied on a social logout.
    nlohmann::json PERSONAL_DATA_ALL = nlohmann::json::array();
    nlohmann::json PERSONAL_DATA_FRIENDS = nlohmann::json::array();
    nlohmann::json GROUP_DATA_ALL = nlohmann::json::array();
    nlohmann::json GROUP_DATA_MY = nlohmann::json::array();
};

SceneGlobals& sceneGlobals();
// The game's code tables (modes, classes, abilities, elementals, items, boxes, slots), as the
// scene manager installs them when it loads.
void installCodeTables(SceneGlobals& g);

void to_json(nlohmann::json& j, const GameModeRow& r);
void to_json(nlohmann::json& j, const ClassRow& r);
void to_json(nlohmann::json& j, const CodeRow& r);
void to_json(nlohmann::json& j, const SlotRow& r);

}  // namespace foundation
