#pragma once
// The combo score keeper: kills that follow each other within the combo window build a combo
// and combo points, hits within the hit window are counted together, all in the in-memory
// store's "game" section (where the action library's combo strengthening reads "combo").
// Its two windows are plain engine timers: a stage pause holds them only through stop/play.
#include <functional>
#include <memory>
#include <string>

#include "platform/timer.h"
#include "stage/value.h"

namespace stage::scoremanager {

// Combo points of a stored combo c: floor((1 + c) * 0.5 * floor(c * 0.5)).
double comboPoints(double c);

struct KeeperEvent {
    std::string status;  // "combo" or "hit"
};

struct KeeperParams {
    std::function<void(const KeeperEvent&)> listener;
    double hitdelay = 500;
    double combodelay = 2000;
};

class ScoreKeeper : public Object {
  public:
    // A keeper with its combo window started (init has run).
    static std::shared_ptr<ScoreKeeper> create(KeeperParams params = {});

    void init();
    void killCombo(double n);
    void hit(double n);
    void setStack();
    void stop();
    void play();
    // Cancels both windows and empties the keeper; later calls do nothing.
    using Object::remove;

    static constexpr double comboLimit = 30;
    double kill() const { return kill_; }
    double combo() const { return combo_; }
    const platform::TimerHandle& tick() const { return tick_; }
    const platform::TimerHandle& hitTimer() const { return hitTimer_; }

  protected:
    void onRemove() override;

  private:
    ScoreKeeper() = default;
    std::weak_ptr<ScoreKeeper> weakSelf();
    void comboWindowClosed();
    void hitWindowClosed();

    std::function<void(const KeeperEvent&)> listener_;
    KeeperEvent event_;
    double hitDelay_ = 500, comboDelay_ = 2000;
    double kill_ = 0, combo_ = 0;
    platform::TimerHandle tick_, hitTimer_;
};

}  // namespace stage::scoremanager
