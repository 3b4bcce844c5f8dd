#pragma once
// Timers on the runtime's clock. Firings come from the frame loop's timer phase in due order
// (ties by creation), never from inside performWithDelay. A long step fires every due firing
// in order and stops as soon as a callback cancels the timer or removes its owner.
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

class Runtime;
class DisplayObject;

// Checked handle: a generation guards the slot, so cancelling an expired or reused handle is
// harmless. A default-constructed handle refers to nothing.
class TimerHandle {
  public:
    TimerHandle() = default;
    // Stops the timer for good; its listener is not called again.
    void cancel() const;
    // Keeps the remaining time until resume(); no firing while paused.
    void pause() const;
    // Restarts the countdown from the remaining time.
    void resume() const;
    // Scheduled or paused, and not cancelled, finished or dropped with its owner.
    bool isActive() const;
    bool isPaused() const;
    // Neither active nor paused: finished, cancelled or never made.
    bool isExpired() const { return !isActive(); }
    // ms until the next firing (the kept remainder while paused); 0 when expired.
    double remaining() const;
    // Runtime time (ms) of the next firing; 0 when expired or paused.
    double dueTime() const;
    // Firings so far.
    int count() const;
    // The iteration count it was made with (0 = until cancelled).
    int iterations() const;
    double delay() const;
    explicit operator bool() const { return isActive(); }
    friend bool operator==(const TimerHandle&, const TimerHandle&) = default;

  private:
    friend struct RuntimeImpl;
    TimerHandle(Runtime* rt, std::uint64_t serial, std::uint32_t slot, std::uint32_t gen)
        : rt_(rt), serial_(serial), slot_(slot), gen_(gen) {}
    // The runtime, or null when it is gone (a handle may outlive a test's runtime).
    Runtime* rtp() const;
    Runtime* rt_ = nullptr;
    std::uint64_t serial_ = 0;
    std::uint32_t slot_ = 0;
    std::uint32_t gen_ = 0;
};

struct TimerEvent {
    TimerHandle source;
    int count = 0;          // this firing's number, from 1
    bool last = false;      // no firing follows (the n-th of n; never for 0 iterations)
    std::int64_t time = 0;  // mstime of the firing's frame
};
using TimerListener = std::function<void(const TimerEvent&)>;

// Calls `fn` after `delayMs` (below 0 counts as 0: the next frame), `iterations` times
// (0 = until cancelled). With an owner, removing the owner cancels the timer. A timer made
// during a frame first fires in the next frame. Uses the current runtime.
TimerHandle performWithDelay(double delayMs, TimerListener fn, int iterations = 1,
                             const std::shared_ptr<DisplayObject>& owner = nullptr);

}  // namespace platform
