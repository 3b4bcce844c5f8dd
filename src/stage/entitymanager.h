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
    // Counts the changes made through insert, erase and deleteAll, so that a walker can keep
    // its snapshot of the list until the next one.
    std::uint64_t version() const { return version_; }

  private:
    EntityManager() = default;
    std::uint64_t version_ = 0;
};

}  // namespace stage
