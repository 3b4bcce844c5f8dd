#pragma once
// A tappable pickup on a display object: it reports its taps to its delegate and can restore
// a target's health. Construction record: type ("restore" is the only kind with an effect),
// value, delay, effect, display (owned from construction), x, y, delegate (a table with
// `notify`), and any fields of the maker's own.
#include "stage/value.h"

namespace stage {

class Consumable : public Object {
  public:
    static std::shared_ptr<Consumable> create(const Value& record);

    // Reports {name "consumable", phase "tap", consumable} and answers true.
    bool tap();
    // Swallows touches.
    bool touch() { return true; }
    // {target}: a "restore" pickup raises a hurt, living target's health by `value` (at most
    // to maxHealth), reports "use" and removes itself.
    void useTo(const Value& params);

  protected:
    void onRemove() override;

  private:
    Consumable() = default;
    std::shared_ptr<platform::DisplayObject> display() const;
    platform::ListenerId tapId_ = 0, touchId_ = 0;
};

// Sends `event` to a delegate table's `notify`; nothing when it has none.
Value notifyDelegate(const Value& delegate, const Value& event);

}  // namespace stage
