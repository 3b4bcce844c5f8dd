/*
 * Answers questions about the player's state by reading stored preferences and joining them with
 * catalogue records; no function here keeps state of its own, so each call reflects what is stored
 * at that moment. The central path is damage: the equipped weapon's JSON is parsed, its sockets
 * are resolved against their option records, and the result is added to the class and level
 * damage. A socket that cannot be resolved voids the whole weapon summary rather than giving a
 * wrong sum. The result types also convert to JSON and back, with missing numbers read as 0.
 */
#include "foundation/datamanager.h"

#include <cmath>

#include "foundation/addedstring.h"
#include "foundation/preference.h"

namespace foundation {

namespace {

constexpr int kMaxLevel = 20;

double numberIn(const json& record, const char* key) {
    if (!record.is_object()) return 0;
    auto it = record.find(key);
    return it == record.end() ? 0 : readNumberValue(*it).value_or(0);
}

// Halves go away from zero.
double roundWhole(double v) {
    return std::round(v);
}

// The search goes on behind the inserted text, so a replacement that contains the mark is not
// replaced again. `what` must not be empty, since an empty text is found at every position.
void replaceAll(std::string& text, const std::string& what, const std::string& with) {
    for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + with.size()))
        text.replace(p, what.size(), with);
}

std::string numberText(double v) {
    char buf[64];
    // Whole values print without a decimal point: 15.0 gives "15" and 2.5 gives "2.5". From 1e14
    // on the format changes to an exponent.
    std::snprintf(buf, sizeof buf, "%.14g", v);
    return buf;
}

// A stored count as a whole number that an int holds.
int wholeCount(double n) {
    // Clamped before the cast, which is undefined for values outside int. NaN becomes 0, and
    // fractions are cut, so 3.9 counts as 3.
    if (!(n > -1e6)) return n != n ? 0 : -1000000;
    if (!(n < 1e6)) return 1000000;
    return static_cast<int>(n);
}

std::optional<CatalogueItem> itemOf(const char* section, const char* key) {
    auto code = TempPreference.get(section, key);
    // An empty code means the same as a missing one: no item.
    if (!code || code->empty()) return std::nullopt;
    return itemByCode(*code);
}

}  // namespace

json LevelInfo::toJson() const {
    return {{"level", level}, {"price", price}};
}

json ItemSlots::toJson() const {
    // Empty slots are left out rather than written as null; fromJson reads a missing key back as
    // no value.
    json out = {{"slot_cnt", slot_cnt}};
    if (slot_1) out["slot_1"] = *slot_1;
    if (slot_2) out["slot_2"] = *slot_2;
    return out;
}

json SocketValue::toJson() const {
    return {{"code", code},
            {"value", value},
            {"model", model},
            {"desc", desc},
            {"name", name},
            {"naming_value", naming_value},
            {"option_value", option_value}};
}

json WeaponSummary::toJson() const {
    // `socket` starts as an array so that a weapon without sockets is written as [] and not as
    // null.
    json out = {{"name", name},
                {"equip_Level", equip_Level},
                {"itemPath", itemPath},
                {"itemPath_basic", itemPath_basic},
                {"icon", icon},
                {"default_damage", default_damage},
                {"option_damage", option_damage},
                {"total_damage", total_damage},
                {"socket_desc", socket_desc},
                {"socket", json::array()}};
    if (color) out["color"] = *color;
    for (const auto& s : socket) out["socket"].push_back(s.toJson());
    return out;
}

json DamageBreakdown::toJson() const {
    return {{"base", base}, {"level", level}, {"weapon", weapon}, {"total", total}};
}

