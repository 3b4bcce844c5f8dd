/*
 * Finds the scene manager's checks behind a delegate and turns two small records into JSON and
 * back, reading leniently so that a damaged record gives defaults instead of an exception.
 */
#include "play/scenechecks.h"

namespace play {

SceneChecks* sceneChecks(const foundation::Delegate& delegate) {
    // The cast gives null for another kind of object; the plain pointer does not keep the object
    // alive.
    return dynamic_cast<SceneChecks*>(delegate.object().get());
}

void to_json(nlohmann::json& j, const RankUpRecord& r) {
    j = {{"rank", r.rank}, {"img", r.img}, {"score", r.score}, {"name", r.name}};
}

RankUpRecord rankUpRecordFrom(const nlohmann::json& j) {
    RankUpRecord r;
    if (!j.is_object()) return r;
    // A fractional rank is cut: 3.7 becomes 3.
    if (auto it = j.find("rank"); it != j.end() && it->is_number()) r.rank = it->get<int>();
    if (auto it = j.find("img"); it != j.end() && it->is_string()) r.img = it->get<std::string>();
    if (auto it = j.find("score"); it != j.end()) r.score = *it;
    if (auto it = j.find("name"); it != j.end() && it->is_string()) r.name = it->get<std::string>();
    return r;
}

void to_json(nlohmann::json& j, const WeaponViewType& t) {
    j = nlohmann::json::object();
    // Only set flags are written, so a default record becomes {}.
    if (t.getWeapon) j["getWeapon"] = true;
    if (t.closeButton) j["closeButton"] = true;
    if (t.profil) j["profil"] = true;
}

WeaponViewType weaponViewTypeFrom(const nlohmann::json& j) {
    auto flag = [&](const char* key) {
        if (!j.is_object()) return false;
        auto it = j.find(key);
        return it != j.end() && it->is_boolean() && it->get<bool>();
    };
    return {flag("getWeapon"), flag("closeButton"), flag("profil")};
}

}  // namespace play
