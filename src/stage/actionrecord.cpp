/*
 * Runs an action's `doFunc` and drops its operations when the record goes.
 */
#include "stage/actionrecord.h"

namespace stage {

std::shared_ptr<ActionRecord> ActionRecord::create(const TablePtr& params) {
    std::shared_ptr<ActionRecord> record(new ActionRecord());
    record->v = params ? params : Table::make();
    return record;
}

Value ActionRecord::run() {
    if (ended()) return {};
    // The local copy outlasts `f`, should the operation end its own record.
    const Value f_ = f->get("doFunc");
    return f_.isFunction() ? f_() : Value();
}

void ActionRecord::onRemove() {
    f.reset();
    Object::onRemove();
}

}  // namespace stage
