#pragma once
// The framework's image number: a whole number drawn one image per digit from a digit sheet
// (frames 1 to 10 are the digits 0 to 9), with decoration images beside it, delayed show and
// hide, hiding at its minimum, and a rolling count one unit at a time whose changing digits
// slide out and in. Its slides and delayed requests are plain platform timers and transitions.
//
// Parameters (a table, merged over the defaults as for the progress line): x, y, width,
// height, aNumberWidth, aNumberHeight, gravity ("Left", "Right", "Top", "Bottom"), value,
// valueMin, valueMax, fileNumberSheet (a path with "/" or "." between folders).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/sprite.h"
#include "platform/timer.h"
#include "platform/transition.h"
#include "stage/value.h"

namespace stage::customimagenumber {

inline constexpr double kValueMax = 10000000000.0;

// The roll's listener gets {target, value, phase "start" | "change" | "finish"}.
struct Decoration {
    std::shared_ptr<platform::DisplayObject> object;
    double paddingX = 0, paddingY = 0;
    bool isMove = true;
};

class ImageNumber : public Object {
  public:
    static std::shared_ptr<ImageNumber> create(const Value& params = {});

    // Absent: the minimum.
    void showValue(std::optional<double> value = std::nullopt);
    void showAnimationPush(double value, Value listener = {});
    void resetValue();
    // {value, x, y}, each optional; x and y are stored and move nothing.
    void createNumberImage(const Value& params = {});
    // A new group of digit images for the value, or null.
    std::shared_ptr<platform::Group> createNumberSheetImage(double value);
    // {object (a display object or an image path), width, height, direction, paddingX,
    // paddingY, isMove}.
    void createAroundImage(const Value& params);
    void updateAroundObject();
    void doShow(double delay = 0);
    void doHide(double delay = 0);
    void removeSelf() { remove(); }

    struct State {
        double x = 0, y = 0, width = 200, height = 50;
        double aNumberWidth = 0, aNumberHeight = 0;
        std::string gravity = "Left";
        double value = 0, valueFrom = 0, valueTo = 0, valueMin = 0, valueMax = kValueMax;
        std::string fileNumberSheet;
        bool isMax = false, isUsingAnimation = false, isVisible = false;
        double timerMillisecond = 0, timerTickAddValue = 0;
        double timerTimeShow = 0, timerTimeHide = 0;
        Decoration objectTop, objectRight, objectBottom, objectLeft;
    };
    const State& state() const { return v_; }

    const std::shared_ptr<platform::Group>& displayObjects() const { return group_; }
    const std::shared_ptr<platform::Group>& number() const { return number_; }
    const std::shared_ptr<platform::Group>& animation() const { return animation_; }
    const std::shared_ptr<platform::Group>& animationFrom() const { return from_; }
    const std::shared_ptr<platform::Group>& animationTo() const { return to_; }
    const platform::TransitionHandle& timerAnimation() const { return slide_; }
    bool hasSheet() const { return sheet_ != nullptr; }

  protected:
    void onRemove() override;

  private:
    ImageNumber() = default;
    std::weak_ptr<ImageNumber> weakSelf();
    Value selfValue();
    std::shared_ptr<platform::Group> draw(std::int64_t value);
    void clearAnimation();
    void step();
    void report(const Value& listener, double value, const char* phase);
    Decoration* side(const std::string& name);
    void place(Decoration& d, const std::string& side);
    void apply(bool show);

    State v_;
    std::shared_ptr<platform::ImageSheet> sheet_;
    std::vector<platform::SheetFrame> frames_;
    std::shared_ptr<platform::Group> group_, number_, animation_, from_, to_;
    std::int64_t fromValue_ = 0, toValue_ = 0;  // the values of the two copies
    Value rollListener_;
    platform::TransitionHandle slide_, slideIn_;
    platform::TimerHandle timerShow_, timerHide_;
};

std::shared_ptr<ImageNumber> create(const Value& params = {});

}  // namespace stage::customimagenumber
