#pragma once
// The records every listener receives. Targets are plain pointers that are valid for the
// duration of the call; keep a shared_ptr if you need the object afterwards.
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

class DisplayObject;
class Sprite;

using ListenerId = std::uint64_t;  // 0 is never a valid id
using TouchId = std::int64_t;

enum class TouchPhase { Began, Moved, Ended, Cancelled };

struct TouchEvent {
    TouchPhase phase = TouchPhase::Began;
    double x = 0, y = 0;            // content points
    double xStart = 0, yStart = 0;  // where this touch began
    std::int64_t time = 0;          // mstime of the event
    TouchId id = 0;
    DisplayObject* target = nullptr;  // object being notified; null for runtime listeners
};
// Return true to stop delivery to objects further back.
using TouchListener = std::function<bool(const TouchEvent&)>;

struct TapEvent {
    double x = 0, y = 0;
    int numTaps = 1;  // consecutive taps at about the same place
    std::int64_t time = 0;
    DisplayObject* target = nullptr;
};
using TapListener = std::function<bool(const TapEvent&)>;

enum class KeyPhase { Down, Up };

struct KeyEvent {
    std::string keyName;  // "back" for the back key (Escape on desktop), else SDL's key name
    KeyPhase phase = KeyPhase::Down;
};
// Return true when the key was handled.
using KeyListener = std::function<bool(const KeyEvent&)>;

enum class ApplicationEventType { Start, Suspend, Resume, Exit };

struct ApplicationEvent {
    ApplicationEventType type = ApplicationEventType::Start;
};
using ApplicationListener = std::function<void(const ApplicationEvent&)>;

struct EnterFrameEvent {
    std::int64_t time = 0;   // mstime of this frame
    std::int64_t frame = 0;  // frame number, from 1
};
using EnterFrameListener = std::function<void(const EnterFrameEvent&)>;

// An exception that escaped a callback, caught at the frame loop's boundary.
struct UnhandledErrorEvent {
    std::string message;
    std::string stackTrace;
};
// Return true to mark it handled (otherwise it is also written to stderr).
using UnhandledErrorListener = std::function<bool(const UnhandledErrorEvent&)>;

enum class SpritePhase { Began, Next, Loop, Ended };

struct SpriteEvent {
    SpritePhase phase = SpritePhase::Began;
    Sprite* target = nullptr;
};
using SpriteListener = std::function<void(const SpriteEvent&)>;

// "began", "moved", ... as the game's records spell them.
const char* toString(TouchPhase);
const char* toString(SpritePhase);
const char* toString(ApplicationEventType);

}  // namespace platform
