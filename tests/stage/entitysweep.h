#pragma once
// Removes every live entity of a manager. The removals change the manager's list, so they go
// over a snapshot of it.
#include <memory>
#include <vector>

#include "stage/entitymanager.h"
#include "stage/value.h"

namespace stage::testing {

inline void removeLiveEntities(const std::shared_ptr<EntityManager>& manager) {
    if (!manager) return;
    std::vector<ObjectPtr> listed;
    manager->list()->forEach([&](const Key&, const Value& e) {
        if (const auto& o = e.object()) listed.push_back(o);
    });
    for (const auto& o : listed)
        if (o->live()) o->remove();
}

}  // namespace stage::testing
