/*
 * Loads the server's data folder into memory, checks it while reading and then answers lookups
 * from it. load goes from the version document and resource files to catalogue records, rules
 * between records, texts, fixtures and a digest, and later steps lean on what earlier ones
 * checked. A failed check throws from any depth, and load turns it into false and one line of
 * text. Lookups that return pointers or references lead into the loaded containers, so another
 * load can make them invalid. After a failed load the members may be partly filled, so use the
 * object only once load has returned true.
 */
#include "server/catalogue.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

namespace server {

namespace fs = std::filesystem;

namespace {

// A type of its own, so that the catch in load takes failed checks and nothing else.
struct DataError {
    std::string text;
};

// Joins the parts with colons, as in "texts/en.json: app_ok: is missing". Being noreturn, it lets
// callers go on as if the check held, such as reading through an optional on the next line.
[[noreturn]] void fail(const std::string& file, const std::string& field, const std::string& what) {
    throw DataError{file + ": " + field + ": " + what};
}

// path is what gets opened; name is the short form used in messages. Binary mode keeps the bytes
// as they are on disk. A parse failure comes back as a discarded value, which is tested here so
// that callers only see valid JSON.
json read_json(const fs::path& path, const std::string& name) {
    std::ifstream f(path, std::ios::binary);
    if (!f) fail(name, "(file)", "cannot be read");
    std::stringstream ss;
    ss << f.rdbuf();
    json j = parse_json(ss.str());
    if (j.is_discarded()) fail(name, "(file)", "is not valid JSON");
    return j;
}

// where is the path to the field inside the file, either empty or ending in a dot, so that where +
// key reads as one path. An empty text passes. Several callers drop the result and use this only
// as a check.
std::string text_of(const json& obj, const std::string& key, const std::string& file,
                    const std::string& where) {
    // The order of the tests matters: operator[] on a const json with a missing key is undefined,
    // so contains has to come first.
    if (!obj.is_object() || !obj.contains(key) || !obj[key].is_string())
        fail(file, where + key, "must be a text");
    return obj[key].get<std::string>();
}

int64_t whole_of(const json& obj, const std::string& key, const std::string& file,
                 const std::string& where) {
    if (!obj.is_object() || !obj.contains(key)) fail(file, where + key, "is missing");
    auto n = whole_number(obj[key]);
    // A number in quotes is refused even where whole_number would read it.
    if (!n || obj[key].is_string()) fail(file, where + key, "must be a whole number");
    return *n;
}

// Accepts "10", "-3" and "0.25" but not "", "+3", ".5" or "1e3". The whole text must match, so
// std::stod can later parse it without meeting text that is no number.
bool numeric_text(const json& v) {
    if (!v.is_string()) return false;
    static const std::regex re("-?[0-9]+(\\.[0-9]+)?");
    return std::regex_match(v.get<std::string>(), re);
}

// A value that is not a record fails on the first key, so callers may pass an empty record in
// place of a missing one and still get an error that names a field.
void check_numeric_texts(const json& obj, const std::vector<std::string>& keys,
                         const std::string& file, const std::string& where) {
    for (const auto& k : keys)
        if (!obj.is_object() || !obj.contains(k) || !numeric_text(obj[k]))
            fail(file, where + k, "must be a number written as text");
}

// The size must be exactly n. A missing list arrives as null, is no array and fails on the first
// test.
void check_text_list(const json& list, size_t n, const std::string& file,
                     const std::string& where) {
    if (!list.is_array() || list.size() != n)
        fail(file, where, "must be a list of " + std::to_string(n) + " numbers written as text");
    for (const auto& v : list)
        if (!numeric_text(v)) fail(file, where, "must hold numbers written as text");
}

// Each of the three languages must be present with a text that is not empty; the error names the
// first one that is not.
void check_languages(const json& v, const std::string& file, const std::string& where) {
    for (const char* lang : {"en", "ko", "ja"})
        if (!v.is_object() || !v.contains(lang) || !v[lang].is_string() ||
            v[lang].get<std::string>().empty())
            fail(file, where + "." + lang, "must be a text");
}

// Every asset path must stay inside the resource tree.
void check_paths(const json& v, const std::string& file, const std::string& where) {
    // Only texts that start with "resource/" are taken as paths; others, such as names and
    // descriptions, pass unseen. Records and lists are walked to any depth, and where grows on the
    // way, giving for example "content.resource.icon" or "content.list[2]".
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        // rfind with position 0 can match only at the very start, which makes it a prefix test.
        if (s.rfind("resource/", 0) == 0 && !plain_relative(s))
            fail(file, where, "must be a plain relative path");
    } else if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it)
            check_paths(*it, file, where + "." + it.key());
    } else if (v.is_array()) {
        for (size_t i = 0; i < v.size(); ++i)
            check_paths(v[i], file, where + "[" + std::to_string(i) + "]");
    }
}

// Collects the names inside %(...) made of lower case letters. As a set it ignores order and
// repeats, so a translation may move or repeat a placeholder: "%(a) to %(b)" and "%(b), %(a),
// %(b)" give the same result.
std::set<std::string> placeholders(const std::string& text) {
    std::set<std::string> out;
    static const std::regex re("%\\(([a-z]+)\\)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
         ++it)
        out.insert((*it)[1]);
    return out;
}