namespace {

std::string textIn(const json& record, const char* key) {
    auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Keeps a missing text apart from an empty one, which textIn does not.
std::optional<std::string> optionalTextIn(const json& record, const char* key) {
    auto it = record.find(key);
    if (it == record.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

std::optional<LevelInfo> LevelInfo::fromJson(const json& value) {
    if (!value.is_object()) return std::nullopt;
    LevelInfo info;
    info.level = wholeCount(numberIn(value, "level"));
    // Taken over as it is, because getLevel stores either a number or the text "MAX LEVEL" in it.
    if (auto it = value.find("price"); it != value.end()) info.price = *it;
    return info;
}

std::optional<ItemSlots> ItemSlots::fromJson(const json& value) {
    if (!value.is_object()) return std::nullopt;
    ItemSlots slots;
    slots.slot_cnt = wholeCount(numberIn(value, "slot_cnt"));
    slots.slot_1 = optionalTextIn(value, "slot_1");
    slots.slot_2 = optionalTextIn(value, "slot_2");
    return slots;
}

std::optional<SocketValue> SocketValue::fromJson(const json& value) {
    // Only the presence of `code` is required; other fields that are missing or of the wrong type
    // become empty or 0.
    if (!value.is_object() || !value.contains("code")) return std::nullopt;
    SocketValue s;
    s.code = textIn(value, "code");
    s.value = numberIn(value, "value");
    s.model = textIn(value, "model");
    s.desc = textIn(value, "desc");
    s.name = textIn(value, "name");
    s.naming_value = numberIn(value, "naming_value");
    s.option_value = numberIn(value, "option_value");
    return s;
}

std::optional<WeaponSummary> WeaponSummary::fromJson(const json& value) {
    if (!value.is_object()) return std::nullopt;
    WeaponSummary w;
    w.name = textIn(value, "name");
    // A colour needs exactly three entries, otherwise the summary has none. An entry that is no
    // number counts as 0.
    if (auto it = value.find("color"); it != value.end() && it->is_array() && it->size() == 3) {
        std::array<int, 3> c{};
        for (std::size_t i = 0; i < 3; ++i)
            c[i] = wholeCount(readNumberValue((*it)[i]).value_or(0));
        w.color = c;
    }
    w.equip_Level = numberIn(value, "equip_Level");
    w.itemPath = textIn(value, "itemPath");
    w.itemPath_basic = textIn(value, "itemPath_basic");
    w.icon = textIn(value, "icon");
    w.default_damage = numberIn(value, "default_damage");
    w.option_damage = numberIn(value, "option_damage");
    w.total_damage = numberIn(value, "total_damage");
    // Entries that are not text are skipped, unlike the sockets below, where one bad entry rejects
    // the whole summary.
    if (auto it = value.find("socket_desc"); it != value.end() && it->is_array())
        for (const auto& d : *it)
            if (d.is_string()) w.socket_desc.push_back(d.get<std::string>());
    if (auto it = value.find("socket"); it != value.end() && it->is_array()) {
        for (const auto& s : *it) {
            auto one = SocketValue::fromJson(s);
            if (!one) return std::nullopt;
            w.socket.push_back(std::move(*one));
        }
    }
    return w;
}

std::optional<DamageBreakdown> DamageBreakdown::fromJson(const json& value) {
    if (!value.is_object()) return std::nullopt;
    // The values are matched to the fields by position, so this order must follow the declaration.
    // The total is read as stored, not added up again.
    return DamageBreakdown{numberIn(value, "base"), numberIn(value, "level"),
                           numberIn(value, "weapon"), numberIn(value, "total")};
}

namespace DataManager {

int getInventoryCount() {
    // The stored number comes on top of 10 basic places: 5 gives 15.
    return 10 + wholeCount(TempPreference.get("shop", "PROP_WEAPON_INVENTORY", 0.0));
}

std::map<std::string, PlayerWeapon> getWeaponInventory() {
    std::map<std::string, PlayerWeapon> out;
    auto text = SharedPreference.get("weapon_inventory");
    if (!text) return out;
    auto [ok, inventory] = json_decode(*text);
    if (!ok || !inventory.is_object()) return out;
    // A record that cannot be read is left out and the others are kept.
    for (const auto& [code, record] : inventory.items())
        if (auto weapon = PlayerWeapon::fromJson(record)) out.emplace(code, std::move(*weapon));
    return out;
}

double getGold() {
    return TempPreference.get("info", "gold", 0.0);
}

// Unlike getGold, which falls back to 0, this tells an unknown count from zero hearts.
std::optional<double> getHeart() {
    auto text = TempPreference.get("info", "heart");
    if (!text) return std::nullopt;
    return readNumber(*text);
}

std::optional<CatalogueItem> getAbility() {
    return itemOf("equip", "ability");
}

std::optional<CatalogueItem> getElemental() {
    return itemOf("equip", "elemental");
}

// Missing or unreadable data gives an empty object, which getWeaponInfo turns into no summary, so
// getDamage then counts no weapon.
json getWeapon() {
    auto text = TempPreference.get("equip", "weapon");
    if (!text) return json::object();
    auto [ok, weapon] = json_decode(*text);
    return ok && weapon.is_object() ? weapon : json::object();
}

ItemSlots getItemSlot() {
    ItemSlots slots;
    // One slot is there from the start, and the stored number adds to it.
    slots.slot_cnt = 1 + wholeCount(TempPreference.get("shop", "PROP_USER_ITEMSLOT", 0.0));
    slots.slot_1 = TempPreference.get("shop", "slot_1");
    slots.slot_2 = TempPreference.get("shop", "slot_2");
    return slots;
}

LevelInfo getLevel() {
    LevelInfo info;
    const double stored = TempPreference.get("shop", "PROP_VAROZ_LV", 1.0);
    // Levels start at 1, so a stored 0 is read as 1.
    info.level = stored < 1 ? 1 : wholeCount(stored);
    if (info.level >= kMaxLevel) {
        info.price = "MAX LEVEL";
        return info;
    }
    // The price is the sum of a step for each level up to the present one: 200 for levels 1 to 5,
    // 1200 up to 10, 2200 up to 15, then 3200. Level 7 costs 5 * 200 + 2 * 1200 = 3400.
    double price = 0;
    for (int l = 1; l <= info.level; ++l)
        price += l <= 5 ? 200 : l <= 10 ? 1200 : l <= 15 ? 2200 : 3200;
    info.price = price;
    return info;
}

std::optional<CatalogueItem> getStage() {
    return itemOf("game", "stage");
}

std::optional<CatalogueItem> getClass() {
    return itemOf("equip", "class");
}

std::optional<std::string> getReward() {
    return TempPreference.get("game", "gain_reward");
}

double getDamage(int level) {
    // Doubles with each level up to 1024 at level 10, then grows by 1000 a level: level 3 gives 8,
    // level 12 gives 3024. Both formulas meet at level 10, so changing one alone makes a jump.
    if (level <= 10) return std::ldexp(1.0, level);
    return 1024 + 1000.0 * (level - 10);
}

DamageBreakdown getDamage() {
    DamageBreakdown d;
    if (auto cls = getClass()) {
        // The class's attack value sits inside the `model` object of its raw record.
        auto model = cls->raw.find("model");
        if (model != cls->raw.end()) d.base = numberIn(*model, "attack");
    }
    d.level = getDamage(getLevel().level);
    if (auto info = getWeaponInfo(getWeapon())) d.weapon = info->total_damage;
    d.total = d.base + d.level + d.weapon;
    return d;
}

// Resolves sockets in their given order; one unknown option or level gives nullopt for all of
// them, and an empty list gives an empty result.
std::optional<std::vector<SocketValue>> getSocket(const std::vector<WeaponSocket>& sockets) {
    std::vector<SocketValue> out;
    for (const auto& socket : sockets) {
        auto option = itemByCode(socket.code, kWeaponOption);
        if (!option) return std::nullopt;
        // The option's data is keyed by the level written as text, the same lookup boxSeeding
        // makes when it fills a socket.
        auto at = option->data.find(std::to_string(socket.level));
        if (at == option->data.end() || !at->is_object()) return std::nullopt;
        const double d = numberIn(*at, "default");
        // `gap` is the rolled share of the default: a default of 100 with a gap of 0.1 gives 110.
        const double v = d + d * socket.gap;
        SocketValue value;
        value.code = socket.code;
        value.value = roundWhole(v);
        value.model = option->model;
        value.desc = option->description.value_or("");
        value.name = option->name.value_or("");
        // Uses the unrounded value. With the numbers above and a factor of 1.5 this is (100 + 110)
        // * 1.5 = 315; getWeaponInfo compares these to choose the naming socket.
        value.naming_value = (d + v) * option->naming_value;
        value.option_value = numberIn(*at, "option");
        out.push_back(std::move(value));
    }
    return out;
}

std::optional<std::vector<SocketValue>> getSocket(const json& sockets) {
    if (!sockets.is_array()) return std::nullopt;
    std::vector<WeaponSocket> typed;
    for (const auto& s : sockets) {
        auto one = WeaponSocket::fromJson(s);
        // Rejects the list as a whole, since skipping a bad socket would understate the weapon's
        // damage unnoticed.
        if (!one) return std::nullopt;
        typed.push_back(*one);
    }
    return getSocket(typed);
}

std::optional<WeaponSummary> getWeaponInfo(const PlayerWeapon& weapon) {
    auto definition = itemByCode(weapon.itemCode, kWeapon);
    if (!definition) return std::nullopt;
    auto sockets = getSocket(weapon.socket);
    if (!sockets) return std::nullopt;

    WeaponSummary summary;
    // Points into `sockets`, so the name must be built before that vector is moved into the
    // summary at the end.
    const SocketValue* naming = nullptr;
    for (const auto& s : *sockets) {
        std::string text = s.desc;
        if (s.option_value > 0) replaceAll(text, "%(optionvalue)", numberText(s.option_value));
        replaceAll(text, "%(value)", numberText(s.value));
        summary.socket_desc.push_back(std::move(text));
        // The highest positive value names the weapon. The strict comparison lets the earlier
        // socket win a tie.
        if (s.naming_value > 0 && (!naming || s.naming_value > naming->naming_value)) naming = &s;
    }
    // One fixed option whose code contains "unique" is enough for the weapon to keep its plain
    // name, without a prefix from a socket.
    bool unique = false;
    if (auto fixed = definition->data.find("fixed_option");
        fixed != definition->data.end() && fixed->is_array())
        for (const auto& code : *fixed)
            unique = unique || (code.is_string() &&
                                code.get<std::string>().find("unique") != std::string::npos);
    const std::string name = definition->name.value_or("");
    summary.name = unique ? name : (naming ? naming->name : std::string()) + " " + name;

    const double base = numberIn(definition->data, "damage_default");
    // A base of 200 with a damage_value of 0.05 gives 210.
    summary.default_damage = roundWhole(base + base * weapon.damage_value);
    // Needs default_damage from the line above. Percentages refer to that figure and not to the
    // running sum, so the order of the sockets does not matter: with 210, a relative_attack of 10
    // adds 21 and an anti_relative_attack of 10 takes 21 away. Sockets of other models leave the
    // damage alone but still show up in the descriptions.
    for (const auto& s : *sockets) {
        if (s.model == "absolute_attack")
            summary.option_damage += s.value;
        else if (s.model == "relative_attack")
            summary.option_damage += roundWhole(summary.default_damage * s.value / 100);
        else if (s.model == "anti_relative_attack")
            summary.option_damage -= roundWhole(summary.default_damage * s.value / 100);
    }
    summary.total_damage = summary.default_damage + summary.option_damage;
    summary.equip_Level = numberIn(definition->data, "equip_level");
    // A missing or non-text resource gives an empty path, not a failure.
    auto path = [&](const char* key) {
        auto it = definition->resource.find(key);
        return it != definition->resource.end() && it->is_string() ? it->get<std::string>()
                                                                   : std::string();
    };
    summary.itemPath = path("weapon_big");
    summary.itemPath_basic = path("weapon_basic");
    summary.icon = path("icon");
    summary.color = weapon.color;
    summary.socket = std::move(*sockets);
    return summary;
}

std::optional<WeaponSummary> getWeaponInfo(const json& weapon) {
    // Catches the empty object that getWeapon returns when nothing is equipped.
    if (!weapon.is_object() || weapon.empty()) return std::nullopt;
    auto typed = PlayerWeapon::fromJson(weapon);
    if (!typed) return std::nullopt;
    return getWeaponInfo(*typed);
}

}  // namespace DataManager
}  // namespace foundation
