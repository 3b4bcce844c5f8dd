/*
 * Looks up a template by group and name under `default` in the stage manager's values and hands
 * back what tablephase::copy makes of it, not the stage's own table.
 */
#include "stage/findfunctions.h"

#include "stage/stagemanager.h"
#include "stage/tablephase.h"

namespace stage::findfunctions {

namespace {
Value find(const char* group, const Value& params) {
    const Value name = params["name"];
    if (!name.isText() && !name.isNumber()) return {};
    const Value templates = Value(stageManager().v)["default"][group];
    const auto& t = templates.table();
    if (!t) return {};
    const Value found = t->getValue(name);
    // An entry that is not a table counts as missing, so callers get either a copied template or
    // nothing.
    if (!found.isTable()) return {};
    return tablephase::copy(found);
}
}  // namespace

Value impact(const Value& params) {
    return find("impact", params);
}

Value entity(const Value& params) {
    return find("entity", params);
}

TablePtr module() {
    auto m = Table::make();
    m->set(Key("impact"), Value(Function::make(impact, "find.impact")));
    m->set(Key("entity"), Value(Function::make(entity, "find.entity")));
    return m;
}

}  // namespace stage::findfunctions
