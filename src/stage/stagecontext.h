#pragma once
// What the composer hands the factory, the wave director and the heroine as their `stage`:
// `v` is the stage holder's state itself, `r` holds the stage delegate (a table with
// `notify`) and the StageDisplay.
#include <memory>
#include <string>

#include "stage/value.h"

namespace stage {

class StageContext : public Object {
  public:
    // Over the holder's current state.
    static std::shared_ptr<StageContext> create(const Value& delegate, const Value& display);

    // Sends {name} to the stage delegate; nothing without one or once removed.
    void tell(const std::string& name) const;

  private:
    StageContext() = default;
};

}  // namespace stage
