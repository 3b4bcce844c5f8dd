/*
 * Ties a new context to the holder's current state table by sharing its pointer, so a context made
 * before a reset keeps the earlier table.
 */
#include "stage/stagecontext.h"

#include "stage/consumable.h"
#include "stage/stagemanager.h"
#include "stage/tablebuilder.h"

namespace stage {

std::shared_ptr<StageContext> StageContext::create(const Value& delegate, const Value& display) {
    std::shared_ptr<StageContext> c(new StageContext());
    c->v = stageManager().v;
    c->r->set(Key("delegate"), delegate);
    c->r->set(Key("display"), display);
    return c;
}

void StageContext::tell(const std::string& name) const {
    if (!live()) return;
    notifyDelegate(r->get("delegate"), T{{"name", name}});
}

}  // namespace stage