std::string lower(std::string s) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, which a plain char can hold for bytes above 127. upper does the same.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Keys that texts/en.json must hold. The other languages are not checked against this list but
// against English, which gives the same guarantee for them. A key the server starts to use should
// be added here, so that its absence fails the load.
const std::vector<std::string> kRequiredTexts = {"app_resource_update",
                                                 "app_login",
                                                 "app_login2",
                                                 "app_download_wifi_notice",
                                                 "app_download_wifi_notice_message",
                                                 "app_network_error",
                                                 "app_network_error_no_game_data",
                                                 "app_facebook_login",
                                                 "app_yes",
                                                 "app_no",
                                                 "app_late",
                                                 "app_redownload",
                                                 "app_ok",
                                                 "app_cancel",
                                                 "need_facebook",
                                                 "error",
                                                 "server_error",
                                                 "server_session",
                                                 "server_invalid_request",
                                                 "server_bad_login",
                                                 "server_unknown_code",
                                                 "server_no_heart",
                                                 "server_no_game",
                                                 "server_invalid_reward",
                                                 "server_inventory_full",
                                                 "server_first_chest_taken",
                                                 "server_not_friend",
                                                 "server_heart_cooldown",
                                                 "server_heart_taken",
                                                 "server_social_only",
                                                 "server_not_invitable",
                                                 "server_no_gold",
                                                 "server_slot_locked",
                                                 "server_not_in_slot",
                                                 "server_not_owned",
                                                 "server_max_level",
                                                 "server_places_full",
                                                 "server_not_found",
                                                 "server_method"};

}  // namespace

// Adds up the price of each step from 1 to level, so it is a running total and not the price of
// one step. Level 6 gives 5 * 200 + 1200 = 2200; level 12 gives 1000 + 5 * 1200 + 2 * 2200 =
// 11400. Levels below 1 and from kMaxLevel up give 0, so a caller can't tell them apart by price.
int64_t Catalogue::level_price(int64_t level) {
    if (level < 1 || level >= kMaxLevel) return 0;
    int64_t price = 0;
    for (int64_t l = 1; l <= level; ++l)
        price += l <= 5 ? 200 : l <= 10 ? 1200 : l <= 15 ? 2200 : 3200;
    return price;
}

// Finds a code in any letter case, which works because load accepts only upper case codes as keys.
// weapon follows the same rule.
const CatalogueEntry* Catalogue::entry(const std::string& code) const {
    auto it = entries_.find(upper(code));
    return it == entries_.end() ? nullptr : &it->second;
}

const WeaponEntry* Catalogue::weapon(const std::string& code) const {
    auto it = weapons_.find(upper(code));
    return it == weapons_.end() ? nullptr : &it->second;
}

// Matched exactly as written, unlike entry and weapon, because load puts no rule on the case of
// option codes.
const OptionEntry* Catalogue::option(const std::string& code) const {
    auto it = options_.find(code);
    return it == options_.end() ? nullptr : &it->second;
}

const std::vector<std::string>& Catalogue::codes_of_type(const std::string& type) const {
    // A static empty list gives unknown types a reference that stays valid after the return. Types
    // are stored in upper case, so the argument must be too.
    static const std::vector<std::string> none;
    auto it = types_.find(type);
    return it == types_.end() ? none : it->second;
}

// A scan from the front; fids are unique, as load checks, so the first match is the only one.
const FixturePlayer* Catalogue::player(int64_t fid) const {
    for (const auto& p : players_)
        if (p.fid == fid) return &p;
    return nullptr;
}

// Keys are the lower case code with ".json" added, such as "stage_zombiehill_01.json", and the
// name has to match exactly.
const json* Catalogue::code_file(const std::string& name) const {
    auto it = code_files_.find(name);
    return it == code_files_.end() ? nullptr : &it->second;
}

// Looks the path up among those load recorded, so a path that was not listed then is not found
// even if the file exists. The stored root tells whether the file lies in the main or the extra
// folder.
std::optional<fs::path> Catalogue::resource_file(const std::string& path) const {
    auto it = resource_roots_.find(path);
    if (it == resource_roots_.end()) return std::nullopt;
    return it->second / path;
}

// An unknown language falls back to English, and a key missing from the table comes back as the
// key itself. Needs a finished load, since the "app" and "en" records are read without a test.
std::string Catalogue::text(const std::string& lang, const std::string& key,
                            const std::map<std::string, std::string>& params) const {
    const json& app = text_table_["app"];
    std::string l = app.contains(lang) ? lang : "en";
    std::string s = key;
    if (app[l].contains(key)) s = app[l][key].get<std::string>();
    for (const auto& [name, value] : params) {
        std::string token = "%(" + name + ")";
        // Goes on behind the inserted value, not at its start. A value that contains its own
        // token, such as name = "%(name)", would otherwise be replaced again without end.
        for (size_t pos = s.find(token); pos != std::string::npos;
             pos = s.find(token, pos + value.size()))
            s.replace(pos, token.size(), value);
    }
    return s;
}

