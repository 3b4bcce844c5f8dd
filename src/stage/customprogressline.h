#pragma once
// The framework's gauge: a background, a progress part scaled from one edge by the value's
// share of the maximum, and an overlay on top. It can advance its own value on a timer, let a
// touch set the value (snapped to steps of 5 percent above 10), and report value changes and
// touches. Its tick is a plain platform timer: a stage pause does not stop it.
//
// Parameters (a table, merged over the defaults; a given false counts as not given except for
// isVisible and isClick): id, x, y, width, height, isVisible, isClick, direction ("Left",
// "Right", "Top", "Bottom"), progressStyle ("Scale"), value, valueMin, valueMax, percent,
// progressPadding, progressPosX, progressPosY, isTimer, timerMillisecond, timerTickAddValue,
// the default* colours (lists r, g, b[, a]), stroke widths and defaultObjectCornerRadius,
// touchListener, valueChangeListener, timerListner; at creation only objectBackground,
// objectProgress, objectOverlay (none: drawn; "null": none shows; a text: an image path; a
// display object).
#include <memory>
#include <optional>
#include <string>

#include "platform/display.h"
#include "platform/timer.h"
#include "stage/value.h"

namespace stage::customprogressline {

struct ProgressLineParams {
    std::string id;
    double x = 0, y = 0, width = 200, height = 50;
    bool isVisible = true, isClick = false;
    std::string direction = "Left", progressStyle = "Scale";
    double value = 0, valueMin = 0, valueMax = 100, percent = 0;
    double progressPadding = 2, progressPosX = 0, progressPosY = 0;
    bool isTimer = true;
    double timerMillisecond = 0, timerTickAddValue = 0;
    platform::Color defaultBackgroundFillColor{100, 100, 100, 255};
    platform::Color defaultBackgroundStrokeColor{100, 100, 100, 150};
    double defaultBackgroundStrokeWidth = 2;
    platform::Color defaultProgressFillColor{255, 0, 0, 255};
    platform::Color defaultProgressStrokeColor{255, 100, 100, 150};
    double defaultProgressStrokeWidth = 2;
    platform::Color defaultOverlayFillColor{255, 255, 255, 150};
    platform::Color defaultOverlayStrokeColor{255, 255, 255, 100};
    double defaultOverlayStrokeWidth = 2;
    double defaultObjectCornerRadius = 2;
    Value touchListener, valueChangeListener, timerListner;
    // Kept up to date by the widget.
    bool isMin = false, isMax = false, isTimerTicking = false;

    // Each key of `params` that the table knows, by the merge rule.
    void merge(const Value& params);
};

class ProgressLine : public Object {
  public:
    static std::shared_ptr<ProgressLine> create(const Value& params = {});

    // Merges over the current settings and places and shows (or hides) the group.
    void set(const Value& params);
    void setValue(double value);
    void setValuePercent(std::optional<double> percent);
    void eventValueChangeListener(double value);
    // The group's touch handler: true when the touch listener claimed the touch.
    bool touch(const platform::TouchEvent& event);
    // Arms the auto-advance tick.
    void eventTimerListener();
    void removeSelf() { remove(); }

    // Empty once removed.
    const ProgressLineParams& params() const { return p_; }
    const std::shared_ptr<platform::Group>& displayObjects() const { return group_; }
    const std::shared_ptr<platform::DisplayObject>& background() const { return background_; }
    const std::shared_ptr<platform::DisplayObject>& progress() const { return progress_; }
    const std::shared_ptr<platform::DisplayObject>& overlay() const { return overlay_; }
    const platform::TimerHandle& timer() const { return timer_; }

  protected:
    void onRemove() override;

  private:
    ProgressLine() = default;
    std::weak_ptr<ProgressLine> weakSelf();
    void scaleProgress();

    ProgressLineParams p_;
    std::shared_ptr<platform::Group> group_;
    std::shared_ptr<platform::DisplayObject> background_, progress_, overlay_;
    double progressW_ = 0, progressH_ = 0;  // the progress part's unscaled box
    platform::TimerHandle timer_;
};

// create() of the module.
std::shared_ptr<ProgressLine> create(const Value& params = {});

// The touch percent snapped as every progress line snaps it: above 10, to the nearest step of
// 5 by its last digit (8, 9 up to the next ten; 0, 1, 2 down to the ten; 3 to 7 to the five).
double snapPercent(double percent);

// A new group holding one plain rectangle from (0, 0) of params' width by height.
std::shared_ptr<platform::Group> fGetDefaultObjectProgressMask(const Value& params);

}  // namespace stage::customprogressline
