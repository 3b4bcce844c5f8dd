#pragma once
// The display group a battle object draws into, owning its timers and its one transition so
// that a pause, resume or cancel reaches them together. Stands in for the managed group of the
// display kit, with only what sprites and actors use.
#include <memory>
#include <vector>

#include "platform/display.h"
#include "platform/timer.h"
#include "platform/transition.h"

namespace battle {

class BattleGroup {
  public:
    // A new group inside `parent` (the stage when null).
    static std::shared_ptr<BattleGroup> create(platform::Group* parent = nullptr);
    ~BattleGroup();

    platform::Group& display() { return *display_; }
    const std::shared_ptr<platform::Group>& displayPtr() const { return display_; }

    // A timer owned by the group (iterations 0 = for ever); an inactive handle once removed.
    platform::TimerHandle timer(double delayMs, platform::TimerListener fn, int iterations = 1);
    // A transition of the group; a new one cancels the one running.
    platform::TransitionHandle transition(platform::TransitionParams params);
    const platform::TransitionHandle& runningTransition() const { return transition_; }

    void pause();
    void resume();
    // Cancels the timers and the transition.
    void cancel();
    // Cancels everything and takes the group off the display. Idempotent.
    void remove();
    bool removed() const { return removed_; }

  private:
    BattleGroup() = default;
    void prune();

    std::shared_ptr<platform::Group> display_;
    std::vector<platform::TimerHandle> timers_;
    platform::TransitionHandle transition_;
    bool removed_ = false;
};

}  // namespace battle
