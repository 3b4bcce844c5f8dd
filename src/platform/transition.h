#pragma once
// Transitions of numeric display properties. Each frame's transition phase applies every
// running transition in the order they started; a completion runs exactly once, after the
// final values are set; a cancelled transition never completes.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/display.h"
#include "platform/easing.h"

namespace platform {

struct TransitionParams {
    // Targets; unset properties are left alone.
    std::optional<double> x{}, y{}, alpha{}, xScale{}, yScale{}, rotation{}, width{}, height{},
        maskX{}, maskY{};
    double time = 500;   // ms
    double delay = 0;    // ms before it starts; start values are read when it starts
    bool delta = false;  // targets are added to the start values
    Easing easing = Easing::Linear;
    std::function<void()> onComplete{};
    std::function<void()> onStart{};  // when the delay has passed and start values are read

    // Target by property, for callers that build params from data.
    TransitionParams& to(Property p, double v);
    std::optional<double> target(Property p) const;
};

class TransitionHandle {
  public:
    TransitionHandle() = default;
    // Stops it where it is; onComplete is not called.
    void cancel() const;
    // Freezes progress; resume() continues from the same point (a relative move resumed does
    // not overshoot: its end values were fixed when it started).
    void pause() const;
    void resume() const;
    // Running or paused, not completed or cancelled, target not removed.
    bool isActive() const;
    bool isPaused() const;
    // Elapsed fraction of the run time, 0..1 (0 during the delay).
    double progress() const;
    // Runtime time (ms) at which it was made and its delay ends.
    double startTime() const;
    double duration() const;
    // The parameters it was made with; null when no longer active.
    const TransitionParams* params() const;
    // Start/end value of a property, once it has started (relative targets resolved).
    std::optional<double> startValue(Property p) const;
    std::optional<double> endValue(Property p) const;
    // The object it moves; null when no longer active.
    std::shared_ptr<DisplayObject> target() const;
    explicit operator bool() const { return isActive(); }
    friend bool operator==(const TransitionHandle&, const TransitionHandle&) = default;

  private:
    friend struct RuntimeImpl;
    TransitionHandle(Runtime* rt, std::uint64_t serial, std::uint32_t slot, std::uint32_t gen)
        : rt_(rt), serial_(serial), slot_(slot), gen_(gen) {}
    // The runtime, or null when it is gone (a handle may outlive a test's runtime).
    Runtime* rtp() const;
    Runtime* rt_ = nullptr;
    std::uint64_t serial_ = 0;
    std::uint32_t slot_ = 0;
    std::uint32_t gen_ = 0;
};

// Moves `target`'s properties to the params' values. Uses the target's runtime.
TransitionHandle transitionTo(const std::shared_ptr<DisplayObject>& target,
                              TransitionParams params);
// Sets the params' values at once and moves back to the values the target had.
TransitionHandle transitionFrom(const std::shared_ptr<DisplayObject>& target,
                                TransitionParams params);
// Cancels every transition of `target`.
void cancelTransitions(const DisplayObject& target);

}  // namespace platform
