/*
 * Builds the JSON records of game settings that mix fixed figures with the player's stored
 * choices. The getters read TempPreference for what is stored and sceneGlobals() for the tables,
 * then assemble a new record on each call, so a result is a snapshot that later preference changes
 * do not reach. Helpers at the top pick the equipped row, work out level growth and combo steps,
 * and shape sprite and wave lists. elementalName, elementalDamageSprite and comboStrong give
 * single results by the same rules as the large records, so both routes have to stay in agreement.
 */
#include "foundation/defaultdata.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/addedlog.h"
#include "foundation/addedstring.h"
#include "foundation/addedtable.h"
#include "foundation/preference.h"
#include "foundation/translatejson.h"

namespace foundation::defaultdata {

namespace {

// Starting from json::array() makes an empty table come out as [] and not as null.
template <class Rows>
json tableJson(const Rows& rows) {
    json out = json::array();
    // Parentheses matter here: json{r} could wrap the row in a one-element array.
    for (const auto& r : rows) out.push_back(json(r));
    return out;
}

// The stored code when a row has it; otherwise no stored code counts, so the first row.
template <class Rows>
const typename Rows::value_type* chosenRowOf(const Rows& rows,
                                             const std::optional<std::string>& stored) {
    // Null comes back for an empty table alone. Otherwise the pointer leads into the caller's
    // rows, so it is good only while those rows stay in place.
    if (rows.empty()) return nullptr;
    if (stored) {
        for (const auto& r : rows)
            if (r.code == *stored) return &r;
    }
    return &rows.front();
}

// Gives a copy of the chosen row, or JSON null for an empty table; rowCode and rowName turn that
// null into an empty string.
template <class Rows>
json chosenRow(const Rows& rows, const std::optional<std::string>& stored) {
    const auto* row = chosenRowOf(rows, stored);
    return row ? json(*row) : json(nullptr);
}

// value() throws on anything but an object, hence the check for the null that chosenRow can give.
std::string rowCode(const json& row) {
    return row.is_object() ? row.value("code", std::string()) : std::string();
}
std::string rowName(const json& row) {
    return row.is_object() ? row.value("name", std::string()) : std::string();
}

// Exponential up to level 10, then a flat 1000 for each further level. With u = 2, level 1 gives
// 2, level 10 gives 1024 and level 12 gives 1024 + 2000 = 3024.
double growth(double u, double level) {
    if (level <= 10) return std::pow(u, level);
    return std::pow(u, 10) + 1000 * (level - 10);
}

json damageSprite(const std::string& n) {
    return {{"resource", "resource/sprite/effect_elemental_damage"}, {"motion", n + "damage"}};
}

// The level is pasted into the motion name through dump(), so it has to arrive as a JSON integer:
// 3 gives "bullet3", while a floating 3 would give "bullet3.0". getWeaponLevel sees to that for
// whole levels.
json paths(const std::string& n, const json& level) {
    return {
        {"bullet",
         {{"resource", "resource/sprite/effect_bullet_" + n}, {"motion", "bullet" + level.dump()}}},
        {"damage", damageSprite(n)},
        {"bulletLight", {{"resource", "resource/sprite/effect_bullet_" + n}, {"motion", "light"}}},
        {"skill", {{"resource", "resource/sprite/effect_skill_" + n}, {"motion", "boom"}}}};
}

// One record per listed wave, all sharing the same minCnt and maxCnt; a stage with several count
// bands joins several lists with concat.
json waveList(std::initializer_list<int> waves, int minCnt, int maxCnt) {
    json out = json::array();
    for (int w : waves) out.push_back({{"wave", w}, {"minCnt", minCnt}, {"maxCnt", maxCnt}});
    return out;
}

// Both ends are included: from 2 to 9 gives eight records.
json waveRange(int from, int to, int minCnt, int maxCnt) {
    json out = json::array();
    for (int w = from; w <= to; ++w)
        out.push_back({{"wave", w}, {"minCnt", minCnt}, {"maxCnt", maxCnt}});
    return out;
}

// Takes the first list by value, so the caller's list is left as it was, and keeps the order: all
// of a, then all of b.
json concat(json a, const json& b) {
    for (const auto& v : b) a.push_back(v);
    return a;
}

// The stored number at game/key, the default when nothing is stored.
json storedGame(const char* key, int def) {
    // A stored value goes out in its stored form, while the default is a number. Code that
    // calculates with the result has to convert it first, as comboSteps does.
    if (auto v = TempPreference.get("game", key)) return *v;
    return def;
}

// The cap is five full steps, so a combo above 50 has no further effect.
constexpr long long kComboAddPercent = 10, kComboUnitStrong = 10,
                    kComboMaxCount = 5 * kComboUnitStrong;

// The combo held to the maximum, and its whole steps of kComboUnitStrong (towards minus
// infinity).
struct ComboSteps {
    long long change;
    long long steps;
};
// Integer division cuts towards zero, so negative values take a separate branch to round down. A
// combo of 37 gives change 37 and 3 steps, 80 gives 50 and 5, and -5 gives -((5 + 9) / 10) = -1
// step.
ComboSteps comboSteps(const json& combo) {
    // A combo that does not read as a number counts as 0.
    const double n = readNumberValue(combo).value_or(0);
    const long long change = static_cast<long long>(std::min<double>(n, kComboMaxCount));
    return {change, change >= 0 ? change / 10 : -((-change + 9) / 10)};
}

}  // namespace

// Unlike chosenRowOf, a stored code that matches no row gives null and not the first row; the
// first row stands in only when nothing is stored. Callers must handle null, which an empty table
// gives too.
const GameModeRow* getGameMode() {
    const auto& modes = sceneGlobals().GAMEMODE;
    if (modes.empty()) return nullptr;
    const std::string stage = TempPreference.get("game", "stage", modes.front().code);
    for (const auto& m : modes)
        if (m.code == stage) return &m;
    return nullptr;
}

// A string argument changes "now" alone; "code" and "codeInfo" still describe the equipped row.
json getCharacterClass(const json& name) {
    const auto& g = sceneGlobals();
    json r;
    r["list"] = {"mage", "archer", "gunner"};
    r["codeTable"] = copy(tableJson(g.VAROZ));
    json info = chosenRow(g.VAROZ, TempPreference.get("equip", "class"));
    r["code"] = rowCode(info);
    r["codeInfo"] = info;
    r["now"] = name.is_string() ? name.get<std::string>() : rowName(info);
    const char* names[] = {"gunner", "archer", "mage"};
    // Names are paired with table rows by position: row 0's icon goes to gunner, row 1's to
    // archer, row 2's to mage. Reordering VAROZ would therefore swap the icons. A table with fewer
    // than three rows leaves the remaining paths empty.
    for (std::size_t i = 0; i < 3; ++i) {
        r[names[i]] = {{"resourceCharacter", "resource/sprite/entity_varoz_big"},
                       {"resourceIconStatus", i < g.VAROZ.size() ? g.VAROZ[i].icoPath : ""}};
    }
    return r;
}

// As with the class, the argument overrides "now" alone. The blocks below are keyed by the names
// in "list", so a new ability needs an entry in both.
json getAbility(const json& name) {
    const auto& g = sceneGlobals();
    json r;
    r["codeTable"] = copy(tableJson(g.ABILITY));
    json info = chosenRow(g.ABILITY, TempPreference.get("equip", "ability"));
    r["code"] = rowCode(info);
    r["codeInfo"] = info;
    r["now"] = name.is_string() ? name.get<std::string>() : rowName(info);
    r["list"] = {"none", "penetrate", "berserk", "hpregen"};
    r["none"] = {{"resourceIcon", "resource/image/ico_equip_none.png"}};
    r["penetrate"] = {{"resourceIcon", "resource/image/ico_equip_penetrate.png"},
                      {"resourceIconStatus", "resource/image/ico_penetrate.png"},
                      {"percent", 50},
                      {"addPercent", 50},
                      {"continuousTime", 0}};
    r["berserk"] = {{"resourceIcon", "resource/image/ico_equip_berserk.png"},
                    {"resourceIconStatus", "resource/image/ico_berserk.png"},
                    {"millisecond", 500},
                    {"addPercent", 2},
                    {"continuousTime", 0}};
    r["hpregen"] = {{"resourceIcon", "resource/image/ico_equip_hpregen.png"},
                    {"resourceIconStatus", "resource/image/ico_hpregen.png"},
                    {"continuousTime", 0},
                    {"cooltime", 12000},
                    {"addValue", 5},
                    {"addPercent", 10}};
    return r;
}

json getItem() {
    const GameModeRow* mode = getGameMode();
    // A stored stage that no row has would leave the bomb without an index.
    const long long index = mode ? mode->index : 1;
    json r;
    r["hppotion"] = {{"soundStart", "resource/sound/hppotion.wav"},
                     {"resourceIcon", "resource/image/item_hp_potion.png"},
                     {"addPercent", 100}};
    // Damage grows with the cube of the mode's index: 4000 for index 1, 32000 for 2, 108000 for 3.
    // The index is a long long, so the product is worked out in that type.
    r["superbomb"] = {{"soundStart", "resource/sound/superbomb.wav"},
                      {"resourceIcon", "resource/image/item_super_bomb.png"},
                      {"damage", 4000 * index * index * index}};
    r["magicrune"] = {{"soundStart", "resource/sound/magicrune.wav"},
                      {"resourceIcon", "resource/image/item_attackrune.png"},
                      {"continuousTime", 40000},
                      {"addPercent", 500}};
    r["berserktotem"] = {{"soundStart", "resource/sound/berserktotem.wav"},
                         {"resourceIcon", "resource/image/item_berserk_totem.png"},
                         {"continuousTime", 30000},
                         {"delaySecond", 500},
                         {"delayPercent", 10},
                         {"addPercent", 1000}};
    r["barrier"] = {{"soundStart", "resource/sound/barrier.wav"},
                    {"resourceIcon", "resource/image/item_barrier.png"},
                    {"continuousTime", 30000},
                    {"addValue", 10000},
                    {"addDefense", "+=10000"}};
    r["blassofdevil"] = {{"soundStart", "resource/sound/hppotion.wav"},
                         {"resourceIcon", "resource/image/item_devils_bless.png"},
                         {"barrier",
                          {{"resourceIcon", "resource/image/item_barrier.png"},
                           {"continuousTime", 10000},
                           {"addValue", 10000},
                           {"addDefense", "+=10000"}}},
                         {"hppotion", {{"addpercent", 1000}}}};
    return r;
}

// An explicit level wins over the stored one; the equipped weapon's damage is added in either
// case. At level 1 without a weapon, "damage" and "baseDamage" are both {22, 32}; a weapon with
// totalDamage 5 lifts "damage" to {27, 37} and leaves "baseDamage" alone.
json getWeaponLevel(std::optional<double> level) {
    double now = 1;
    if (level) {
        now = *level;
    } else {
        // Level 1 covers both a missing entry and one that does not read as a number.
        now = readNumber(TempPreference.get("shop", "PROP_VAROZ_LV", "1")).value_or(1);
    }
    // Stays 0 unless a stored weapon parses to an object with a readable totalDamage.
    double weaponDamage = 0;
    if (auto stored = TempPreference.get("equip", "weapon")) {
        json weapon = Json.execute(*stored);
        if (weapon.is_object()) {
            if (auto it = weapon.find("totalDamage"); it != weapon.end())
                weaponDamage = readNumberValue(*it).value_or(0);
        }
    }
    const double base[2] = {20, 30};
    const double upgrade[2] = {2, 2};
    // Writes whole values as JSON integers, which the bullet motion name in paths depends on. The
    // 9e15 limit lies just under 2^53, where doubles still hold every integer exactly; larger
    // values, fractions, infinity and NaN stay floating.
    auto whole = [](double v) -> json {
        if (std::floor(v) == v && std::fabs(v) < 9e15) return static_cast<long long>(v);
        return v;
    };
    json r;
    r["now"] = whole(now);
    r["max"] = 20;
    r["base"] = {20, 30};
    r["upgrade"] = {2, 2};
    r["weaponDamage"] = whole(weaponDamage);
    r["damage"] = {whole(base[0] + growth(upgrade[0], now) + weaponDamage),
                   whole(base[1] + growth(upgrade[1], now) + weaponDamage)};
    r["baseDamage"] = {whole(base[0] + growth(upgrade[0], now)),
                       whole(base[1] + growth(upgrade[1], now))};
    r["list"] = json::array();
    return r;
}

// The argument, or else the equipped row's name, drives the name and all paths built from it,
// while "code" and "codeInfo" stay with the equipped row. For "fire" the debuff is "fireElemental"
// and the icon ico_equip_fire.png.
json getElemental(const json& name) {
    const auto& g = sceneGlobals();
    json r;
    r["codeTable"] = deepCopy(tableJson(g.ELEMENTAL));
    json info = chosenRow(g.ELEMENTAL, TempPreference.get("equip", "elemental"));
    r["code"] = rowCode(info);
    r["codeInfo"] = info;
    std::string n = name.is_string() ? name.get<std::string>() : rowName(info);
    // Without this, an empty table or an unnamed row would yield paths with a gap where the name
    // belongs.
    if (n.empty()) n = "none";
    r["name"] = n;
    r["now"] = n;
    r["list"] = {"none", "fire", "ice", "lightning"};
    r["debuff"] = n + "Elemental";
    r["icon"] = "resource/image/ico_equip_" + n + ".png";
    r["resourceIconStatus"] = "resource/image/ico_" + n + ".png";
    r["sound"] = {{"attack", "resource/sound/varoz_" + n + "_attack.wav"},
                  {"skill", "resource/sound/varoz_" + n + "_skill.wav"},
                  {"hit", "resource/sound/varoz_" + n + "_hit.wav"}};
    // Called without a level, so the bullet motion follows the stored weapon level.
    r["sprite"] = paths(n, getWeaponLevel()["now"]);
    for (const char* effect : {"none", "ice", "fire", "lightning"})
        r[effect] = elementalEffect(effect);
    return r;
}

// Must choose the same name as getElemental does: the string argument, then the equipped row's
// name, then "none". It reads the row directly and builds no record.
std::string elementalName(const json& name) {
    std::string n;
    if (name.is_string()) {
        n = name.get<std::string>();
    } else if (const CodeRow* row = chosenRowOf(sceneGlobals().ELEMENTAL,
                                                TempPreference.get("equip", "elemental"))) {
        n = row->name;
    }
    return n.empty() ? "none" : n;
}

// The records are built once and handed out by reference, so a caller may keep the reference. An
// unknown name gets JSON null, not the "none" record.
const json& elementalEffect(std::string_view name) {
    static const json none = {{"successPercent", 100}};
    static const json ice = {{"continuousTime", 2000}, {"addPercent", 40}, {"successPercent", 100}};
    static const json fire = {
        {"continuousTime", 500}, {"count", 3}, {"addPercent", 50}, {"successPercent", 100}};
    static const json lightning = {{"continuousTime", 500}, {"successPercent", 50}};
    static const json other;
    if (name == "none") return none;
    if (name == "ice") return ice;
    if (name == "fire") return fire;
    if (name == "lightning") return lightning;
    return other;
}

// Equals the "damage" part of getElemental's "sprite" for the same argument.
json elementalDamageSprite(const json& name) {
    return damageSprite(elementalName(name));
}

json getWave() {
    json r;
    r["cooltime"] = 12;
    r["baseSpawn"] = 11;
    r["maxSpawn"] = 30;
    r["maxWave"] = 25;
    r["enemyCountMax"] = 1000;
    r["enemyCountNow"] = 0;
    r["numBassWave"] = 0;
    r["isChangeNightBackground"] = false;
    r["waveCoolTimerMin"] = 2000;
    r["list"] = {"standard", "mushroom", "rabbit", "turtle"};
    // Eleven rows of four figures, as many as "list" has names. The figures in a row climb to 100
    // and are then padded with 0, so they do not add up to 100: rows 4 to 6 are 55, 80, 100, 0.
    json percent = json::array();
    for (int row = 1; row <= 11; ++row) {
        if (row <= 3)
            percent.push_back({80, 100, 0, 0});
        else if (row <= 6)
            percent.push_back({55, 80, 100, 0});
        else if (row <= 9)
            percent.push_back({30, 60, 100, 0});
        else
            percent.push_back({30, 60, 90, 100});
    }
    r["percent"] = percent;
    const json bgLate = {7, 9, 12, 14, 16, 22, 25};
    r["datas"] = json::array();
    // The empty "ghoul" list keeps the key present, so all three stages have the same shape.
    r["datas"].push_back({{"stage", "STAGE_ZOMBIEHILL_01"},
                          {"bg", bgLate},
                          {"boss", {15}},
                          {"specialCnt", {25, 0, 10, 0}},
                          {"skull", concat(waveList({13}, 1, 1), waveList({23}, 1, 2))},
                          {"ghoul", json::array()}});
    r["datas"].push_back(
        {{"stage", "STAGE_ZOMBIEHILL_02"},
         {"bg", bgLate},
         {"boss", {15}},
         {"specialCnt", {25, 8, 20, 15}},
         {"skull",
          concat(concat(waveList({4}, 1, 2), waveList({13}, 2, 3)), waveList({20, 22}, 3, 4))},
         {"ghoul", concat(waveList({4, 5}, 2, 3), waveList({12, 13, 14, 20, 21, 22, 23}, 3, 4))}});
    // The two ghoul ranges leave out wave 10; the second runs to 25, the same figure as "maxWave".
    r["datas"].push_back(
        {{"stage", "STAGE_ZOMBIEHILL_03"},
         {"bg", {1}},
         {"boss", {15}},
         {"specialCnt", {25, 15, 25, 25}},
         {"skull", concat(concat(waveList({3, 5, 7, 9}, 1, 2), waveList({12, 14, 16}, 2, 3)),
                          waveList({19, 21, 23, 25}, 3, 4))},
         {"ghoul", concat(waveRange(2, 9, 2, 3), waveRange(11, 25, 3, 4))}});
    return r;
}

// Turns the stored combo into signed percentages. A combo of 37 makes 3 steps: -30 for the enemy's
// actionDuration, +60 for the player's damage and -30 for the wave's countMax. At the cap of 50
// these are -50, +100 and -50.
json getComboStrongValuePercent() {
    json r;
    r["addPercent"] = kComboAddPercent;
    r["unitStrong"] = kComboUnitStrong;
    r["maxCount"] = kComboMaxCount;
    json count;
    // The stored combo is passed on uncapped; the capped figure goes into "countChange".
    count["combo"] = storedGame("combo", 0);
    count["wave"] = storedGame("wave", 1);
    count["hit"] = storedGame("hit", 0);
    const ComboSteps s = comboSteps(count["combo"]);
    count["countChange"] = s.change;
    r["count"] = count;
    r["enemy"] = {{"actionDuration", -s.steps * kComboAddPercent}};
    r["player"] = {{"damage", s.steps * 2 * kComboAddPercent}};
    r["wave"] = {{"countMax", -s.steps * kComboAddPercent}};
    return r;
}

// The same figures as getComboStrongValuePercent, as plain doubles and without the JSON. A change
// to either formula has to be made in both.
ComboStrong comboStrong() {
    const ComboSteps s = comboSteps(storedGame("combo", 0));
    ComboStrong c;
    c.countChange = static_cast<double>(s.change);
    c.unitStrong = static_cast<double>(kComboUnitStrong);
    c.enemyActionDuration = static_cast<double>(-s.steps * kComboAddPercent);
    c.playerDamage = static_cast<double>(s.steps * 2 * kComboAddPercent);
    return c;
}

// The presence of an entry decides, whatever its value.
json getCheat() {
    return {{"noDie", TempPreference.get("game", "cheat").has_value()}};
}

// "code", "codeInfo" and "list" under "item" run in parallel: position 0 is slot_1 and position 1
// is slot_2. They hold two entries even when "count" is 1, with null for an empty slot, so
// positions never shift.
json getSlot() {
    const auto& g = sceneGlobals();
    json r;
    // An unreadable entry compares unequal to 1.0 and so leaves one slot.
    const bool second = readNumber(TempPreference.get("shop", "PROP_USER_ITEMSLOT", "")) == 1.0;
    r["count"] = second ? 2 : 1;
    r["pos"] = {0, 0};
    json slotList = json::array();
    for (const auto& s : g.SLOT) slotList.push_back(s.name);
    r["slot"] = {{"codeTable", copy(tableJson(g.SLOT))}, {"list", slotList}};
    json codes = json::array(), infos = json::array(), names = json::array();
    for (const char* key : {"slot_1", "slot_2"}) {
        auto code = TempPreference.get("shop", key);
        codes.push_back(code ? json(*code) : json(nullptr));
        json info = nullptr;
        // A code that no item has stays in "code", while its info and name are null. With
        // duplicate codes the last matching row wins, as the loop does not stop early.
        if (code)
            for (const auto& item : g.ITEM)
                if (item.code == *code) info = json(item);
        infos.push_back(info);
        names.push_back(info.is_object() ? info["name"] : json(nullptr));
        if (info.is_object()) print("slot item", info["name"].get<std::string>());
    }
    r["item"] = {{"code", codes},
                 {"codeTable", copy(tableJson(g.ITEM))},
                 {"codeInfo", infos},
                 {"list", names}};
    json useCodes = json::array(), useNames = json::array();
    for (const auto& s : g.SLOT_USE) {
        useCodes.push_back(s.code);
        useNames.push_back(s.name);
    }
    r["slotUse"] = {
        {"codeTable", copy(tableJson(g.SLOT_USE))}, {"code", useCodes}, {"name", useNames}};
    r["display"] = json::object();
    return r;
}

}  // namespace foundation::defaultdata
