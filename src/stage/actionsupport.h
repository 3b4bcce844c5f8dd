#pragma once
// What the action library's groups share: fields of entities that are objects or tables,
// calling a listener map, and one-shot timers that a stage pause holds.
#include <memory>
#include <string>

#include "battle/view.h"
#include "platform/transition.h"
#include "stage/entity.h"
#include "stage/value.h"

namespace stage::actionfactory::support {

// A field of `v` of a live object, or of a table; nothing otherwise.
inline Value fieldOf(const Value& holder, std::string_view key) {
    if (const auto& o = holder.object()) return o->live() ? o->v->get(key) : Value();
    return holder[key];
}
// The table at `key` of a live object's `v` (made when absent), or null.
inline TablePtr tableOf(const Value& holder, std::string_view key) {
    if (const auto& o = holder.object()) return o->live() ? ensureTable(*o->v, key) : nullptr;
    if (const auto& t = holder.table()) return ensureTable(*t, key);
    return nullptr;
}
inline TablePtr modelOf(const Value& entity) {
    return tableOf(entity, "model");
}
// The delegate of a live object (`r.delegate`), nothing otherwise.
inline Value delegateOf(const Value& entity) {
    const auto& o = entity.object();
    return o && o->live() ? o->r->get("delegate") : Value();
}
inline std::shared_ptr<Entity> entityOf(const Value& v) {
    auto e = v.as<Entity>();
    return e && e->live() ? e : nullptr;
}
// The grid view of an entity (or of any object keeping one in `v.view`).
inline std::shared_ptr<battle::View> viewOfEntity(const Value& entity) {
    return viewOf(fieldOf(entity, "view"));
}
inline std::string modelName(const Value& entity) {
    const Value name = fieldOf(entity, "model")["name"];
    return name.isText() ? name.text() : std::string();
}
// Calls every function of a map (walked over a snapshot) with `record`.
void callAll(const Value& map, const Value& record);
// A one-shot action timer of `ms` whose item runs `fn`; its record.
Value oneShot(const std::string& name, double ms, std::function<void()> fn);
// A number or numeric text, `fallback` for anything else.
double number(const Value& v, double fallback);
// The front point of an entity: (xUnit + direction × xSize / 2, yUnit).
struct Point2 {
    double x = 0, y = 0;
};
Point2 frontPoint(const battle::View& view);
// `getPosition`'s two numbers without its record (the same reads in the same order); (0, 0)
// for no position.
Point2 positionOf(const Value& position);
// `groupInsert` and `groupRemove` on a group at hand, for callers that would otherwise build
// a parameter table for every call; the same keys and results.
Value insertInGroup(const TablePtr& group, const Value& item, const Value& key, const Value& front,
                    const Value& back);
bool removeFromGroup(const TablePtr& group, const Value& key);
// What `actionTransition` moves for its displayObject: the display, or a view's sprite.
std::shared_ptr<platform::DisplayObject> transitionTarget(const Value& displayObject);
// `actionTransition` with its record already read into `p` (listeners aside) and its target
// found and checked: the same listeners and registry entry.
void startTransition(const Value& displayObject, std::shared_ptr<platform::DisplayObject> target,
                     platform::TransitionParams p, const Value& onStart = {},
                     const Value& onComplete = {});

}  // namespace stage::actionfactory::support
