#pragma once
// A countdown of a fixed duration that reports a tick every period while it runs and then
// its end; it can be paused, resumed, cancelled and started again. It runs on plain platform
// timers and the platform clock, so a stage pause does not reach it: its owner holds it.
#include <functional>
#include <memory>

#include "platform/timer.h"
#include "stage/value.h"

namespace stage::countdowntimer {

struct TickNotice {
    double time = 0;     // ms since start
    double count = 0;    // whole periods in that time
    double percent = 0;  // the time as a whole percent of the duration
};

struct CountdownParams {
    double continuousTime = 0;
    double tickTime = 0;
    std::function<void()> onStart;
    std::function<void(const TickNotice&)> onTick;
    std::function<void(const platform::TimerEvent&)> onFinish;
};

class CountdownRecord : public Object {
  public:
    static std::shared_ptr<CountdownRecord> create(CountdownParams params = {});

    // Starts (again) from a fresh clock reading. On a running record a second chain starts.
    void start();
    void pause();
    void resume();
    // Stops for good until the next start.
    void cancel();
    using Object::remove;

    bool isUsed() const { return isUsed_; }
    double tickCount() const { return tickCount_; }
    double tickCountEnd() const { return tickCountEnd_; }
    double percent() const { return percent_; }
    double startTime() const { return startTime_; }
    double endTime() const { return endTime_; }
    const platform::TimerHandle& tickTimer() const { return tickTimer_; }
    const platform::TimerHandle& continuousTimer() const { return continuousTimer_; }

  protected:
    void onRemove() override;

  private:
    CountdownRecord() = default;
    std::weak_ptr<CountdownRecord> weakSelf();
    double elapsed() const;
    double percentOf(double elapsed) const;
    void armTick();
    void finish(const platform::TimerEvent& event);

    CountdownParams p_;
    bool isUsed_ = false;
    double tickCount_ = 0, tickCountEnd_ = 0, percent_ = 0;
    double startTime_ = 0, endTime_ = 0;
    platform::TimerHandle tickTimer_, continuousTimer_;
};

}  // namespace stage::countdowntimer
