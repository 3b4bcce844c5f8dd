/*
 * Copies the changes held in one record's `v` part onto another's, taking that part from a plain
 * table or a framework object alike. The first record comes back in either case, and the caller's
 * own table is what gets altered.
 */
#include "stage/impactmanager.h"

#include "stage/tablebuilder.h"
#include "stage/tablephase.h"

namespace stage::impactmanager {

namespace {

// The `v` part of a record, or of a framework object.
TablePtr partV(const Value& value) {
    if (const auto& t = value.table()) return t->get("v").table();
    if (const auto& o = value.object()) return o->v;
    return nullptr;
}

}  // namespace

Value setImpact(const Value& params) {
    const Value original = tablephase::getTable(params["impactOriginal"]);
    const Value change = tablephase::getTable(params["impactChange"]);
    const TablePtr ov = partV(original);
    const TablePtr cv = partV(change);
    if (!ov || !cv) return original;
    tablephase::changeKeyData(T{{"inOriginalTable", Value(ov)}, {"inChangeTable", Value(cv)}});
    return original;
}

}  // namespace stage::impactmanager