json Catalogue::game_data_index() const {
    json index = {{"gamedata", json::array()},
                  {"item_defaults", json::array()},
                  {"item_options", json::array()}};
    // Walks the order lists instead of the maps, so the index follows file name order and then the
    // order of records within each file.
    for (const auto& code : entry_order_) {
        const auto& e = entries_.at(code);
        index["gamedata"].push_back(
            {{"code", e.code}, {"type", e.type}, {"price", money(e.price)}});
    }
    for (const auto& code : weapon_order_) {
        const auto& w = weapons_.at(code);
        // data stays empty in the index; a weapon's content is kept in code_files_ under its own
        // name.
        index["item_defaults"].push_back({{"code", w.code},
                                          {"type1", w.type1},
                                          {"type2", w.type2},
                                          {"damage_default", w.damage_default},
                                          {"damage_min", w.damage_min},
                                          {"damage_max", w.damage_max},
                                          {"equip_limit", w.equip_limit},
                                          {"level", w.level},
                                          {"version", w.version},
                                          {"data", json::object()}});
    }
    for (const auto& code : option_order_) {
        const auto& o = options_.at(code);
        index["item_options"].push_back({{"code", o.code}, {"type", o.type}, {"model", o.model}});
    }
    return index;
}

// Can be called again, as each container is emptied before its section fills it. extra names a
// second folder whose resource tree adds files to the list; an empty path leaves that step out.
bool Catalogue::load(const fs::path& dir, std::string& error, const fs::path& extra) {
    dir_ = dir;
    try {
        // Version document.
        json version = read_json(dir / "version.json", "version.json");
        build_ = text_of(version, "build", "version.json", "");
        if (!std::regex_match(build_, std::regex("[0-9]+(\\.[0-9]+)*")))
            fail("version.json", "build", "must be digits and dots");
        // The build without its dots: "1.2.10" becomes "1210".
        build_folder_.clear();
        for (char c : build_)
            if (c != '.') build_folder_.push_back(c);
        // Stored whole once it is known to be a record; the checks after this cover its permission
        // list and date.
        if (!version.contains("facebook") || !version["facebook"].is_object())
            fail("version.json", "facebook", "must be a record");
        facebook_ = version["facebook"];
        if (!facebook_.contains("permission") || !facebook_["permission"].is_array())
            fail("version.json", "facebook.permission", "must be a list");
        for (const auto& p : facebook_["permission"])
            if (!p.is_string()) fail("version.json", "facebook.permission", "must hold texts");
        // Called for the check alone; the text stays in facebook_.
        text_of(facebook_, "date", "version.json", "facebook.");
        if (!version.contains("resource") || !version["resource"].contains("list") ||
            !version["resource"]["list"].is_array())
            fail("version.json", "resource.list", "must be a list");
        resource_list_.clear();
        resource_roots_.clear();
        // Gathers a path and a content hash for each resource file. A changed, added, removed,
        // renamed or reordered file therefore changes the digest made from it.
        std::string resource_blob;
        for (const auto& p : version["resource"]["list"]) {
            if (!p.is_string() || !plain_relative(p.get<std::string>()) ||
                p.get<std::string>().rfind("resource/", 0) != 0)
                fail("version.json", "resource.list",
                     "entries must be plain paths under resource/");
            std::string path = p.get<std::string>();
            // Opened during the load, so that a listed file that is missing stops it here and not
            // when the file is asked for.
            std::ifstream f(dir / path, std::ios::binary);
            if (!f) fail("version.json", "resource.list", path + " does not exist");
            std::stringstream ss;
            ss << f.rdbuf();
            resource_blob += path + "\n" + md5_hex(ss.str()) + "\n";
            resource_list_.push_back(path);
            // Remembers which folder holds the file. The paths entered here also decide which
            // files of the extra folder are skipped below.
            resource_roots_[path] = dir;
        }
        if (!extra.empty()) {
            // Regular files only, links not followed, in name order so the digest is stable.
            std::vector<std::string> found;
            std::error_code ec;
            fs::recursive_directory_iterator it(extra / "resource", ec), end;
            // An extra folder without a readable resource folder is an error and does not count as
            // an empty one.
            if (ec) fail("resources", extra.string(), "cannot be read");
            for (; it != end; it.increment(ec)) {
                if (ec) fail("resources", extra.string(), "cannot be read");
                // is_regular_file looks through a link at its target, so a link to a file needs
                // the second test to be skipped.
                if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
                // Made relative to extra, so the path starts with "resource/" as the listed ones
                // do, and generic_string gives forward slashes on each platform.
                std::string path = fs::relative(it->path(), extra, ec).generic_string();
                // An odd path in this tree is passed over in silence, while one in version.json
                // fails the load.
                if (ec || !plain_relative(path)) continue;
                // On a clash the file from version.json wins and the extra one is left out of both
                // the list and the digest.
                if (!resource_roots_.count(path)) found.push_back(path);
            }
            std::sort(found.begin(), found.end());
            for (const auto& path : found) {
                std::ifstream f(extra / path, std::ios::binary);
                std::stringstream ss;
                ss << f.rdbuf();
                resource_blob += path + "\n" + md5_hex(ss.str()) + "\n";
                resource_list_.push_back(path);
                resource_roots_[path] = extra;
            }
        }
        // Keeps the first 16 of the 32 hex digits. catalogue_digest_ is cut in the same way.
        resource_digest_ = "digest:" + md5_hex(resource_blob).substr(0, 16);

        // Catalogue files, in name order so the index order is stable.
        std::vector<fs::path> files;
        std::error_code ec;
        // Takes only files directly in the folder that end in .json; subfolders are not entered.
        for (const auto& f : fs::directory_iterator(dir / "catalogue", ec))
            if (f.path().extension() == ".json") files.push_back(f.path());
        // If the folder can't be opened, the iterator starts at its end and the loop body never
        // runs, so the error has to be picked up after it.
        if (ec) fail("catalogue", "(folder)", "cannot be read");
        std::sort(files.begin(), files.end());
        entries_.clear(), entry_order_.clear(), types_.clear(), weapons_.clear();
        weapon_order_.clear(), options_.clear(), option_order_.clear(), code_files_.clear();
        // Shared by all catalogue files and by the three kinds of record, so a code can be used
        // once in the whole folder.
        std::set<std::string> seen;
        for (const auto& path : files) {
            std::string name = "catalogue/" + path.filename().string();
            json list = read_json(path, name);
            if (!list.is_array()) fail(name, "(file)", "must be a list");
            for (size_t i = 0; i < list.size(); ++i) {
                const json& e = list[i];
                // Errors name a record by its position until its code is read, and by the code
                // from then on.
                std::string where = "[" + std::to_string(i) + "].";
                std::string code = text_of(e, "code", name, where);
                where = code + ".";
                // Compared in lower case because code_files_ is keyed that way; two codes that
                // differ only in case would overwrite each other there.
                if (!seen.insert(lower(code)).second) fail(name, code, "is listed twice");
                if (!e.contains("content") || !e["content"].is_object())
                    fail(name, where + "content", "must be a record");
                const json& c = e["content"];
                // A missing name turns into null here, which check_languages reports as a missing
                // English text.
                check_languages(c.value("name", json()), name, where + "content.name");
                check_languages(c.value("description", json()), name,
                                where + "content.description");
                check_paths(c, name, where + "content");
                // The fields decide the kind: type1 makes a weapon, otherwise model makes an
                // option, and the rest are plain entries. A record with both type1 and model is a
                // weapon.
                if (e.contains("type1")) {
                    WeaponEntry w;
                    w.code = code;
                    // weapon() looks up the upper case form, so a code stored in mixed case could
                    // never be found.
                    if (code != upper(code)) fail(name, code, "weapon codes are upper case");
                    w.type1 = text_of(e, "type1", name, where);
                    w.type2 = text_of(e, "type2", name, where);
                    w.version = text_of(e, "version", name, where);
                    w.damage_default = whole_of(e, "damage_default", name, where);
                    w.damage_min = whole_of(e, "damage_min", name, where);
                    w.damage_max = whole_of(e, "damage_max", name, where);
                    w.equip_limit = whole_of(e, "equip_limit", name, where);
                    w.level = whole_of(e, "level", name, where);
                    // The texts are checked and dropped, as they stay in the content. A missing
                    // resource record becomes null, and text_of refuses it.
                    for (const char* r : {"icon", "weapon_big", "weapon_basic"})
                        text_of(c.value("resource", json()), r, name, where + "content.resource.");
                    if (!c.contains("option_level") || !c["option_level"].is_object() ||
                        c["option_level"].empty())
                        fail(name, where + "content.option_level", "must be a record of weights");
                    // The check further down reads these weights through whole_number without
                    // testing the result, which relies on this loop.
                    for (auto it = c["option_level"].begin(); it != c["option_level"].end(); ++it)
                        if (!whole_number(it.value()) || it.value().is_string())
                            fail(name, where + "content.option_level." + it.key(),
                                 "must be a weight");
                    if (!c.contains("option_count") || !c["option_count"].is_array() ||
                        c["option_count"].size() != 5)
                        fail(name, where + "content.option_count", "must be a list of 5 weights");
                    for (const auto& v : c["option_count"])
                        if (!whole_number(v) || v.is_string())
                            fail(name, where + "content.option_count", "must hold weights");
                    // Only the shape is checked here. The options it names may be in a file read
                    // later, so the names are checked once all files are in.
                    if (!c.contains("fixed_option") || !c["fixed_option"].is_array())
                        fail(name, where + "content.fixed_option", "must be a list");
                    w.content = c;
                    weapons_[code] = w;
                    weapon_order_.push_back(code);
                    code_files_[lower(code) + ".json"] = c;
                } else if (e.contains("model")) {
                    OptionEntry o;
                    o.code = code;
                    // The type is folded to upper case, while the code keeps the case it was
                    // written in.
                    o.type = upper(text_of(e, "type", name, where));
                    o.model = text_of(e, "model", name, where);
                    if (!c.contains("data") || !c["data"].is_object() || c["data"].empty())
                        fail(name, where + "content.data", "must be a record of levels");
                    for (auto it = c["data"].begin(); it != c["data"].end(); ++it) {
                        // All three must be numbers. The two whole_of calls after this loop are
                        // stricter on min and max, which must be whole, so default alone may have
                        // a fraction.
                        for (const char* k : {"min", "max", "default"})
                            if (!it.value().contains(k) || !it.value()[k].is_number())
                                fail(name, where + "content.data." + it.key() + "." + k,
                                     "must be a number");
                        whole_of(it.value(), "min", name, where + "content.data." + it.key() + ".");
                        whole_of(it.value(), "max", name, where + "content.data." + it.key() + ".");
                    }
                    if (!c.contains("naming_value") || !c["naming_value"].is_number())
                        fail(name, where + "content.naming_value", "must be a number");
                    o.content = c;
                    options_[code] = o;
                    option_order_.push_back(code);
                    code_files_[lower(code) + ".json"] = c;
                } else {
                    CatalogueEntry ce;
                    ce.code = code;
                    if (code != upper(code)) fail(name, code, "catalogue codes are upper case");
                    ce.type = upper(text_of(e, "type", name, where));
                    // The price is optional, and a record without one keeps the default of
                    // CatalogueEntry. Zero is allowed.
                    if (e.contains("price")) {
                        if (!e["price"].is_number() || e["price"].get<double>() < 0)
                            fail(name, where + "price", "must be a number of at least 0");
                        ce.price = e["price"].get<double>();
                    }
                    // These three may be missing but must be records when present. raw is read
                    // further down with value(), which throws an exception of the JSON library on
                    // anything but a record or null, and load does not catch that type.
                    for (const char* k : {"raw", "resource", "language"})
                        if (c.contains(k) && !c[k].is_object())
                            fail(name, where + "content." + k, "must be a record");
                    ce.content = c;
                    entries_[code] = ce;
                    entry_order_.push_back(code);
                    // Codes of one type keep the order in which they were read, which is the order
                    // codes_of_type hands out.
                    types_[ce.type].push_back(code);
                    code_files_[lower(code) + ".json"] = c;
                }
            }
        }
        // Demands a code of a given type. The sections below read entries_ with operator[], which
        // would quietly insert an empty entry for a missing code, so the fixed codes they use have
        // to pass through here first.
        auto need = [&](const std::string& code, const std::string& type) -> const CatalogueEntry& {
            const CatalogueEntry* e = entry(code);
            if (!e) fail("catalogue", code, "is missing");
            if (e->type != type) fail("catalogue", code + ".type", "must be " + type);
            return *e;
        };
        for (int n = 1; n <= 6; ++n) {
            char code[32];
            // Gives STAGE_ZOMBIEHILL_01 to STAGE_ZOMBIEHILL_06; with its end mark each fits well
            // within the 32 bytes.
            std::snprintf(code, sizeof code, "STAGE_ZOMBIEHILL_%02d", n);
            need(code, "STAGE");
        }
        for (const char* c : {"SYSTEM_CONTROL", "SYSTEM_REWARD_FB_INVITE", "SYSTEM_SERVER"})
            need(c, "SYSTEM");
        for (const char* c :
             {"PROP_VAROZ_CLASS_GUNNER", "PROP_VAROZ_CLASS_ARCHER", "PROP_VAROZ_CLASS_MAGE"})
            need(c, "CLASS");
        for (const char* c : {"PROP_VAROZ_PIERCE", "PROP_VAROZ_BERSERK", "PROP_VAROZ_REGEN"})
            need(c, "ABILITY");
        for (const char* c : {"PROP_VAROZ_FIRE", "PROP_VAROZ_ICE", "PROP_VAROZ_LIGHTNING"})
            need(c, "ELEMENTAL");
        for (const char* c : {"ITEM_SHOP_BLOOD50", "ITEM_SHOP_HGRANADE", "ITEM_SHOP_SBULLET",
                              "ITEM_SHOP_BERSERK", "ITEM_SHOP_BARRIER", "ITEM_SHOP_DEVILBLASS"})
            need(c, "ITEM");
        for (int n = 1; n <= 5; ++n) need("GAMBLE_BOX_" + std::to_string(n), "BOX");
        for (const char* c : {"PROP_USER_ITEMSLOT", "PROP_WEAPON_INVENTORY"}) need(c, "PROP");
        for (const char* c : {"MST_BOSS_ZOMBIE", "MST_BOSS_RABBIT", "MST_BOSS_MUSHROOM",
                              "MST_BOSS_PIGZOM", "MST_BOSS_BUTCHER", "MST_RBOSS_GPIGZOM",
                              "MST_RBOSS_GMUSHROOM", "MST_RBOSS_GRABBIT", "MST_RBOSS_SKULL"})
            need(c, "MONSTER");

        // Stages.
        for (const auto& code : codes_of_type("STAGE")) {
            // Runs for each entry of type STAGE, so a stage beyond the six required ones must meet
            // the same rules. A missing raw becomes an empty record and fails on reward.
            const json raw = entries_[code].content.value("raw", json::object());
            std::string w = code + ".content.raw.";
            if (!raw.contains("reward") || !raw["reward"].is_array() || raw["reward"].size() != 2)
                fail("catalogue", w + "reward", "must be a list of 2 box codes");
            // The tests run left to right: the value is a text, then it names an entry, then the
            // entry's type is read. Swapping them could read through a null pointer.
            for (const auto& b : raw["reward"])
                if (!b.is_string() || !entry(b.get<std::string>()) ||
                    entry(b.get<std::string>())->type != "BOX")
                    fail("catalogue", w + "reward", "must name boxes");
            const json wave = raw.value("wave", json::object());
            if (!wave.contains("capacity") || !wave["capacity"].is_array() ||
                wave["capacity"].empty())
                fail("catalogue", w + "wave.capacity", "must be a list");
            for (const auto& v : wave["capacity"])
                if (!numeric_text(v))
                    fail("catalogue", w + "wave.capacity", "must hold numbers as text");
            // The first row must be there; later ones may be null, and the loop below passes over
            // them.
            if (!wave.contains("rows") || !wave["rows"].is_array() || wave["rows"].empty() ||
                wave["rows"][0].is_null())
                fail("catalogue", w + "wave.rows", "must be a list starting with a row");
            // Keeps a capacity count for each row index. Fewer rows than counts is fine: 8 rows
            // with 10 counts pass, 11 rows do not.
            if (wave["rows"].size() > wave["capacity"].size())
                fail("catalogue", w + "wave.rows", "has more rows than capacity counts");
            for (size_t r = 0; r < wave["rows"].size(); ++r) {
                const json& row = wave["rows"][r];
                if (row.is_null()) continue;
                std::string rw = w + "wave.rows[" + std::to_string(r) + "]";
                // Must run before the loop below, which indexes ten places and hands each to
                // std::stod.
                check_text_list(row, 10, "catalogue", rw);
                // At least one place other than index 8 must be above 0. A row of zeros with "5"
                // at index 8 is refused, while "1" at index 0 is enough.
                bool any = false;
                for (size_t k = 0; k < 10; ++k)
                    if (k != 8 && std::stod(row[k].get<std::string>()) > 0) any = true;
                if (!any) fail("catalogue", rw, "gives no enemy");
            }
            // A stage without the list passes null on, which check_text_list refuses, so the list
            // is required.
            check_text_list(raw.value("item", json()), 5, "catalogue", w + "item");
            // Each of the three lists must have four numbers. A missing gold record becomes an
            // empty one, and the error then names the first list.
            const json gold = raw.value("gold", json::object());
            for (const char* k : {"gold", "normal", "goldking"})
                check_text_list(gold.value(k, json()), 4, "catalogue", w + "gold." + k);
            check_numeric_texts(raw.value("data", json::object()),
                                {"game_time", "wave_time", "health", "kill_mul", "combo_mul",
                                 "bomb_mul", "combo_bonus_mul"},
                                "catalogue", w + "data.");
        }
        // Direct indexing works here because need has already shown that SYSTEM_CONTROL exists.
        check_numeric_texts(entries_["SYSTEM_CONTROL"].content.value("raw", json::object()),
                            {"combo_limit", "combo_time", "hit_time", "monster_limit",
                             "gold_monster_percent", "random_boss_percent", "random_wave_percent",
                             "random_wave_cnt", "random_wave_start", "wind_skill_gap"},
                            "catalogue", "SYSTEM_CONTROL.content.raw.");
        {
            const json reward = entries_["SYSTEM_REWARD_FB_INVITE"]
                                    .content.value("raw", json::object())
                                    .value("reward", json::object());
            whole_of(reward, "heart", "catalogue", "SYSTEM_REWARD_FB_INVITE.content.raw.reward.");
            if (!reward.contains("gold") || !reward["gold"].is_number())
                fail("catalogue", "SYSTEM_REWARD_FB_INVITE.content.raw.reward.gold",
                     "must be a number");
        }
        {
            const json raw = entries_["SYSTEM_SERVER"].content.value("raw", json::object());
            std::string w = "SYSTEM_SERVER.content.raw.";
            // Each tuning field must be given in the data; none falls back to a default when it is
            // missing.
            Tuning& t = tuning_;
            t.start_gold = whole_of(raw, "start_gold", "catalogue", w);
            t.start_heart = whole_of(raw, "start_heart", "catalogue", w);
            t.heart_max = whole_of(raw, "heart_max", "catalogue", w);
            t.heart_restore_seconds = whole_of(raw, "heart_restore_seconds", "catalogue", w);
            t.heart_hold_max = whole_of(raw, "heart_hold_max", "catalogue", w);
            t.send_heart_cooldown_seconds =
                whole_of(raw, "send_heart_cooldown_seconds", "catalogue", w);
            t.invite_cooldown_seconds = whole_of(raw, "invite_cooldown_seconds", "catalogue", w);
            t.apperror_interval_seconds =
                whole_of(raw, "apperror_interval_seconds", "catalogue", w);
            t.replay_seconds = whole_of(raw, "replay_seconds", "catalogue", w);
            t.inventory_places_max = whole_of(raw, "inventory_places_max", "catalogue", w);
            t.max_game_gold = whole_of(raw, "max_game_gold", "catalogue", w);
            t.max_game_score = whole_of(raw, "max_game_score", "catalogue", w);
            // Zero passes for the other tuning fields but not for this one.
            if (t.heart_restore_seconds == 0)
                fail("catalogue", w + "heart_restore_seconds", "must be above 0");
        }
        for (const auto& code : codes_of_type("CLASS")) {
            // weapon_type must be a text, but it is not compared with the weapons that were
            // loaded.
            const json raw = entries_[code].content.value("raw", json::object());
            text_of(raw, "weapon_type", "catalogue", code + ".content.raw.");
            check_numeric_texts(raw.value("model", json::object()),
                                {"health", "health_restore", "mana", "mana_restore",
                                 "skill_mana_cost", "wind_mana_cost", "knockback", "attack"},
                                "catalogue", code + ".content.raw.model.");
        }
        for (const auto& code : codes_of_type("ITEM")) {
            // Only the presence and shape of use and pick are checked, not what they hold.
            const json raw = entries_[code].content.value("raw", json::object());
            for (const char* k : {"use", "pick"})
                if (!raw.contains(k) || !raw[k].is_object())
                    fail("catalogue", code + ".content.raw." + k, "must be a record");
        }
        for (const auto& code : codes_of_type("BOX")) {
            const json raw = entries_[code].content.value("raw", json::object());
            std::string w = code + ".content.raw.weapon";
            if (!raw.contains("weapon") || !raw["weapon"].is_object() || raw["weapon"].empty())
                fail("catalogue", w, "must be a record of weapon weights");
            for (auto it = raw["weapon"].begin(); it != raw["weapon"].end(); ++it) {
                // Done after all files are read, because a box may name a weapon from a later
                // file. weapon() ignores case, so the key may be in any letter case.
                if (!weapon(it.key())) fail("catalogue", w + "." + it.key(), "names no weapon");
                if (!whole_number(it.value()))
                    fail("catalogue", w + "." + it.key(), "must be a weight");
            }
        }
        // Every level a weapon can draw must exist for every option it can draw.
        for (const auto& code : weapon_order_) {
            const json& c = weapons_[code].content;
            std::string w = code + ".content.";
            for (const auto& f : c["fixed_option"]) {
                // Has to come before the next test, which reads through the pointer option()
                // returns.
                if (!f.is_string() || !option(f.get<std::string>()))
                    fail("catalogue", w + "fixed_option", "names no option");
                // Levels are text keys in the data record, so level 1 is looked up as "1".
                if (!option(f.get<std::string>())->content["data"].contains("1"))
                    fail("catalogue", w + "fixed_option", f.get<std::string>() + " has no level 1");
            }
            for (auto it = c["option_level"].begin(); it != c["option_level"].end(); ++it) {
                // A level with weight 0 can't be drawn and needs no data. With weights 50 for "1",
                // 0 for "2" and 10 for "3", only levels 1 and 3 have to exist.
                if (*whole_number(it.value()) == 0) continue;
                // Options with "unique" in their code, in lower case, are left out of this rule.
                // Adding a level with a weight above 0 to one weapon thus asks for data in each of
                // the other options.
                for (const auto& oc : option_order_)
                    if (oc.find("unique") == std::string::npos &&
                        !options_[oc].content["data"].contains(it.key()))
                        fail("catalogue", oc + ".content.data",
                             "has no level " + it.key() + " for " + code);
            }
        }

        // Texts.
        text_table_ = {{"app", json::object()}};
        for (const char* lang : {"en", "ko", "ja"}) {
            std::string name = std::string("texts/") + lang + ".json";
            // All three language files must exist; the fallback in text() covers unknown
            // languages, not a missing file.
            json t = read_json(dir / "texts" / (std::string(lang) + ".json"), name);
            if (!t.is_object()) fail(name, "(file)", "must be a record");
            for (auto it = t.begin(); it != t.end(); ++it) {
                if (!it.value().is_string()) fail(name, it.key(), "must be a text");
                // Lookups use the key as written, so one fixed case keeps two spellings of a key
                // from living side by side.
                if (it.key() != lower(it.key())) fail(name, it.key(), "keys are lower case");
            }
            text_table_["app"][lang] = t;
        }
        const json& en = text_table_["app"]["en"];
        for (const auto& key : kRequiredTexts)
            if (!en.contains(key)) fail("texts/en.json", key, "is missing");
        for (const char* lang : {"ko", "ja"}) {
            const json& other = text_table_["app"][lang];
            std::string name = std::string("texts/") + lang + ".json";
            // Equal sizes together with each English key being present mean the key sets are the
            // same, so no second loop over the other language is needed.
            if (other.size() != en.size())
                fail(name, "(file)", "must have the keys of texts/en.json");
            for (auto it = en.begin(); it != en.end(); ++it) {
                if (!other.contains(it.key())) fail(name, it.key(), "is missing");
                // text() fills the same parameters in whichever language is chosen, so a
                // placeholder missing from one language would drop a value and an extra one would
                // stay on screen.
                if (placeholders(it.value()) != placeholders(other[it.key()]))
                    fail(name, it.key(), "must have the placeholders of texts/en.json");
            }
        }

        // Fixtures.
        players_.clear(), groups_.clear(), gifts_.clear(), notices_.clear();
        // Players are read before groups and messages, which refer to them by fid.
        json players = read_json(dir / "fixtures" / "players.json", "fixtures/players.json");
        if (!players.is_array()) fail("fixtures/players.json", "(file)", "must be a list");
        // Finds repeated players here and is later the list of fids that groups and messages may
        // name.
        std::set<int64_t> fids;
        for (size_t i = 0; i < players.size(); ++i) {
            const json& p = players[i];
            std::string f = "fixtures/players.json", w = "[" + std::to_string(i) + "].";
            FixturePlayer fp;
            fp.fid = whole_of(p, "fid", f, w);
            if (fp.fid == 0 || !fids.insert(fp.fid).second)
                fail(f, w + "fid", "must be unique and above 0");
            fp.name = text_of(p, "name", f, w);
            fp.first_name = p.value("first_name", "");
            fp.last_name = p.value("last_name", "");
            fp.friend_ = p.value("friend", false);
            fp.played = p.value("played", false);
            // The fields in this block are required only of those who have played. For the others
            // they are not read, even if given, and keep the defaults of FixturePlayer.
            if (fp.played) {
                fp.score = whole_of(p, "score", f, w);
                fp.max_score = whole_of(p, "max_score", f, w);
                fp.level = whole_of(p, "level", f, w);
                fp.class_code = text_of(p, "class", f, w);
                if (!entry(fp.class_code) || entry(fp.class_code)->type != "CLASS")
                    fail(f, w + "class", "names no class");
                fp.ability = text_of(p, "ability", f, w);
                fp.elemental = text_of(p, "elemental", f, w);
                fp.weapon = p.value("weapon", json());
                // null is allowed for a player without a weapon; profile in the account code turns
                // it into an empty record.
                if (!fp.weapon.is_null() && !fp.weapon.is_object())
                    fail(f, w + "weapon", "must be a record or null");
            }
            // Both cooldowns are optional. When one is missing the struct's default stays, and
            // new_account stores a date only for a value other than 0.
            if (p.contains("send_cooldown_seconds"))
                fp.send_cooldown_seconds = whole_of(p, "send_cooldown_seconds", f, w);
            if (p.contains("invite_cooldown_seconds"))
                fp.invite_cooldown_seconds = whole_of(p, "invite_cooldown_seconds", f, w);
            players_.push_back(fp);
        }
        json groups = read_json(dir / "fixtures" / "groups.json", "fixtures/groups.json");
        if (!groups.is_array()) fail("fixtures/groups.json", "(file)", "must be a list");
        for (size_t i = 0; i < groups.size(); ++i) {
            const json& g = groups[i];
            std::string f = "fixtures/groups.json", w = "[" + std::to_string(i) + "].";
            FixtureGroup fg;
            fg.gid = whole_of(g, "gid", f, w);
            fg.gname = text_of(g, "gname", f, w);
            fg.rank = whole_of(g, "rank", f, w);
            fg.score = whole_of(g, "score", f, w);
            fg.my = g.value("my", false);
            if (!g.contains("members") || !g["members"].is_array())
                fail(f, w + "members", "must be a list");
            for (const auto& m : g["members"]) {
                auto fid = whole_number(m);
                // A group can't list a fid without a player, so looking up a member with player()
                // finds one.
                if (!fid || !fids.count(*fid)) fail(f, w + "members", "must name fixture players");
                fg.members.push_back(*fid);
            }
            groups_.push_back(fg);
        }
        json gifts = read_json(dir / "fixtures" / "messages.json", "fixtures/messages.json");
        if (!gifts.is_array()) fail("fixtures/messages.json", "(file)", "must be a list");
        for (size_t i = 0; i < gifts.size(); ++i) {
            std::string f = "fixtures/messages.json", w = "[" + std::to_string(i) + "].";
            FixtureMessage m;
            m.from_fid = whole_of(gifts[i], "from_fid", f, w);
            // Lets new_account find the sender's name for each gift it hands to a new social
            // account.
            if (!fids.count(m.from_fid)) fail(f, w + "from_fid", "must name a fixture player");
            m.heart = whole_of(gifts[i], "heart", f, w);
            if (!gifts[i].contains("gold") || !gifts[i]["gold"].is_number())
                fail(f, w + "gold", "must be a number");
            // Gold may have a fraction and is read as a double, while heart must be whole.
            m.gold = gifts[i]["gold"].get<double>();
            gifts_.push_back(m);
        }
        json notices = read_json(dir / "fixtures" / "notices.json", "fixtures/notices.json");
        if (!notices.is_array()) fail("fixtures/notices.json", "(file)", "must be a list");
        for (size_t i = 0; i < notices.size(); ++i) {
            std::string f = "fixtures/notices.json", w = "[" + std::to_string(i) + "].";
            Notice n;
            n.img = text_of(notices[i], "img", f, w);
            // call_signup appends the path to the server's base URL, so it has to be relative.
            if (!plain_relative(n.img)) fail(f, w + "img", "must be a plain relative path");
            // Without a link the text stays empty, and call_signup then leaves link_url out of the
            // notice.
            if (notices[i].contains("link")) {
                n.link = text_of(notices[i], "link", f, w);
                if (!plain_relative(n.link)) fail(f, w + "link", "must be a plain relative path");
            }
            notices_.push_back(n);
        }

        // The index and the contents both go in, since neither covers the other: a price or a
        // damage range is in the index, while a stage's raw data is only in its content.
        std::string blob = dump(game_data_index());
        for (const auto& [name, content] : code_files_) blob += "\n" + name + "\n" + dump(content);
        catalogue_digest_ = "digest:" + md5_hex(blob).substr(0, 16);
    } catch (const DataError& e) {
        // Hands over the text built by fail; error is left untouched when the load succeeds.
        error = e.text;
        return false;
    }
    return true;
}

}  // namespace server
