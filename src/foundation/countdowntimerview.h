#pragma once
// A one-line text counting down to a moment in seconds since the epoch, refreshed every
// second, with a listener called when the moment has come (the hearts bar's next heart).
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/display.h"
#include "platform/timer.h"

namespace foundation {

struct CountdownParams {
    double x = 0, y = 0;  // centre of the text
    double fontSize = 12;
    std::string visible = "true";  // "true" lets the count-up clock redraw
    std::function<void()> listener;
};

// "2 : 5", "59 sec", or "" at 0 or less: whole minutes show one second less.
std::string countdownText(long long remainingSeconds);

class CountdownTimerView : public std::enable_shared_from_this<CountdownTimerView> {
  public:
    // The text starts empty, black, in the bold font, on top of the stage until the caller
    // inserts it into its own group.
    static std::shared_ptr<CountdownTimerView> create(CountdownParams params);

    // Counts down to `target` (seconds since the epoch): refreshed now, then every second.
    // A running or stopped countdown is cancelled first, so the listener runs once, for the
    // newest target. A target that is no number counts as 0.
    void countDown(double target);
    void countDown(const nlohmann::json& target);
    // Pauses the ticking; a later countDown starts afresh.
    void stop();
    // Cancels the ticking and removes the text.
    void remove();

    // A count-up clock (minutes " : " seconds), redrawn every second while `visible` is "true".
    void show();
    // Hours "h" minutes "m" in white, one minute off every 100 ms, the listener at zero.
    void hourCountDown(double seconds);

    const std::shared_ptr<platform::Text>& time() const { return time_; }
    bool isTicking() const { return tick_.isActive() && !tick_.isPaused(); }
    int hour() const { return hour_; }
    int minute() const { return minute_; }
    int second() const { return second_; }

  private:
    explicit CountdownTimerView(CountdownParams p) : params_(std::move(p)) {}
    void evaluate();

    CountdownParams params_;
    int hour_ = 0, minute_ = 0, second_ = 0;
    double dataTime_ = 0;
    platform::TimerHandle tick_;
    std::shared_ptr<platform::Text> time_;
    bool removed_ = false;
};

}  // namespace foundation
