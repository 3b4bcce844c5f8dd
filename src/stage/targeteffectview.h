#pragma once
// A short-lived decoration of two sprite views, front over back, at a point or kept on a
// target entity's sprite. It plays "normal" `type.loop` times in all (one count over both
// views; absent or 0 or less: for ever), then goes at once or `type.endDelay` ms later
// (0 or less: it rests on its last frame). The creator's delegate hears "ondraw", "sprite"
// and "remove" notices and may take each over by answering true.
#include <array>
#include <memory>

#include "battle/view.h"
#include "stage/value.h"
#include "stage/viewevents.h"

namespace stage {

class EffectViewPair : public Object {
  public:
    // {target, x, y, displayGroup, type {loop, endDelay}, view {front, back}, delegate}; each
    // view entry {resource, motion, xSize, ySize, x, y}. Drawn and playing on return.
    static std::shared_ptr<EffectViewPair> create(const Value& params);

    // Draw again (a drawn view keeps its sprite) and attach to the target again.
    void start();
    void stop() { start(); }
    // Both views play "normal" from the first frame.
    void play();
    // True when the delegate refused the removal; nothing happens on an emptied pair.
    bool remove();

    // The views (null when absent or removed).
    std::shared_ptr<battle::View> front() const { return views_[0]; }
    std::shared_ptr<battle::View> back() const { return views_[1]; }

  private:
    EffectViewPair() = default;
    void init();
    void draw();
    foundation::Reply onView(int which, foundation::NotifyEvent& e);
    Value targetActionListener(const Value& event);
    void setTarget(const Value& entity);
    void removeTarget();
    Value notice(const char* name, int which, const Value& phase);
    Value self();

    std::array<std::shared_ptr<battle::View>, 2> views_;
    std::array<std::shared_ptr<ViewRef>, 2> refs_;
    std::array<platform::Point, 2> offsets_{};
    std::array<ViewEventBridge, 2> bridges_;
    Value displayGroup_;
    Value listener_;
    std::weak_ptr<Object> target_;
};

namespace targetEffectView {
Value create(const Value& params);
}

}  // namespace stage
