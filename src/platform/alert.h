#pragma once
// Native alerts and the activity indicator, drawn in the runtime's overlay above the game.
// An alert never blocks the loop: its listener runs from a later frame with the button
// pressed ({"clicked", index from 1}) or {"cancelled"} when it was dismissed (the back
// key). Alerts stack, newest on top; only the top one takes input and nothing of the scene
// gets touches while one is open. The indicator swallows new touches and taps to the scene
// but lets alerts and the back key through.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime.h"

namespace platform {

struct AlertEvent {
    std::string action;  // "clicked" or "cancelled"
    int index = 0;       // the button pressed, from 1; 0 when cancelled
};
using AlertListener = std::function<void(const AlertEvent&)>;

using AlertId = std::uint64_t;

// What a test sees of an open alert.
struct AlertInfo {
    AlertId id = 0;
    std::string title;
    std::string message;
    std::vector<std::string> buttons;
};

// Test answers: the first rule whose texts are contained in an open alert's title and
// message presses the button labelled `press` (or dismisses it when `press` is empty).
struct AlertRule {
    std::string titleContains;
    std::string messageContains;
    std::string press;
};
using AlertScript = std::vector<AlertRule>;

class Alerts {
  public:
    // The alerts of a runtime, made on first use; the runtime owns them.
    static Alerts& of(Runtime& runtime);
    static Alerts& current() { return of(Runtime::current()); }
    explicit Alerts(Runtime& runtime);
    Alerts(const Alerts&) = delete;
    Alerts& operator=(const Alerts&) = delete;

    AlertId showAlert(const std::string& title, const std::string& message,
                      const std::vector<std::string>& buttons, AlertListener listener);
    // Closes an alert without an answer; its listener is not called.
    void cancelAlert(AlertId id);

    void setActivityIndicator(bool on);
    bool activityIndicator() const { return indicatorOn_; }

    // Newest last.
    std::vector<AlertInfo> openAlerts() const;
    // Presses button `index` (from 1) / dismisses the top alert, as a player would.
    void answer(int index);
    void dismiss();
    // Rules applied to open alerts at the start of every frame.
    void setScript(AlertScript script) { script_ = std::move(script); }

    static constexpr double kMaxWidth = 300;
    static constexpr double kCascade = 8;

  private:
    struct Open {
        AlertInfo info;
        AlertListener listener;
        std::shared_ptr<Group> group;
    };
    struct Answer {
        AlertListener listener;
        AlertEvent event;
    };

    void close(AlertId id, const AlertEvent* event);
    void build(Open& alert, std::size_t depth);
    void onFrame();
    void restack();

    Runtime& rt_;
    std::vector<Open> open_;
    std::vector<Answer> answers_;
    AlertScript script_;
    AlertId nextId_ = 1;
    FrameHookId hook_ = 0;
    ListenerId keyFilter_ = 0;
    ListenerId spinTick_ = 0;
    bool indicatorOn_ = false;
    std::shared_ptr<Group> indicator_;
    std::shared_ptr<Group> spinner_;
    std::shared_ptr<Rect> veil_;
    std::vector<TouchId> swallowed_;
};

// Shorthands on the current runtime's alerts.
inline AlertId showAlert(const std::string& title, const std::string& message,
                         const std::vector<std::string>& buttons, AlertListener listener) {
    return Alerts::current().showAlert(title, message, buttons, std::move(listener));
}
inline void setActivityIndicator(bool on) {
    Alerts::current().setActivityIndicator(on);
}

}  // namespace platform
