#pragma once
// The downloaded catalogue: four signed stores in the documents folder, the lookups every
// module reads it through (with built-in defaults for a few codes), the typed records they
// return, and the version check that refreshes texts, resources and the catalogue.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/addedvalidation.h"
#include "platform/display.h"

namespace foundation {

using nlohmann::json;

struct CatalogueItem {
    std::string code;
    double price = 0;
    std::string type;
    // Both or neither, in the current language.
    std::optional<std::string> name, description;
    json raw = json::object();
    json resource = json::object();
    json language = json::object();

    json toJson() const;
    static std::optional<CatalogueItem> fromJson(const json& value);
};

struct WeaponDefinition {
    std::string code, type1, type2;
    json version;
    std::optional<std::string> name;
    json resource = json::object();
    // damage_default, damage_min, damage_max, equip_level, level, option_level,
    // option_count, fixed_option; numbers may be texts.
    json data = json::object();

    json toJson() const;
    static std::optional<WeaponDefinition> fromJson(const json& value);
};

struct WeaponOptionDefinition {
    std::string code, type, model;
    // Level as text -> {min, max, default, option}.
    json data = json::object();
    double naming_value = 0;
    std::optional<std::string> name, description;

    json toJson() const;
    static std::optional<WeaponOptionDefinition> fromJson(const json& value);
};

struct WeaponSocket {
    std::string code;
    double gap = 0;
    int level = 1;
    std::string type;

    json toJson() const;
    static std::optional<WeaponSocket> fromJson(const json& value);
};

struct PlayerWeapon {
    std::string itemCode, type1, type2;
    double damage_value = 0;
    std::vector<WeaponSocket> socket;
    std::optional<std::array<int, 3>> color;
    // What the inventory adds (code, create_date, status, equip_date), kept as it came.
    json extra = json::object();

    json toJson() const;
    // Nothing when itemCode or damage_value is missing or a socket is not a socket.
    static std::optional<PlayerWeapon> fromJson(const json& value);
};

// ---- lookups ----

struct WeaponKind {};
struct WeaponOptionKind {};
inline constexpr WeaponKind kWeapon{};
inline constexpr WeaponOptionKind kWeaponOption{};

// Catalogue codes and weapon codes are looked up in upper case, option codes exactly.
std::optional<CatalogueItem> itemByCode(std::string_view code);
std::optional<WeaponDefinition> itemByCode(std::string_view code, WeaponKind);
std::optional<WeaponOptionDefinition> itemByCode(std::string_view code, WeaponOptionKind);
// The record as JSON for "weapon" and "weapon_option"; any other kind gives nothing.
std::optional<json> itemByCode(std::string_view code, std::string_view kind);
std::optional<std::vector<std::string>> itemByType(std::string_view type);
std::vector<std::string> itemTypeList();
// An image from the flat name of the item's resource path under group/name, loaded from the
// documents folder at the current scale; properties are copied onto it (x, y, alpha,
// xScale, yScale, rotation, isVisible).
std::shared_ptr<platform::Image> imageByCode(std::string_view code, std::string_view group,
                                             std::string_view name,
                                             const json& properties = json::object());

namespace gamedata {

// The store file names.
inline constexpr const char* kVersionsFile = ".versions";
inline constexpr const char* kTypesFile = ".types";
inline constexpr const char* kItemsFile = ".items";
inline constexpr const char* kOptionsFile = ".options";

struct Catalogue {
    json versions = json::object();
    json types = json::object();
    json items = json::object();
    json options = json::object();
};
const Catalogue& catalogue();
// Installs a whole catalogue in memory (the update, and tests).
void install(Catalogue next);
// False when one of the four files was absent, unreadable or failed its signature at the last
// load: the catalogue in memory is then not the one its stored date names.
bool storesReadWhole();
// Writes the four signed files; false when any write failed.
bool save(const Catalogue& stores);

// The raw entries: kind "" (catalogue), "weapon" or "weapon_option".
const json* findByCode(std::string_view code, std::string_view kind = "");
const json* findByType(std::string_view type);

// The resource and code folders from the site address and build folder ("" keeps none).
void changeDomain(const std::string& apiAddress, const std::string& siteAddress,
                  const std::string& buildFolder = "");
const std::string& resourceFolder();
const std::string& codeFolder();

// Module load: the four files, then the folders from the built-in site address.
void load();

// ---- the version check ----

// The version document's `data`, read with defaults: a field of the wrong kind is absent.
struct VersionInfo {
    std::optional<std::string> requestDate, requestUrl;
    std::optional<std::string> resourceDate, resourceUrl;
    json resourceList = json::array();
    std::optional<std::string> build;
    bool hasFacebook = false;
    std::optional<std::vector<std::string>> permission;
    std::optional<std::string> facebookDate;
    static VersionInfo fromJson(const json& data);
};

// The three lists of the `gamedata` reply; a list that is absent or no list is empty.
struct GameDataIndex {
    json gamedata = json::array();
    json item_defaults = json::array();
    json item_options = json::array();
    static GameDataIndex fromJson(const json& data);
    // Entries that are maps: the ones that are requested.
    std::size_t requestCount() const;
};

// Files one code file's content under its index entry: `list` is "gamedata",
// "item_defaults" or "item_options". False when the entry is not filed.
bool fileEntry(Catalogue& into, std::vector<std::string>& optionCodes, const std::string& list,
               const json& entry, const json& content);

// The address of an entry's code file in the code folder.
std::string codeFileAddress(const std::string& code);

// The whole check before sign-in; the listener hears exactly one {"gamedata", phase, code}.
void version(Delegate listener);
// Fetches the index and every code file and installs the new catalogue only when all arrived.
void update(Delegate listener);
// Replaces the downloaded resources under the documents folder.
void resource(const json& list, Delegate listener);

}  // namespace gamedata
}  // namespace foundation
