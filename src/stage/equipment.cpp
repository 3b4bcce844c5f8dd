/*
 * Copies a record's entries one level deep into a new object's values; a non-table leaves it
 * without them.
 */
#include "stage/equipment.h"

namespace stage {

std::shared_ptr<Equipment> Equipment::create(const Value& record) {
    std::shared_ptr<Equipment> e(new Equipment());
    if (const auto& t = record.table())
        t->forEach([&](const Key& k, const Value& v) { e->v->set(k, v); });
    return e;
}

}  // namespace stage
