#include "stage/defaultmanager.h"

#include "stage/defaultai.h"
#include "stage/defaultentity.h"
#include "stage/defaultimpact.h"
#include "stage/defaultitems.h"
#include "stage/functionfactory.h"
#include "stage/stagemanager.h"
#include "stage/tablephase.h"

namespace stage::defaultmanager {

namespace {

template <class Each>
void fill(Table& defaults, const char* slot, const TablePtr& source, Each each) {
    const TablePtr into = ensureTable(defaults, slot);
    source->forEach([&](const Key& k, const Value& v) { into->set(k, each(v)); });
}

}  // namespace

Value create(const Value&) {
    // Phasing resolves function references through the registry.
    functionfactory::registry();
    StageManager& holder = stageManager();
    if (!holder.v) holder.reset();
    const TablePtr defaults = ensureTable(*holder.v, "default");
    // Impact templates hold no ranges: a range here would be drawn once for the stage.
    fill(*defaults, "impact", defaultimpact::templates(), tablephase::phase);
    fill(*defaults, "entity", defaultentity::templates(), tablephase::copy);
    fill(*defaults, "ai", defaultai::tables(), tablephase::copy);
    fill(*defaults, "items", defaultitems::tables(), tablephase::copy);
    return {};
}

}  // namespace stage::defaultmanager
