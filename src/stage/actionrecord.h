#pragma once
// What a stateful action gives back: `v` is the caller's own parameter table (the action
// writes its state there, so it survives between calls that pass the same table) and `f`
// holds its operations (`doFunc`, `remove`, and for timers `stop` and `getPercent`). A record
// without `f` has ended; ending drops `v` and `f`, and the caller's table stays as the caller
// holds it.
#include <memory>

#include "stage/value.h"

namespace stage {

class ActionRecord : public Object, public Runnable {
  public:
    // A record over `params` (an empty table when none), without operations yet.
    static std::shared_ptr<ActionRecord> create(const TablePtr& params);

    TablePtr f;
    bool ended() const { return !live() || !f; }
    // `doFunc` of `f`; nothing once ended.
    Value run() override;

  protected:
    void onRemove() override;

  private:
    ActionRecord() = default;
};

}  // namespace stage
