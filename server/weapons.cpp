/*
 * Checks, stores, equips and discards an account's weapons. For a chest, the device rolls the
 * weapon and call_chest_item accepts it only if check_reward_weapon finds that the box and
 * catalogue could have produced it; store_weapon then gives it a code and files it in the
 * account's weapon map. settle_equipped works on that same map and can be run after any change to
 * class, level or weapon status. Changes are made to the Account in memory, and the handlers
 * answer with a fresh user record.
 */
#include <cmath>

#include "server/calls.h"

namespace server {

namespace {

// The number of weapons an account can hold before it buys places; each bought place adds one.
constexpr int64_t kBaseRoom = 10;
constexpr size_t kMaxSockets = 5;

// A fraction drawn as a whole number of ten-thousandths within [-low, high].
bool ten_thousandths(const json& v, int64_t low, int64_t high) {
    if (!v.is_number()) return false;
    // With low 200 and high 300, the accepted values run from -0.02 to 0.03. 0.0123 scales to 123
    // and passes, while 0.01234 scales to 123.4 and fails. The small tolerance below absorbs
    // binary rounding of decimal fractions.
    double scaled = v.get<double>() * 10000.0;
    if (!std::isfinite(scaled)) return false;
    double rounded = std::round(scaled);
    if (std::fabs(scaled - rounded) > 1e-6) return false;
    return rounded >= -static_cast<double>(low) && rounded <= static_cast<double>(high);
}

// The colour follows from the socket count alone, so the same table serves to check the device's
// value and to write the stored one. Counts outside 1 to 5 give null.
json colour(size_t sockets) {
    switch (sockets) {
        case 1:
            return {0, 134, 255};
        case 2:
            return {0, 255, 37};
        case 3:
            return {235, 255, 0};
        case 4:
            return {255, 72, 0};
        case 5:
            return {255, 0, 0};
    }
    return nullptr;
}

// Anything that is not a whole number counts as 0, which the checks on drawn items, socket counts
// and levels read as "cannot be drawn".
int64_t weight(const json& v) {
    auto n = whole_number(v);
    return n ? *n : 0;
}

}  // namespace

// Checks a weapon the device rolled against what the box and the catalogue allow, and returns
// it with only the fields the server keeps.
std::optional<json> check_reward_weapon(const Catalogue& cat, const std::string& box,
                                        const std::string& text) {
    const CatalogueEntry* b = cat.entry(box);
    if (!b || b->type != "BOX") return std::nullopt;
    json w = parse_json(text);
    if (!w.is_object()) return std::nullopt;
    if (!w.contains("itemCode") || !w["itemCode"].is_string()) return std::nullopt;
    std::string item_code = w["itemCode"].get<std::string>();
    const json& pool = b->content["raw"]["weapon"];
    // Being listed in the box is not enough: an item with weight 0 is refused too.
    if (!pool.contains(item_code) || weight(pool[item_code]) <= 0) return std::nullopt;
    const WeaponEntry* def = cat.weapon(item_code);
    if (!def || def->code != item_code) return std::nullopt;
    // A missing type becomes null here and so fails the comparison.
    if (w.value("type1", json()) != def->type1 || w.value("type2", json()) != def->type2)
        return std::nullopt;
    if (!w.contains("damage_value") ||
        !ten_thousandths(w["damage_value"], def->damage_min, def->damage_max))
        return std::nullopt;
    if (!w.contains("socket") || !w["socket"].is_array()) return std::nullopt;
    const json& sockets = w["socket"];
    size_t n = sockets.size();
    const json& counts = def->content["option_count"];
    // The weights are indexed from zero: a weapon with three sockets is checked against counts[2].
    if (n < 1 || n > kMaxSockets || n > counts.size() || weight(counts[n - 1]) <= 0)
        return std::nullopt;

    // The fixed options the roll must have placed first, in order, skipping repeated models.
    std::vector<std::string> fixed;
    {
        std::set<std::string> models;
        for (const auto& f : def->content["fixed_option"]) {
            if (!f.is_string() || f.get<std::string>().empty()) continue;
            const OptionEntry* o = cat.option(f.get<std::string>());
            // A skipped entry takes up no position, so fixed[i] lines up with socket i in the loop
            // below.
            if (!o || !models.insert(o->model).second) continue;
            fixed.push_back(o->code);
        }
    }
    json kept = json::array();
    std::set<std::string> types;
    for (size_t i = 0; i < n; ++i) {
        const json& s = sockets[i];
        if (!s.is_object() || !s.contains("code") || !s["code"].is_string()) return std::nullopt;
        const OptionEntry* o = cat.option(s["code"].get<std::string>());
        if (!o) return std::nullopt;
        auto level = whole_number(s.value("level", json()));
        // whole_number may also accept digits sent as text; a level has to be a real JSON number.
        if (!level || s["level"].is_string()) return std::nullopt;
        std::string lv = std::to_string(*level);
        // With two fixed options, sockets 0 and 1 must carry them at level 1, and socket 2 onwards
        // is checked as a free draw. A roll with fewer sockets than fixed options is compared with
        // only the first of them.
        if (i < fixed.size()) {
            if (o->code != fixed[i] || *level != 1) return std::nullopt;
        } else {
            // A code containing "unique" can get in only as a fixed option.
            if (o->code.find("unique") != std::string::npos) return std::nullopt;
            const json& levels = def->content["option_level"];
            if (!levels.contains(lv) || weight(levels[lv]) <= 0) return std::nullopt;
        }
        const json& data = o->content["data"];
        if (!data.contains(lv)) return std::nullopt;
        if (!s.contains("gap") ||
            !ten_thousandths(s["gap"], weight(data[lv]["min"]), weight(data[lv]["max"])))
            return std::nullopt;
        // The set insertion also refuses a second socket with the same model, whether the first
        // was fixed or drawn.
        if (s.value("type", json()) != o->model || !types.insert(o->model).second)
            return std::nullopt;
        kept.push_back(
            {{"code", o->code}, {"gap", s["gap"]}, {"level", *level}, {"type", o->model}});
    }
    if (!w.contains("color") || w["color"] != colour(n)) return std::nullopt;
    return json{{"itemCode", def->code}, {"type1", def->type1},
                {"type2", def->type2},   {"damage_value", w["damage_value"]},
                {"socket", kept},        {"color", colour(n)}};
}

// Account 42 with counter value 7 gets the code "W42-7". There is no check for room here, so
// callers need weapon_room first.
std::string store_weapon(Context& ctx, Account& a, json weapon) {
    std::string code =
        "W" + std::to_string(a.fid) + "-" + std::to_string(ctx.store.next_counter("weapon"));
    weapon["code"] = code;
    weapon["create_date"] = ctx.now / 1000;
    weapon["status"] = "inven";
    weapon["equip_date"] = 0;
    a.weapons[code] = weapon;
    return code;
}

// With two bought places the limit is 12: an account holding 11 weapons has room, one holding 12
// does not.
bool weapon_room(const Account& a) {
    return static_cast<int64_t>(a.weapons.size()) < kBaseRoom + a.places;
}

// At most one weapon stays equipped, the latest, and only one the class and level can carry.
void settle_equipped(const Catalogue& cat, Account& a) {
    std::string keep;
    int64_t latest = -1;
    for (auto& [code, w] : a.weapons) {
        if (w.value("status", "") != "equip") continue;
        int64_t date =
            w.value("equip_date", json(0)).is_number() ? w["equip_date"].get<int64_t>() : 0;
        // On equal dates the later code in the map's text order wins, so "W42-9" is kept over
        // "W42-10". Starting from -1 lets a date of 0 qualify.
        if (date >= latest) {
            latest = date;
            keep = code;
        }
    }
    for (auto& [code, w] : a.weapons)
        if (code != keep && w.value("status", "") == "equip") w["status"] = "inven";
    // Without this return, the lookup below would add a weapon under an empty code.
    if (keep.empty()) return;
    json& w = a.weapons[keep];
    const CatalogueEntry* cls = cat.entry(a.class_code);
    std::string wanted = cls ? cls->content["raw"].value("weapon_type", "") : "";
    const WeaponEntry* def = cat.weapon(w.value("itemCode", ""));
    // If the kept weapon does not fit, nothing stays equipped; the weapons unequipped above are
    // not reconsidered.
    if (!def || w.value("type2", "") != wanted || def->equip_limit > a.level) w["status"] = "inven";
}

// All checks, including the one for gold, come before the first change, so a refused reward uses
// up neither the free chest nor any gold.
Reply call_chest_item(Call& c) {
    Context& ctx = c.ctx;
    Account& a = *c.account;
    const std::string* box = c.field("reward");
    const std::string* item = c.field("reward_item");
    const std::string* type = c.field("type");
    if (!box || !item) return bad_request();
    const CatalogueEntry* b = ctx.cat.entry(*box);
    if (!b || b->type != "BOX") return refuse(400, "server_unknown_code");
    // Type "random" asks for the one free chest; an absent or empty type means a paid one.
    bool free_chest = type && *type == "random";
    if (type && !type->empty() && !free_chest) return bad_request();
    if (free_chest && a.first_chest_taken) return refuse(400, "server_first_chest_taken");
    if (!weapon_room(a)) return refuse(400, "server_inventory_full");
    std::optional<json> weapon = check_reward_weapon(ctx.cat, b->code, *item);
    if (!weapon) return refuse(400, "server_invalid_reward");
    if (free_chest) {
        a.first_chest_taken = true;
    } else {
        if (a.gold < b->price) return refuse(300, "server_no_gold");
        a.gold -= b->price;
    }
    std::string code = store_weapon(ctx, a, *weapon);
    // The reply carries the stored copy, which has the new code and status the device needs to
    // refer to the weapon later.
    return ok({{"userinfo", user_record(ctx, a)}, {"reward_item", dump(a.weapons[code])}});
}

Reply call_item_throw(Call& c) {
    const std::string* code = c.field("itemcode");
    if (!code) return bad_request();
    Account& a = *c.account;
    // erase returns how many entries it removed, so 0 means the account holds no such weapon.
    // Removing one cannot leave two equipped, so settle_equipped is not needed.
    if (!a.weapons.erase(*code)) return refuse(400, "server_unknown_code");
    return ok({{"userinfo", user_record(c.ctx, a)}});
}

}  // namespace server
