#pragma once
// The entities of one side. Positions 1, 2, 3 ... hold entities; a removed one leaves a hole
// and the others keep their positions. An entity is held while it is listed.
#include <cstdint>

#include "stage/value.h"

namespace stage {

class EntityManager : public Object {
  public:
    static std::shared_ptr<EntityManager> create(const Value& ignored = {});

    // Stores the entity one past the highest occupied position (1 when empty) and gives that
    // position; nothing is stored for a missing entity (−1).
    std::int64_t insert(const Value& entity);
    // Empties one position / every position; the entities themselves stay alive.
    void erase(std::int64_t position);
    void deleteAll();
    // The list (with holes), `v.list`. Walk it with forEach: it walks a snapshot.
    TablePtr list() const;

  private:
    EntityManager() = default;
};

}  // namespace stage
