#include "foundation/sceneglobals.h"

namespace foundation {

SceneGlobals& sceneGlobals() {
    static SceneGlobals g;
    return g;
}

void to_json(nlohmann::json& j, const GameModeRow& r) {
    j = {{"code", r.code}, {"boss", r.boss}, {"index", r.index}, {"name", r.name}};
}
void to_json(nlohmann::json& j, const ClassRow& r) {
    j = {{"code", r.code},
         {"name", r.name},
         {"index", r.index},
         {"icoPath", r.icoPath},
         {"equipType", r.equipType}};
}
void to_json(nlohmann::json& j, const CodeRow& r) {
    j = {{"code", r.code}, {"index", r.index}, {"name", r.name}};
    if (!r.path.empty()) j["path"] = r.path;
}
void to_json(nlohmann::json& j, const SlotRow& r) {
    j = {{"code", r.code}, {"index", r.index}, {"name", r.name}};
}

}  // namespace foundation
