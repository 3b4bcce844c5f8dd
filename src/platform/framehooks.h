#pragma once
// The seam between the frame loop and the services it polls (HTTP, reachability, audio
// completions, social and push events). A service registers a hook for one phase; the
// loop runs the hooks of a phase in registration order, once per frame. Hooks run on the
// game thread, so listeners they call need no locks.
#include <cstdint>
#include <functional>

namespace platform {

// The fixed order of one frame.
enum class FramePhase {
    Input,        // touches, taps, keys, application events
    Network,      // HTTP completions, reachability, social and push events
    Audio,        // sound completions posted by the audio thread
    Timers,       // due timers, in due order, ties by creation
    Transitions,  // transitions, each in the order it started
    Sprites,      // sprite frame events
    EnterFrame,   // enterFrame listeners
    Release,      // memory of removed objects
    Draw,
};

using FrameHookId = std::uint64_t;
using FrameHook = std::function<void()>;

class FrameHooks {
public:
    virtual ~FrameHooks() = default;
    virtual FrameHookId addFrameHook(FramePhase phase, FrameHook hook) = 0;
    // Safe to call from inside a hook; the removed hook does not run again.
    virtual void removeFrameHook(FrameHookId id) = 0;
};

}  // namespace platform
