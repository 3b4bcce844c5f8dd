#pragma once
// The send-heart countdown: a small plain text counting down to a moment in epoch seconds,
// one step at once and then one every second, telling its owner once when the moment has come
// (the friends' ranking list shows the send button again then).
#include <functional>
#include <memory>
#include <string>

#include "platform/display.h"
#include "platform/timer.h"

namespace lobby {

// The text of one step for the seconds left: "45sec", "1m59s", "2h3m"; a whole minute or hour
// shows as the value just below it; "" at 0 or less.
std::string heartCountText(double secondsLeft);

class HeartCount;

struct HeartCountReport {
    std::shared_ptr<HeartCount> target;
    int index = 0;
};

struct HeartCountParams {
    std::function<void(const HeartCountReport&)> listener;
    double x = 0, y = 0;  // centre of the text
    int index = 0;        // the owner's row, given back in the report
};

class HeartCount : public std::enable_shared_from_this<HeartCount> {
  public:
    // Not running, showing nothing; the text is on top of the stage until the owner puts it
    // into its row.
    static std::shared_ptr<HeartCount> create(HeartCountParams params);

    // Counts down to `target` (epoch seconds): one step now, then one every 1000 ms. A running
    // countdown is replaced. A target already past reports before this returns.
    void heartCount(double target);
    // Pauses the tick while it runs.
    void stop();
    // Cancels the tick and forgets the text (the row that holds it removes it); no step or
    // report follows.
    void remove();

    const std::shared_ptr<platform::Text>& time() const { return time_; }
    bool isTicking() const { return tick_.isActive() && !tick_.isPaused(); }
    const platform::TimerHandle& tick() const { return tick_; }
    int hour() const { return hour_; }
    int minute() const { return minute_; }
    int second() const { return second_; }
    double dataTime() const { return dataTime_; }

  private:
    explicit HeartCount(HeartCountParams p) : params_(std::move(p)) {}
    void step();

    HeartCountParams params_;
    int hour_ = 0, minute_ = 0, second_ = 0;
    double dataTime_ = 0;
    platform::TimerHandle tick_;
    std::shared_ptr<platform::Text> time_;
    bool removed_ = false;
};

}  // namespace lobby
