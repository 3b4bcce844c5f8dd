/*
 * Paces the game against a time source: each step reads input, then waits for an event while
 * suspended, sleeps until the next frame is due, or runs that frame. The schedule follows the time
 * source, while the game clock moves only by the clamped time between frames, so the two may drift
 * apart after a stall.
 */
#include "platform/sdl/realtimedriver.h"

#include <SDL.h>

#include <chrono>
#include <ctime>

namespace platform::sdl {

double RealTimeClock::wallSeconds() const {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::int64_t RealTimeClock::utcOffsetSeconds() const {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_gmtoff;
}

RealTimeDriver::RealTimeDriver(Runtime& runtime, RealTimeClock& clock, SdlInput& input,
                               DriverHooks hooks)
    : runtime_(runtime), clock_(clock), input_(input), hooks_(std::move(hooks)) {
    if (!hooks_.now) {
        hooks_.now = [] {
            return static_cast<double>(SDL_GetPerformanceCounter()) * 1000.0 /
                   static_cast<double>(SDL_GetPerformanceFrequency());
        };
    }
    // The cast drops the fraction, so a wait of 0.7 ms becomes 0 and step is simply called again,
    // rather than sleeping past the due time.
    if (!hooks_.sleep) hooks_.sleep = [](double ms) { SDL_Delay(static_cast<Uint32>(ms)); };
    if (!hooks_.waitEvent) {
        hooks_.waitEvent = [](SDL_Event& e, int ms) { return SDL_WaitEventTimeout(&e, ms) != 0; };
    }
}

void RealTimeDriver::runFrame() {
    const double now = hooks_.now();
    // A 250 ms gap moves the game by 100 ms, and a source that steps back moves it by 0.
    const double elapsed = std::clamp(now - lastFrameAt_, 0.0, kMaxStepMs);
    lastFrameAt_ = now;
    clock_.advanceTo(clock_.gameMs() + elapsed);
    runtime_.runFrame(clock_.gameMs());
    ++frames_;
    if (hooks_.afterFrame) hooks_.afterFrame();
}

bool RealTimeDriver::step() {
    if (ended_) return false;
    if (!started_) {
        started_ = true;
        lastFrameAt_ = hooks_.now();
        nextFrameAt_ = lastFrameAt_;
        runtime_.postApplicationEvent(ApplicationEventType::Start);
    }
    input_.pump();
    // The frame that delivers "applicationSuspend" still runs; frames stop after it.
    if (input_.suspended() && wasSuspended_ && !input_.exitRequested()) {
        SDL_Event e;
        if (hooks_.waitEvent(e, 100)) input_.handle(e);
        // The clock stands: time spent minimised is not game time.
        lastFrameAt_ = hooks_.now();
        nextFrameAt_ = lastFrameAt_;
        return true;
    }
    const double now = hooks_.now();
    if (now < nextFrameAt_) {
        hooks_.sleep(std::min(nextFrameAt_ - now, kFrameMs));
        return true;
    }
    // Set only when a frame runs, so a turn that merely slept after the suspend does not count as
    // having delivered it.
    wasSuspended_ = input_.suspended();
    runFrame();
    // Counts from the due time, not from now: due at 100 and run at 103, the next is due at about
    // 116.7.
    nextFrameAt_ += kFrameMs;
    // Far behind (a stall): start the schedule afresh rather than racing to catch up.
    if (hooks_.now() - nextFrameAt_ > kMaxStepMs) nextFrameAt_ = hooks_.now() + kFrameMs;
    if (input_.exitRequested() || (hooks_.quitRequested && hooks_.quitRequested())) {
        ended_ = true;
        return false;
    }
    return true;
}

int RealTimeDriver::run() {
    while (step()) {
    }
    return 0;
}

}  // namespace platform::sdl
