#pragma once
// The runtime: one per game (or per test). It owns the stage, the timers, the transitions,
// the playing sprites and the listeners, and runs the fixed frame order:
//   input and application events → network → audio → due timers → transitions →
//   sprite frame events → enterFrame listeners → release of removed objects → draw.
// Every callback runs inside the error boundary: an exception becomes the unhandled-error
// event and the frame goes on.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/draw.h"
#include "platform/events.h"
#include "platform/framehooks.h"
#include "platform/timer.h"
#include "platform/transition.h"

namespace platform {

inline constexpr int kFrameRate = 60;
inline constexpr double kFrameMs = 1000.0 / kFrameRate;

// Clock for tests and tools: time moves only by whole 60 Hz frames.
class VirtualClock : public Clock {
  public:
    std::int64_t mstime() const override { return frames_ * 1000 / kFrameRate; }
    double wallSeconds() const override {
        return wallBase_ + static_cast<double>(frames_) / kFrameRate;
    }
    std::int64_t utcOffsetSeconds() const override { return utcOffset_; }
    // Exact time of the current frame in ms.
    double frameTime() const { return static_cast<double>(frames_) * kFrameMs; }
    std::int64_t frames() const { return frames_; }
    void stepFrame() { ++frames_; }
    // Wall-clock seconds at mstime 0 (default 1,700,000,000: a fixed day in November 2023).
    void setWallSeconds(double atStart) { wallBase_ = atStart; }
    void setUtcOffsetSeconds(std::int64_t s) { utcOffset_ = s; }

  private:
    std::int64_t frames_ = 0;
    double wallBase_ = 1700000000.0;
    std::int64_t utcOffset_ = 0;
};

struct LocalDateTime {
    int year = 1970, month = 1, day = 1;  // month 1-12
    int hour = 0, minute = 0, second = 0;
    int weekday = 4;  // 0 = Sunday
    int yearDay = 0;  // 0-365
};

// How the content sits in the window: points per output pixel, the window's top-left corner
// in content coordinates (never positive), the image suffix in use and the output size.
struct DisplayMetrics {
    double contentScaleX = 1, contentScaleY = 1;
    double screenOriginX = 0, screenOriginY = 0;
    std::string imageSuffix;
    int pixelWidth = 480, pixelHeight = 320;
};

struct RuntimeOptions {
    std::shared_ptr<Clock> clock;                // null: a VirtualClock
    std::shared_ptr<TextMeasurer> textMeasurer;  // null: NullTextMeasurer
    std::shared_ptr<ImageLoader> imageLoader;    // null: NullImageLoader
    std::shared_ptr<Renderer> renderer;          // null: nothing is painted
    std::uint64_t seed = 1;
    double contentWidth = 480, contentHeight = 320;
    double contentScale = 1;  // 2 picks "@2x" twins of images
};

struct TouchInput {
    TouchPhase phase = TouchPhase::Began;
    double x = 0, y = 0;
    TouchId id = 0;
};

class Runtime : public FrameHooks {
  public:
    explicit Runtime(RuntimeOptions options = {});
    ~Runtime() override;
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // The runtime constructors and free functions use: the newest one alive.
    static Runtime& current();
    static Runtime* currentOrNull();
    // `rt` when it is still alive and is the runtime numbered `serial`, else null.
    static Runtime* find(const Runtime* rt, std::uint64_t serial);
    // Number of this runtime, unique in the process.
    std::uint64_t serial() const { return serial_; }

    // --- clock ---
    const Clock& clock() const;
    // The VirtualClock, or null when the runtime runs on another clock.
    VirtualClock* virtualClock() const;
    // Whole milliseconds of the game clock; never goes backwards.
    std::int64_t mstime() const;
    // Exact time (ms) of the current or last frame; timers and transitions run on it.
    double frameTime() const;
    // Number of the current or last frame (0 before the first).
    std::int64_t frameNumber() const;
    double wallSeconds() const;
    LocalDateTime localTime() const;
    // Virtual clock only: runs every whole frame that falls within the next `ms`
    // (remainders carry over to the next call).
    void advance(double ms);
    // Runs one frame at time `nowMs` (the SDL shell's real clock; must not go backwards).
    void runFrame(double nowMs);

