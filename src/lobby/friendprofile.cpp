/*
 * Turns loosely shaped JSON about a player into a FriendProfile and back. fromUserInfo digs
 * through a server reply, whose item data may be nested JSON text, while toJson and fromJson use a
 * flat record with key names of their own. The helpers section, code and decodeData check each
 * type before reading, so a wrong shape yields a default instead of an exception.
 */
#include "lobby/friendprofile.h"

#include "foundation/addedstring.h"

namespace lobby {
namespace {

using nlohmann::json;

// The fallback is static because a reference is returned; a local object would be gone by then.
// The result is always an object, so callers may use value() and find() on it directly.
const json& section(const json& record, const char* key) {
    static const json empty = json::object();
    if (!record.is_object()) return empty;
    auto it = record.find(key);
    return it != record.end() && it->is_object() ? *it : empty;
}

// An empty string counts as absent, so it cannot replace a default class.
std::optional<std::string> code(const json& record, const char* key) {
    if (!record.is_object()) return std::nullopt;
    auto it = record.find(key);
    if (it == record.end() || !it->is_string() || it->get<std::string>().empty())
        return std::nullopt;
    return it->get<std::string>();
}

// `datajson` may come as JSON text or as a record already.
json decodeData(const json& value) {
    if (value.is_object()) return value;
    if (!value.is_string()) return json::object();
    auto [ok, decoded] = foundation::json_decode(value.get<std::string>());
    return ok && decoded.is_object() ? decoded : json::object();
}

}  // namespace

FriendProfile FriendProfile::fromUserInfo(const json& data, const std::string& defaultClass) {
    FriendProfile p;
    // Set before the first return, so that even a reply that is no object yields the default
    // class.
    p.classCode = defaultClass;
    if (!data.is_object()) return p;
    if (auto n = foundation::readNumberValue(data.value("max_score", json()))) p.maxScore = *n;
    if (auto it = data.find("name"); it != data.end() && it->is_string()) p.name = it->get<std::string>();
    // Must outlive the sections below, which are references into it.
    const json d = decodeData(section(data, "user_items").value("datajson", json()));
    const json& equip = section(d, "equip");
    if (auto it = equip.find("weapon"); it != equip.end() && it->is_object()) p.weapon = *it;
    const json& items = section(d, "items");
    p.level = foundation::readNumberValue(items.value("PROP_VAROZ_LV", json()));
    const json& slots = section(d, "slot_items");
    if (auto c = code(slots, "class_type")) p.classCode = *c;
    p.ability = code(slots, "ability");
    p.elemental = code(slots, "elemental");
    return p;
}

json FriendProfile::toJson() const {
    json j = {{"maxScore", maxScore}, {"name", name}, {"weapon", weapon}, {"class", classCode}};
    // Unset values are left out instead of written as null.
    if (level) j["level"] = *level;
    if (ability) j["ability"] = *ability;
    if (elemental) j["elemental"] = *elemental;
    return j;
}

FriendProfile FriendProfile::fromJson(const json& v) {
    FriendProfile p;
    if (!v.is_object()) return p;
    if (auto n = foundation::readNumberValue(v.value("maxScore", json()))) p.maxScore = *n;
    if (auto it = v.find("name"); it != v.end() && it->is_string()) p.name = it->get<std::string>();
    if (auto it = v.find("weapon"); it != v.end() && it->is_object()) p.weapon = *it;
    // No default class is passed here: without a "class" code, classCode stays empty.
    if (auto c = code(v, "class")) p.classCode = *c;
    p.level = foundation::readNumberValue(v.value("level", json()));
    p.ability = code(v, "ability");
    p.elemental = code(v, "elemental");
    return p;
}

}  // namespace lobby
