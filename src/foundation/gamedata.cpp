/*
 * Keeps the item, weapon and weapon-option catalogue in memory and turns its loosely typed JSON
 * entries into typed records. load() reads four signed tables from the documents folder and hands
 * them to install(), which replaces the catalogue as a whole; save() writes a given catalogue out
 * without touching the one in memory. The itemByCode and itemByType lookups find an entry in those
 * stores and copy its fields, so their results outlive a later install(), while pointers from
 * findByCode and findByType do not. The toJson and fromJson pairs carry the typed records to and
 * from JSON.
 */
#include "foundation/gamedata.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "foundation/addeddisplay.h"
#include "foundation/addedlocalization.h"
#include "foundation/addedstring.h"
#include "foundation/addedtable.h"
#include "foundation/config.h"
#include "foundation/filesystem.h"

namespace foundation {

namespace {

struct State {
    gamedata::Catalogue stores;
    // False when a store file did not read back at the last load.
    bool readWhole = true;
    // Both folder texts stay empty until changeDomain runs, which load() does as its last step.
    std::string resourceFolder;
    std::string codeFolder;
};

State& state() {
    static State s;
    return s;
}

std::string upper(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char is needed because std::toupper is undefined for negative values,
    // which a plain char can hold for non-ASCII bytes.
    for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The result points into record, so it is valid only while record lives and is not changed. A key
// that holds JSON null gives a pointer to that null, not nullptr, so callers that care must also
// test is_null().
const json* member(const json& record, const char* key) {
    if (!record.is_object()) return nullptr;
    auto it = record.find(key);
    return it == record.end() ? nullptr : &*it;
}

// A number becomes its JSON text, so a code stored as 12 reads as "12". Booleans, nulls, arrays
// and records read as empty, the same as a missing key.
std::string textOf(const json& record, const char* key) {
    const json* v = member(record, key);
    if (!v) return "";
    if (v->is_string()) return v->get<std::string>();
    if (v->is_number()) return v->dump();
    return "";
}

// A missing key and an unreadable value both give 0; code that must tell them apart, such as
// PlayerWeapon::fromJson, reads the member itself.
double numberOf(const json& record, const char* key) {
    const json* v = member(record, key);
    return v ? readNumberValue(*v).value_or(0) : 0;
}

// Returns a copy that is an object in every case, so callers can iterate it or add keys without
// checking its type.
json mapOf(const json& record, const char* key) {
    const json* v = member(record, key);
    return v && v->is_object() ? *v : json::object();
}

// A localized text of the catalogue: a per-language record, or a plain text as it is.
std::string localized(const json& value) {
    if (value.is_string()) return value.get<std::string>();
    return lcRecord(value);
}

// The effect names are built from the action name: "hppotion" gives "hppotiontitlefront" and
// "hppotionfront", with "hppotion" itself as the action for both use and pick.
json itemDefaults(const std::string& name) {
    return {
        {"raw",
         {{"use", {{"actionFunctionName", name}}}, {"pick", {{"actionFunctionName", name}}}}},
        {"resource", {{"effect", {{"itemtitle", name + "titlefront"}, {"item", name + "front"}}}}}};
}

json iconDefault(const std::string& file) {
    return {{"resource", {{"icon", "resource/image/" + file}}}};
}

// Made fresh for every lookup, so a merge never alters them.
json builtinDefaults(const std::string& code) {
    // The codes are compared in upper case, so the caller must pass an upper-case code, as
    // itemByCode does.
    if (code == "MST_BOSS_ZOMBIE") return iconDefault("ico_face_boss_standard.png");
    if (code == "MST_BOSS_RABBIT") return iconDefault("ico_face_boss_rabbit.png");
    if (code == "MST_BOSS_MUSHROOM") return iconDefault("ico_face_boss_mushroom.png");
    if (code == "MST_BOSS_PIGZOM") return iconDefault("ico_face_boss_turtle.png");
    if (code == "MST_BOSS_BUTCHER") return iconDefault("ico_face_boss_butcher.png");
    if (code == "MST_RBOSS_GPIGZOM") return iconDefault("ico_face_gold_turtle.png");
    if (code == "MST_RBOSS_GMUSHROOM") return iconDefault("ico_face_gold_mushroom.png");
    if (code == "MST_RBOSS_GRABBIT") return iconDefault("ico_face_gold_rabbit.png");
    if (code == "MST_RBOSS_SKULL") return iconDefault("ico_face_boss_skull.png");
    if (code == "ITEM_SHOP_BLOOD50") return itemDefaults("hppotion");
    if (code == "ITEM_SHOP_HGRANADE") return itemDefaults("superbomb");
    if (code == "ITEM_SHOP_SBULLET") return itemDefaults("magicrune");
    if (code == "ITEM_SHOP_BERSERK") return itemDefaults("berserktotem");
    if (code == "ITEM_SHOP_BARRIER") return itemDefaults("barrier");
    // This item carries the settings of several effects in its use record, and its pick record is
    // empty, so it names no pick action.
    if (code == "ITEM_SHOP_DEVILBLASS") {
        json use = {{"actionFunctionName", "blassofdevil"},
                    {"isTouchEvent", false},
                    {"barrier",
                     {{"resourceIcon", "resource/image/item_barrier.png"},
                      {"continuousTime", 5000},
                      {"addValue", 10000},
                      {"addDefense", "+=10000"}}},
                    {"hppotion", {{"addPercent", 1000}}},
                    {"berserktotem",
                     {{"value", 10},
                      {"value_time", 500},
                      {"time", 5000},
                      {"continuousTime", 6000},
                      {"delaySecond", 500},
                      {"addPercent", 100}}}};
        return {{"raw", {{"use", use}, {"pick", json::object()}}},
                {"resource",
                 {{"effect",
                   {{"itemtitle", "blassofdeviltitlefront"}, {"item", "blassofdevilfront"}}}}}};
    }
    // JSON null tells itemByCode that there are no defaults and the catalogue's data stands alone.
    return nullptr;
}

// A text, or nothing.
std::optional<std::string> optionalText(const json& record, const char* key) {
    const json* v = member(record, key);
    if (v && v->is_string()) return v->get<std::string>();
    return std::nullopt;
}

// Converts by cutting off the fraction and clamps first, because casting an out-of-range double to
// int is undefined. 2.9 gives 2, -2.9 gives -2 and 5e12 gives 1000000000.
int wholeInt(double n) {
    // Written as a negated comparison so that NaN enters this branch too; n != n then picks it out
    // and returns 0.
    if (!(n > -1e9)) return n != n ? 0 : -1000000000;
    if (!(n < 1e9)) return 1000000000;
    return static_cast<int>(n);
}

// All or nothing: a list of another length, or one unreadable component, gives no colour at all.
std::optional<std::array<int, 3>> colorOf(const json& value) {
    if (!value.is_array() || value.size() != 3) return std::nullopt;
    std::array<int, 3> out{};
    for (std::size_t i = 0; i < 3; ++i) {
        auto n = readNumberValue(value[i]);
        if (!n) return std::nullopt;
        out[i] = wholeInt(*n);
    }
    return out;
}

// Plain relative segments only: what reaches the documents folder from outside data.
bool plainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

}  // namespace

// ---- records ----

json CatalogueItem::toJson() const {
    json out = {{"code", code}, {"price", price},       {"type", type},
                {"raw", raw},   {"resource", resource}, {"language", language}};
    // An unset name or description leaves its key out, and fromJson reads the missing key back as
    // unset.
    if (name) out["name"] = *name;
    if (description) out["description"] = *description;
    return out;
}

std::optional<CatalogueItem> CatalogueItem::fromJson(const json& value) {
    // Only the presence of "code" is required. Other fields that are missing or of the wrong type
    // fall back to empty text, 0 or an empty record instead of rejecting the item.
    if (!value.is_object() || !member(value, "code")) return std::nullopt;
    CatalogueItem item;
    item.code = textOf(value, "code");
    item.price = numberOf(value, "price");
    item.type = textOf(value, "type");
    item.name = optionalText(value, "name");
    item.description = optionalText(value, "description");
    item.raw = mapOf(value, "raw");
    item.resource = mapOf(value, "resource");
    item.language = mapOf(value, "language");
    return item;
}

json WeaponDefinition::toJson() const {
    json out = {{"code", code},       {"type1", type1},       {"type2", type2},
                {"version", version}, {"resource", resource}, {"data", data}};
    if (name) out["name"] = *name;
    return out;
}

std::optional<WeaponDefinition> WeaponDefinition::fromJson(const json& value) {
    if (!value.is_object() || !member(value, "code")) return std::nullopt;
    WeaponDefinition w;
    w.code = textOf(value, "code");
    w.type1 = textOf(value, "type1");
    w.type2 = textOf(value, "type2");
    // The version is kept in whatever JSON type it came in, so it is written back unchanged.
    if (const json* v = member(value, "version")) w.version = *v;
    w.name = optionalText(value, "name");
    w.resource = mapOf(value, "resource");
    w.data = mapOf(value, "data");
    return w;
}

json WeaponOptionDefinition::toJson() const {
    json out = {{"code", code},
                {"type", type},
                {"model", model},
                {"data", data},
                {"naming_value", naming_value}};
    if (name) out["name"] = *name;
    if (description) out["description"] = *description;
    return out;
}

std::optional<WeaponOptionDefinition> WeaponOptionDefinition::fromJson(const json& value) {
    if (!value.is_object() || !member(value, "code")) return std::nullopt;
    WeaponOptionDefinition o;
    o.code = textOf(value, "code");
    o.type = textOf(value, "type");
    o.model = textOf(value, "model");
    o.data = mapOf(value, "data");
    o.naming_value = numberOf(value, "naming_value");
    o.name = optionalText(value, "name");
    o.description = optionalText(value, "description");
    return o;
}

json WeaponSocket::toJson() const {
    return {{"code", code}, {"gap", gap}, {"level", level}, {"type", type}};
}

std::optional<WeaponSocket> WeaponSocket::fromJson(const json& value) {
    if (!value.is_object()) return std::nullopt;
    const json* code = member(value, "code");
    // Stricter than the catalogue records: the code must be text, so a numeric code rejects the
    // socket.
    if (!code || !code->is_string()) return std::nullopt;
    WeaponSocket s;
    s.code = code->get<std::string>();
    s.gap = numberOf(value, "gap");
    const json* level = member(value, "level");
    // A socket without a level counts as level 1, while a level that is present but unreadable
    // becomes 0; 3.7 becomes 3.
    s.level = level ? wholeInt(readNumberValue(*level).value_or(0)) : 1;
    s.type = textOf(value, "type");
    return s;
}

json PlayerWeapon::toJson() const {
    // The extra keys go in first, so the typed fields written after them win when a name occurs in
    // both.
    json out = extra.is_object() ? extra : json::object();
    out["itemCode"] = itemCode;
    out["type1"] = type1;
    out["type2"] = type2;
    out["damage_value"] = damage_value;
    out["socket"] = json::array();
    for (const auto& s : socket) out["socket"].push_back(s.toJson());
    if (color)
        out["color"] = *color;
    else
        out.erase("color");
    // At this point "color" is in the result only if the field is set, even when extra held a key
    // of that name.
    return out;
}

// Rejects the whole weapon when itemCode is not text, damage_value is not readable as a number, or
// the socket list is malformed; type1 and type2 may be missing and then read as empty.
std::optional<PlayerWeapon> PlayerWeapon::fromJson(const json& value) {
    if (!value.is_object()) return std::nullopt;
    const json* code = member(value, "itemCode");
    const json* damage = member(value, "damage_value");
    if (!code || !code->is_string() || !damage) return std::nullopt;
    auto d = readNumberValue(*damage);
    if (!d) return std::nullopt;
    PlayerWeapon w;
    w.itemCode = code->get<std::string>();
    w.type1 = textOf(value, "type1");
    w.type2 = textOf(value, "type2");
    w.damage_value = *d;
    // A missing or null socket list means no sockets.
    if (const json* sockets = member(value, "socket"); sockets && !sockets->is_null()) {
        // The server may hand an empty socket list back as an empty record.
        if (sockets->is_object() && sockets->empty()) {
        } else if (!sockets->is_array()) {
            return std::nullopt;
        } else {
            for (const auto& s : *sockets) {
                auto one = WeaponSocket::fromJson(s);
                // One bad socket rejects the weapon rather than being dropped, so a weapon never
                // loads with fewer sockets than its record lists.
                if (!one) return std::nullopt;
                w.socket.push_back(*one);
            }
        }
    }
    // An unreadable colour only leaves the field unset. The loop below skips the key as well, so
    // the bad value is not carried along in extra.
    if (const json* c = member(value, "color")) w.color = colorOf(*c);
    // Keys without a typed field are kept as they are, so toJson can write them back and a load
    // followed by a save does not lose them.
    for (auto it = value.begin(); it != value.end(); ++it) {
        const std::string& k = it.key();
        if (k != "itemCode" && k != "type1" && k != "type2" && k != "damage_value" &&
            k != "socket" && k != "color")
            w.extra[k] = it.value();
    }
    return w;
}

// ---- lookups ----

std::optional<CatalogueItem> itemByCode(std::string_view code) {
    const json* entry = gamedata::findByCode(code);
    if (!entry) return std::nullopt;
    // The code, price and type come from the entry itself; everything else comes from its "data"
    // record, and without that record the item counts as not found.
    const json* data = member(*entry, "data");
    if (!data || !data->is_object()) return std::nullopt;
    CatalogueItem item;
    item.code = textOf(*entry, "code");
    item.price = numberOf(*entry, "price");
    item.type = textOf(*entry, "type");
    // The built-in defaults form the base and the catalogue's data is laid over them. Both are
    // copies, so neither the stored entry nor a later lookup is affected.
    json merged = builtinDefaults(upper(code));
    if (merged.is_object())
        overwrite(merged, *data);
    else
        merged = *data;
    const json* name = member(merged, "name");
    const json* description = member(merged, "description");
    // Name and description are set together or not at all: an item with only one of them gets
    // neither.
    if (name && description && !name->is_null() && !description->is_null()) {
        item.name = localized(*name);
        item.description = localized(*description);
    }
    item.raw = mapOf(merged, "raw");
    item.resource = mapOf(merged, "resource");
    // Held in a local because items() only refers to its object; calling it directly on mapOf's
    // temporary would leave the loop reading a destroyed value.
    const json language = mapOf(merged, "language");
    for (const auto& [key, text] : language.items()) item.language[key] = localized(text);
    return item;
}

// The unnamed tag argument only selects this overload; kWeapon is passed for it.
std::optional<WeaponDefinition> itemByCode(std::string_view code, WeaponKind) {
    const json* entry = gamedata::findByCode(code, "weapon");
    if (!entry || !entry->is_object()) return std::nullopt;
    WeaponDefinition w;
    w.code = textOf(*entry, "code");
    w.type1 = textOf(*entry, "type1");
    w.type2 = textOf(*entry, "type2");
    w.resource = mapOf(*entry, "resource");
    if (const json* v = member(*entry, "version")) w.version = *v;
    if (const json* name = member(*entry, "name"); name && !name->is_null())
        w.name = localized(*name);
    w.data = mapOf(*entry, "data");
    // These values sit beside "data" in the entry and are copied into it here, replacing keys of
    // the same name. An absent one is stored as null, so readers find all four keys in every
    // weapon.
    for (const char* key : {"damage_default", "damage_min", "damage_max", "level"}) {
        const json* v = member(*entry, key);
        w.data[key] = v ? *v : json(nullptr);
    }
    // The entry's "equip_limit" is published under another key, "equip_level", again with null
    // when it is absent.
    const json* limit = member(*entry, "equip_limit");
    w.data["equip_level"] = limit ? *limit : json(nullptr);
    return w;
}

std::optional<WeaponOptionDefinition> itemByCode(std::string_view code, WeaponOptionKind) {
    const json* entry = gamedata::findByCode(code, "weapon_option");
    if (!entry || !entry->is_object()) return std::nullopt;
    WeaponOptionDefinition o;
    o.code = textOf(*entry, "code");
    o.type = textOf(*entry, "type");
    o.model = textOf(*entry, "model");
    // Options are nested twice: the entry's "data" holds the name, description and naming value,
    // and a further "data" inside it holds the option's own values.
    const json content = mapOf(*entry, "data");
    o.data = mapOf(content, "data");
    o.naming_value = numberOf(content, "naming_value");
    const json* name = member(content, "name");
    const json* description = member(content, "description");
    if (name && description && !name->is_null() && !description->is_null()) {
        o.name = localized(*name);
        o.description = localized(*description);
    }
    return o;
}

// Only the two weapon kinds are answered here. An empty kind gives nothing, unlike in
// gamedata::findByCode, where it selects the general items.
std::optional<json> itemByCode(std::string_view code, std::string_view kind) {
    if (kind == "weapon") {
        if (auto w = itemByCode(code, kWeapon)) return w->toJson();
    } else if (kind == "weapon_option") {
        if (auto o = itemByCode(code, kWeaponOption)) return o->toJson();
    }
    return std::nullopt;
}

// An unknown type gives nothing, while a known type whose list holds no text gives an empty
// vector; entries that are not text are skipped.
std::optional<std::vector<std::string>> itemByType(std::string_view type) {
    const json* list = gamedata::findByType(type);
    if (!list || !list->is_array()) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& c : *list)
        if (c.is_string()) out.push_back(c.get<std::string>());
    return out;
}

std::vector<std::string> itemTypeList() {
    std::vector<std::string> out;
    for (const auto& [key, value] : state().stores.types.items()) out.push_back(key);
    return out;
}

std::shared_ptr<platform::Image> imageByCode(std::string_view code, std::string_view group,
                                             std::string_view name, const json& properties) {
    auto item = itemByCode(code);
    if (!item) return nullptr;
    // Group and name are looked up in lower case, so the keys in the item's resource record must
    // be lower case to be found.
    const json* folder = member(item->resource, lower(group).c_str());
    if (!folder) return nullptr;
    const json* path = member(*folder, lower(name).c_str());
    if (!path || !path->is_string()) return nullptr;
    auto names = urlToFileName(path->get<std::string>(), true);
    // The file name is derived from catalogue data, so it must be one plain segment before it is
    // used inside the documents folder; "..", or a name with a slash in it, gives no image.
    if (names.size() < 2 || !plainName(names[1])) return nullptr;
    auto image = platform::newImage(names[1], platform::BaseDir::Documents);
    if (!image) return nullptr;
    // Runs before the properties are applied, so an xScale or yScale from the caller has the last
    // word.
    scaleSuffix(image.get());
    if (properties.is_object()) {
        for (const auto& [key, value] : properties.items()) {
            if (key == "isVisible" && value.is_boolean()) image->isVisible = value.get<bool>();
            auto n = readNumberValue(value);
            // Properties that are not readable as numbers are skipped, and so are unknown keys;
            // neither makes the call fail.
            if (!n) continue;
            if (key == "x")
                image->x = *n;
            else if (key == "y")
                image->y = *n;
            else if (key == "alpha")
                image->alpha = *n;
            else if (key == "xScale")
                image->xScale = *n;
            else if (key == "yScale")
                image->yScale = *n;
            else if (key == "rotation")
                image->rotation = *n;
        }
    }
    return image;
}

namespace gamedata {

const Catalogue& catalogue() {
    return state().stores;
}

void install(Catalogue next) {
    // A store that is not an object becomes an empty one, so the lookups and itemTypeList can
    // treat all four as key tables.
    auto keepMap = [](json& v) {
        if (!v.is_object()) v = json::object();
    };
    keepMap(next.versions);
    keepMap(next.types);
    keepMap(next.items);
    keepMap(next.options);
    state().stores = std::move(next);
    // Installed data counts as whole by default; load() overrides this afterwards when a file did
    // not read back.
    state().readWhole = true;
}

bool storesReadWhole() {
    return state().readWhole;
}

bool save(const Catalogue& stores) {
    bool ok = safeSaveTable(stores.types, kTypesFile);
    // The save call stands before "&& ok" so that it runs even after an earlier failure: each file
    // is attempted, and one failure still makes the result false.
    ok = safeSaveTable(stores.versions, kVersionsFile) && ok;
    ok = safeSaveTable(stores.items, kItemsFile) && ok;
    ok = safeSaveTable(stores.options, kOptionsFile) && ok;
    return ok;
}

// An empty kind searches the versions store. The result points into the live catalogue and must
// not be kept across install() or load().
const json* findByCode(std::string_view code, std::string_view kind) {
    const auto& s = state().stores;
    const json* store = nullptr;
    std::string key;
    if (kind.empty()) {
        store = &s.versions;
        key = upper(code);
    } else if (kind == "weapon") {
        store = &s.items;
        key = upper(code);
    } else if (kind == "weapon_option") {
        store = &s.options;
        // Option codes are matched exactly as given, whereas the other two stores are searched in
        // upper case: "mst_boss_zombie" finds "MST_BOSS_ZOMBIE", but an option code in the wrong
        // case finds nothing.
        key = std::string(code);
    } else {
        return nullptr;
    }
    auto it = store->find(key);
    return it == store->end() ? nullptr : &*it;
}

const json* findByType(std::string_view type) {
    const auto& types = state().stores.types;
    auto it = types.find(upper(type));
    return it == types.end() ? nullptr : &*it;
}

void changeDomain(const std::string&, const std::string& siteAddress,
                  const std::string& buildFolder) {
    auto& s = state();
    // The parts are joined without separators, so siteAddress, and buildFolder when it is not
    // empty, must end in a slash. "site/" with an empty build folder gives "site/data/gamedata/"
    // and the code folder "site/data/gamedata/code/".
    s.resourceFolder = siteAddress + "data/gamedata/" + buildFolder;
    s.codeFolder = s.resourceFolder + "code/";
}

const std::string& resourceFolder() {
    return state().resourceFolder;
}

const std::string& codeFolder() {
    return state().codeFolder;
}

void load() {
    bool whole = true;
    // A file that is missing, fails its signature or holds no object is replaced by an empty store
    // and clears the flag, so the other files still load.
    auto read = [&whole](const char* name) {
        auto v = safeLoadTable(name);
        if (v && v->is_object()) return *v;
        whole = false;
        return json::object();
    };
    // The order of the four reads must match the order of Catalogue's members, since the braces
    // fill them by position.
    install({read(kVersionsFile), read(kTypesFile), read(kItemsFile), read(kOptionsFile)});
    // Must come after install(), which sets the flag to true.
    state().readWhole = whole;
    const auto& c = config();
    changeDomain(c.DOMAIN_API, c.DOMAIN, "");
}

}  // namespace gamedata
}  // namespace foundation