    // --- display ---
    Group& stage();
    const std::shared_ptr<Group>& stagePtr();
    // A second root drawn above the stage and hit before it, for what the platform itself
    // shows over the game (native alerts, the activity indicator).
    Group& overlay();
    const std::shared_ptr<Group>& overlayPtr();
    double contentWidth() const;
    double contentHeight() const;
    double contentScale() const;
    void setContentScale(double scale);
    // Set by the window backend once; the null backend reports a 480×320 window.
    const DisplayMetrics& displayMetrics() const;
    void setDisplayMetrics(const DisplayMetrics& metrics);
    // Texture memory held by the renderer, in bytes (0 without one).
    std::size_t textureMemoryBytes() const;
    // Where the screen's top-left corner lies in content coordinates (0 or negative when the
    // window letterboxes the content); the shell sets it, tests may too.
    Point screenOrigin() const;
    void setScreenOrigin(Point origin);
    // Absolute path of `path` under `base`; "." and ".." segments and leading "/" are dropped
    // so that outside data cannot leave the folder.
    std::filesystem::path resolve(std::string_view path, BaseDir base) const;
    void setBaseDirectory(BaseDir base, std::filesystem::path dir);
    std::filesystem::path baseDirectory(BaseDir base) const;
    TextMeasurer& textMeasurer();
    ImageLoader& imageLoader();
    void setRenderer(std::shared_ptr<Renderer> renderer);
    // The list drawn by the last frame; with no renderer it is built when first read after the
    // frame, from the tree as it stands then.
    const DrawList& drawList() const;
    // Rebuilds the draw list now (tests that inspect layout between frames).
    const DrawList& buildDrawList();

    // --- timers and transitions (see timer.h, transition.h) ---
    TimerHandle performWithDelay(double delayMs, TimerListener fn, int iterations = 1,
                                 const std::shared_ptr<DisplayObject>& owner = nullptr);
    TransitionHandle transitionTo(const std::shared_ptr<DisplayObject>& target,
                                  TransitionParams params);
    TransitionHandle transitionFrom(const std::shared_ptr<DisplayObject>& target,
                                    TransitionParams params);
    void cancelTransitions(const DisplayObject& target);
    std::size_t activeTimerCount() const;
    std::size_t activeTransitionCount() const;

    // --- input (queued; delivered in the next frame's input phase) ---
    void postTouch(const TouchInput& touch);
    // A tap at a point (touches that begin and end within a short distance make taps too).
    void postTap(double x, double y);
    void postKey(const KeyEvent& key);
    void postApplicationEvent(ApplicationEventType type);
    // Sends every later event of touch `id` (all touches when omitted) to `target` only;
    // null releases it.
    void setFocus(const std::shared_ptr<DisplayObject>& target,
                  std::optional<TouchId> id = std::nullopt);
    std::shared_ptr<DisplayObject> focus(TouchId id) const;
    // Ends every touch in progress with "cancelled" (delivered in the next input phase); the
    // later moves and release of those touches are dropped.
    void cancelTouches();
    // Front-to-back list of objects under a content point that would receive a touch.
    std::vector<std::shared_ptr<DisplayObject>> hitTest(double x, double y);

    // --- runtime-wide listeners (removable while dispatching) ---
    // Touches and taps that no object stopped.
    ListenerId addTouchListener(TouchListener fn);
    ListenerId addTapListener(TapListener fn);
    ListenerId addKeyListener(KeyListener fn);
    // Runs before the key listeners; one returning true swallows the key.
    ListenerId addKeyFilter(KeyListener fn);
    ListenerId addApplicationListener(ApplicationListener fn);
    ListenerId addEnterFrameListener(EnterFrameListener fn);
    ListenerId addUnhandledErrorListener(UnhandledErrorListener fn);
    // Removes a listener added by any of the calls above.
    void removeListener(ListenerId id);

    // --- error boundary ---
    // Runs fn; an exception escaping it becomes the unhandled-error event. `where` names the
    // kind of callback in the stack-trace text.
    void guard(const char* where, const std::function<void()>& fn);
    template <class F>
    void guarded(const char* where, F&& fn) {
        try {
            fn();
        } catch (const std::exception& e) {
            reportError(where, e.what());
        } catch (...) {
            reportError(where, "unknown exception");
        }
    }
    // Delivers the unhandled-error event for `message`.
    void reportError(const char* where, const std::string& message);

    // --- frame hooks (services) ---
    FrameHookId addFrameHook(FramePhase phase, FrameHook hook) override;
    void removeFrameHook(FrameHookId id) override;

    // --- randomness ---
    std::mt19937_64& random();
    std::uint64_t seed() const;

    // Internal state; used by the implementation files only.
    struct RuntimeImpl& impl() {
        return *impl_;
    }

  private:
    std::unique_ptr<struct RuntimeImpl> impl_;
    std::uint64_t serial_ = 0;
};

// Shorthands for the current runtime.
inline std::int64_t mstime() {
    return Runtime::current().mstime();
}
inline Group& stage() {
    return Runtime::current().stage();
}

}  // namespace platform
