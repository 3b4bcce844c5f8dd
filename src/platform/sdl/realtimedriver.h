#pragma once
// The real-time loop: a frame per 1000/60 ms of an injectable time source, the game clock
// advanced by the time that passed (at most 100 ms a frame, so a stall is no giant step),
// nothing while the window is minimised (events still read, the clock stands).
#include <cstdint>
#include <functional>

#include "platform/clock.h"
#include "platform/runtime.h"
#include "platform/sdl/sdlinput.h"

namespace platform::sdl {

// The game clock the driver moves; wall time and the zone come from the system.
class RealTimeClock final : public Clock {
  public:
    std::int64_t mstime() const override { return static_cast<std::int64_t>(gameMs_); }
    double wallSeconds() const override;
    std::int64_t utcOffsetSeconds() const override;
    double gameMs() const { return gameMs_; }
    void advanceTo(double ms) { gameMs_ = std::max(gameMs_, ms); }

  private:
    double gameMs_ = 0;
};

struct DriverHooks {
    // Monotonic milliseconds (default: SDL's performance counter).
    std::function<double()> now;
    // Waits about `ms` (default SDL_Delay); a fake source advances itself here.
    std::function<void(double ms)> sleep;
    // Waits up to `ms` for an SDL event (default SDL_WaitEventTimeout), for the suspended loop.
    std::function<bool(SDL_Event&, int ms)> waitEvent;
    // Called after each frame (the window presents here).
    std::function<void()> afterFrame;
    // A programmatic quit: the loop ends after the current frame, with no exit event.
    std::function<bool()> quitRequested;
};

class RealTimeDriver {
  public:
    static constexpr double kFrameMs = 1000.0 / 60;
    static constexpr double kMaxStepMs = 100;

    RealTimeDriver(Runtime& runtime, RealTimeClock& clock, SdlInput& input, DriverHooks hooks);

    // Runs until exit or quit; returns the process status (0).
    int run();
    // One turn of the loop: reads events and runs a frame when one is due. False once the
    // loop has ended.
    bool step();
    std::int64_t frames() const { return frames_; }

  private:
    void runFrame();

    Runtime& runtime_;
    RealTimeClock& clock_;
    SdlInput& input_;
    DriverHooks hooks_;
    bool started_ = false;
    bool ended_ = false;
    bool wasSuspended_ = false;
    double lastFrameAt_ = 0;  // time source reading of the last frame
    double nextFrameAt_ = 0;
    std::int64_t frames_ = 0;
};

}  // namespace platform::sdl
