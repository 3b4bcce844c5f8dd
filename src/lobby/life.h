#pragma once
// The hearts bar at the top of the home tab: five heart places, the hearts above five as a
// number, and the time until the next heart. It reads the count and the due time from the
// in-memory store and asks the server for the player's record when the countdown ends; it
// never changes the count itself.
#include <memory>
#include <vector>

#include "foundation/addednetwork.h"
#include "foundation/addedvalidation.h"
#include "foundation/countdowntimerview.h"
#include "platform/display.h"

namespace lobby {

// What the bar's owner offers: the hearts number it shows elsewhere (the home tab's start
// button), kept in step with the stored count. Null while the owner has none.
class HeartsNumberOwner {
  public:
    virtual ~HeartsNumberOwner() = default;
    virtual std::shared_ptr<platform::Text> heartsNumber() const = 0;
};

struct LifeParams {
    std::shared_ptr<platform::Group> group;  // drawn into; not owned
    foundation::Delegate delegate;           // the home tab; not owned
};

class Life : public std::enable_shared_from_this<Life> {
  public:
    static constexpr int kMaxShown = 5;

    static std::shared_ptr<Life> init(LifeParams params);

    // Redraws the hearts and the overflow count from the store and updates the owner's
    // number; at five or more shows "MAX" and stops the countdown. Never starts one.
    void drawHeart();
    // Removes every element and cancels the countdown; a reply after this changes nothing.
    void remove();

    // What the bar shows, for its owner's checks.
    const std::shared_ptr<platform::Group>& display() const { return bar_; }
    const std::shared_ptr<foundation::CountdownTimerView>& countdown() const { return t_; }
    const std::vector<std::shared_ptr<platform::Image>>& backHearts() const { return backHeart_; }
    const std::vector<std::shared_ptr<platform::Image>>& fillHearts() const { return fillHeart_; }
    const std::shared_ptr<platform::Text>& overHeart() const { return overHeart_; }
    bool isRemoved() const { return removed_; }

  private:
    explicit Life(LifeParams p) : params_(std::move(p)) {}
    void onCreate();
    void startCountdown(double due);
    void restore();
    void showText();
    static int storedCount();

    LifeParams params_;
    std::shared_ptr<platform::Group> bar_;
    std::shared_ptr<platform::Image> heartBoard_;
    std::shared_ptr<foundation::CountdownTimerView> t_;
    std::vector<std::shared_ptr<platform::Image>> backHeart_, fillHeart_;
    std::shared_ptr<platform::Text> overHeart_;
    bool removed_ = false;
};

}  // namespace lobby
