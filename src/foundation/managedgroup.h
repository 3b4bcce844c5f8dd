#pragma once
// A display group that owns the motion and timing of what it shows: at most one transition of
// its own, any number of timers and a register of children, paused, resumed and cancelled
// together. Battle objects draw into these so that one pause on the root freezes a whole tree.
//
// Removal goes through the platform's removeSelf() (or remove()): the group first cancels its
// transition and timers, removes its registered children wherever they are inserted, drops its
// registers and becomes inert; every operation on an inert group does nothing.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display.h"
#include "platform/timer.h"
#include "platform/transition.h"

namespace foundation {

// What a managed group's child register holds: a managed group, or anything else that can be
// paused, resumed, cancelled and removed with it.
class ManagedChild {
  public:
    virtual ~ManagedChild() = default;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void cancel() = 0;
    virtual void remove() = 0;
};

class ManagedGroup;
namespace detail {
struct ManagedState;
}

// A timer made through a group. The group's register and the caller both hold it; remove()
// stops the timer early and is harmless when repeated, inside the timer's own listener after
// its last firing, or after the group was removed.
class ManagedTimer {
  public:
    // The platform timer, or an empty handle once removed.
    const platform::TimerHandle& timer() const { return timer_; }
    void remove();

  private:
    friend class ManagedGroup;
    std::weak_ptr<detail::ManagedState> owner_;  // expires when the group is removed
    platform::TimerHandle timer_;
};
using ManagedTimerRef = std::shared_ptr<ManagedTimer>;

class ManagedGroup : public platform::Group, public ManagedChild {
  public:
    // Use newManagedGroup(); a bare group is not on the display.
    explicit ManagedGroup(platform::Runtime& rt);
    ~ManagedGroup() override;

    // Cancels the running transition and starts one of this group with `params`; calling it
    // from the previous transition's completion is how blinks and fades are chained.
    void transition(platform::TransitionParams params);
    // The running transition (an inactive handle when none).
    platform::TransitionHandle runningTransition() const;

    // A timer (iterations: 1 = once, 0 = until cancelled, n = n times) entered in the
    // register; it leaves the register by itself at its last firing. Null once removed.
    ManagedTimerRef timer(double delayMs, platform::TimerListener listener, int iterations = 1);

    // Reach the transition, every registered timer and every registered child. The group has
    // no paused flag of its own: a timer or transition started while paused runs.
    void pause() override;
    void resume() override;
    // Also starts an empty timer register; children stay registered and on display.
    void cancel() override;

    // Registers `child` under `name`, or under the child itself without one; an entry under
    // the same key is replaced. Registering does not insert the child for drawing.
    void push(std::shared_ptr<ManagedChild> child);
    void push(std::shared_ptr<ManagedChild> child, std::string name);
    // Takes the entry out of the register and returns its child (null when there was none).
    // The child stays on display.
    std::shared_ptr<ManagedChild> pop(std::string_view name);
    std::shared_ptr<ManagedChild> pop(const ManagedChild& child);
    // The child registered under `name` without taking it out.
    std::shared_ptr<ManagedChild> child(std::string_view name) const;
    using platform::Group::child;

    // Same as removeSelf().
    void remove() override;
    using platform::Group::remove;

    // False once removed.
    bool isLive() const { return state_ != nullptr; }
    std::size_t timerCount() const;
    std::size_t childCount() const;

  protected:
    void onRemove() override;

  private:
    std::shared_ptr<detail::ManagedState> state_;
};

// A new empty managed group on top of `parent` (the stage when null).
std::shared_ptr<ManagedGroup> newManagedGroup(platform::Group* parent = nullptr);

// Whether `object` is a managed group.
bool isManaged(const platform::DisplayObject* object);

}  // namespace foundation
