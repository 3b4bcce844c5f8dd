#pragma once
// SDL events to the engine's input: the left mouse button is one finger, touch-screen
// fingers keep their own ids, Escape and AC Back are the back key, and window state becomes
// the application events. Everything is posted to the runtime and delivered in the next
// frame's input phase.
#include <SDL.h>

#include <map>

#include "platform/runtime.h"
#include "platform/sdl/contenttransform.h"

namespace platform::sdl {

class SdlInput {
  public:
    static constexpr TouchId kMouseTouchId = 1;

    SdlInput(Runtime& runtime, SDL_Window* window, SDL_Renderer* renderer,
             const ContentTransform& transform);

    void handle(const SDL_Event& event);
    // Reads every queued SDL event.
    void pump();

    // SDL_QUIT (window close, SIGINT, SIGTERM) was seen; "applicationExit" is posted once.
    bool exitRequested() const { return exitRequested_; }
    // The window is minimised or hidden; frames stop until it shows again.
    bool suspended() const { return suspended_; }
    // Touches in progress (the mouse finger included).
    std::size_t activeTouches() const { return fingers_.size() + (mouseDown_ ? 1 : 0); }
    // Ends every touch in progress with "cancelled".
    void cancelTouches();

  private:
    Point toContent(double windowX, double windowY) const;
    Point fingerToContent(float nx, float ny) const;
    void window(const SDL_WindowEvent& e);

    Runtime& runtime_;
    SDL_Window* window_;
    SDL_Renderer* renderer_;
    ContentTransform transform_;
    Uint32 windowId_;
    bool mouseDown_ = false;
    Point mouseLast_;
    struct Finger {
        TouchId id;
        Point last;
    };
    std::map<SDL_FingerID, Finger> fingers_;
    TouchId nextFingerId_ = 2;
    bool exitRequested_ = false;
    bool suspended_ = false;
};

}  // namespace platform::sdl
