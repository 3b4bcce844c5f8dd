/*
 * Carries out a request's list of buys, sells and equips on the caller's account, then takes in
 * the weapon changes sent with it. call_trade parses the whole list first, runs the entries
 * through apply one by one, hands the weapon map to merge_weapons, and finally lets
 * settle_equipped bring the result back within the rules. Prices and item kinds come from the
 * catalogue, not from the request. The first reply other than 200 ends the call. Nothing here
 * saves the account or undoes earlier entries, so after a refusal the Account in memory may
 * already differ from its stored state.
 */
#include "server/calls.h"

namespace server {

namespace {

// The slot stays raw JSON because its meaning depends on the action: a number for buying or
// selling an item, a name such as "ability" for equipping.
struct Entry {
    std::string action, code;
    json slot;
};

// 1 or 2 from a number or its text; 0 for another whole number, -1 for no number at all.
int slot_number(const json& slot) {
    auto n = whole_number(slot, 1000);
    // Callers tell the two failures apart: -1 ends as a bad request, 0 as a refusal with its own
    // message.
    if (!n) return -1;
    return *n == 1 || *n == 2 ? static_cast<int>(*n) : 0;
}

// The entry's own code must equal the one asked for, so a lookup that answers with a differently
// named entry does not count.
bool kind_of(const Catalogue& cat, const std::string& code, const char* type) {
    const CatalogueEntry* e = cat.entry(code);
    return e && e->code == code && e->type == type;
}

// A price equal to the gold held is accepted and leaves 0. Callers grant the goods only after
// seeing code 200.
Reply spend(Account& a, double price) {
    if (a.gold < price) return refuse(300, "server_no_gold");
    a.gold -= price;
    return ok();
}

// Each branch makes its checks before it changes anything, so a refused entry leaves the account
// as that entry found it.
Reply apply(const Context& ctx, Account& a, const Entry& e) {
    const Catalogue& cat = ctx.cat;
    const Tuning& t = cat.tuning();
    if (e.action == "buy") {
        // Handled ahead of the catalogue lookup because the price depends on the account's current
        // level.
        if (e.code == "PROP_VAROZ_LV") {
            if (a.level >= Catalogue::kMaxLevel) return refuse(300, "server_max_level");
            Reply r = spend(a, static_cast<double>(Catalogue::level_price(a.level)));
            if (r.code == 200) ++a.level;
            return r;
        }
        const CatalogueEntry* item = cat.entry(e.code);
        if (!item || item->code != e.code) return refuse(400, "server_unknown_code");
        if (e.code == "PROP_USER_ITEMSLOT") {
            // Buying the slot again succeeds without a second charge, as does buying an ability or
            // elemental already owned.
            if (a.itemslot == 1) return ok();
            Reply r = spend(a, item->price);
            if (r.code == 200) a.itemslot = 1;
            return r;
        }
        if (e.code == "PROP_WEAPON_INVENTORY") {
            if (a.places >= t.inventory_places_max) return refuse(300, "server_places_full");
            Reply r = spend(a, item->price);
            if (r.code == 200) ++a.places;
            return r;
        }
        if (item->type == "ABILITY" || item->type == "ELEMENTAL") {
            if (a.owned.count(e.code)) return ok();
            Reply r = spend(a, item->price);
            if (r.code == 200) a.owned.insert(e.code);
            return r;
        }
        if (item->type == "ITEM") {
            int slot = slot_number(e.slot);
            if (slot < 0) return bad_request();
            // Slot 2 opens only once PROP_USER_ITEMSLOT has been bought, which sets itemslot to 1.
            if (slot == 0 || (slot == 2 && a.itemslot != 1))
                return refuse(300, "server_slot_locked");
            Reply r = spend(a, item->price);
            // Whatever the slot held before is replaced, and nothing is paid back for it.
            if (r.code == 200) (slot == 1 ? a.slot1 : a.slot2) = e.code;
            return r;
        }
        return bad_request();
    }
    if (e.action == "sell") {
        const CatalogueEntry* item = cat.entry(e.code);
        if (!item || item->code != e.code || item->type != "ITEM")
            return refuse(400, "server_unknown_code");
        int slot = slot_number(e.slot);
        if (slot < 0) return bad_request();
        // For slot 0 this binds to slot2, which does no harm because the next test refuses slot 0
        // before held is used.
        std::string& held = slot == 1 ? a.slot1 : a.slot2;
        if (slot == 0 || held != e.code) return refuse(300, "server_not_in_slot");
        held.clear();
        a.gold += item->price / 2;
        return ok();
    }
    if (e.action == "equip") {
        if (!e.slot.is_string()) return bad_request();
        std::string slot = e.slot.get<std::string>();
        if (slot == "class_type") {
            if (!kind_of(cat, e.code, "CLASS")) return refuse(300, "server_not_owned");
            a.class_code = e.code;
            return ok();
        }
        if (slot == "ability" || slot == "elemental") {
            std::string& target = slot == "ability" ? a.ability : a.elemental;
            // Taking something off needs no ownership; both spellings are stored as "NONE", the
            // value a new account starts with.
            if (e.code.empty() || e.code == "NONE") {
                target = "NONE";
                return ok();
            }
            const char* type = slot == "ability" ? "ABILITY" : "ELEMENTAL";
            // Abilities and elementals share one owned set, so the type test is what keeps one
            // kind out of the other's slot.
            if (!kind_of(cat, e.code, type) || !a.owned.count(e.code))
                return refuse(300, "server_not_owned");
            target = e.code;
            return ok();
        }
        return bad_request();
    }
    return bad_request();
}

// Takes status and equip date of the account's own weapons; everything else is the server's.
Reply merge_weapons(Account& a, const json& map) {
    for (auto it = map.begin(); it != map.end(); ++it) {
        auto own = a.weapons.find(it.key());
        // Codes the account does not hold are skipped rather than refused.
        if (own == a.weapons.end() || !it.value().is_object()) continue;
        const json& sent = it.value();
        if (sent.contains("equip_date")) {
            auto date = whole_number(sent["equip_date"]);
            if (!date) return bad_request();
            own->second["equip_date"] = *date;
        }
        if (sent.contains("status")) {
            if (!sent["status"].is_string()) return bad_request();
            std::string status = sent["status"].get<std::string>();
            if (status == "trash") {
                // The erase invalidates own, so the loop must move on before the status is written
                // below.
                a.weapons.erase(own);
                continue;
            }
            if (status != "inven" && status != "equip") return bad_request();
            own->second["status"] = status;
        }
    }
    return ok();
}

}  // namespace

Reply call_trade(Call& c) {
    Account& a = *c.account;
    const std::string* data = c.field("data");
    // All entries are collected before the first is applied, so a malformed one anywhere in the
    // list rejects the request with the account untouched.
    std::vector<Entry> entries;
    if (data) {
        json list = parse_json(*data);
        if (!list.is_array()) return bad_request();
        for (const auto& e : list) {
            if (!e.is_object() || !e.contains("action") || !e["action"].is_string() ||
                !e.contains("code") || !e["code"].is_string())
                return bad_request();
            entries.push_back({e["action"].get<std::string>(), e["code"].get<std::string>(),
                               e.value("slot", json())});
        }
    }
    // Order counts: an entry that buys the second slot lets a later one in the same list fill it.
    for (const auto& e : entries) {
        Reply r = apply(c.ctx, a, e);
        if (r.code != 200) return r;
    }
    const std::string* inventory = c.field("weapon_inventory");
    if (inventory && !inventory->empty() && *inventory != "nil") {
        json map = parse_json(*inventory);
        if (!map.is_object()) return bad_request();
        Reply r = merge_weapons(a, map);
        if (r.code != 200) return r;
    }
    // Runs last because the class, the level and several weapons' statuses may all have changed
    // above.
    settle_equipped(c.ctx.cat, a);
    return ok({{"userinfo", user_record(c.ctx, a)}});
}

}  // namespace server
