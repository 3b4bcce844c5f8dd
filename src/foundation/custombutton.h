#pragma once
// A touch button drawn with a released and a pressed image that reports press, drag in,
// drag out and release to one handler. It never stops a touch: what lies beneath (a
// scrolling list holding the button) hears the touch too.
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/display.h"
#include "platform/events.h"

namespace foundation {

class CustomButton;

struct ButtonEvent {
    std::string phase;  // "press", "pressin", "pressover" or "release"
    std::shared_ptr<CustomButton> target;
    nlohmann::json id;   // the button's id; null when it has none
    nlohmann::json evt;  // the button's evt; null when it has none
};
using ButtonHandler = std::function<void(const ButtonEvent&)>;

struct ButtonParams {
    std::string none;     // released image (resource path); empty: none
    std::string over;     // pressed image; empty: none
    double x = 0, y = 0;  // top-left corner in the parent group
    double w = 0, h = 0;  // size of both images
    nlohmann::json id;
    ButtonHandler onEvent;
    nlohmann::json evt;
};

class CustomButton : public std::enable_shared_from_this<CustomButton> {
  public:
    // Builds the images and the touch handling at once; the group goes on top of the stage
    // until the caller inserts it into its own group.
    static std::shared_ptr<CustomButton> create(ButtonParams params);
    ~CustomButton();

    // The button's display group (null once removed).
    const std::shared_ptr<platform::Group>& button() const { return group_; }
    const ButtonParams& params() const { return params_; }
    // The released and pressed images (null when not given or not found).
    const std::shared_ptr<platform::Image>& noneImage() const { return none_; }
    const std::shared_ptr<platform::Image>& overImage() const { return over_; }

    // Removes the display group; a second call does nothing.
    void remove();
    bool isRemoved() const { return !group_; }

  private:
    explicit CustomButton(ButtonParams params) : params_(std::move(params)) {}
    std::shared_ptr<platform::Group> newButton();
    bool onTouch(const platform::TouchEvent& e);
    void showPressed(bool pressed);
    void report(const char* phase);
    bool inside(double x, double y) const;

    ButtonParams params_;
    std::shared_ptr<platform::Group> group_;
    std::shared_ptr<platform::Image> none_, over_;
    bool focused_ = false;
    platform::TouchId touchId_ = 0;
};

}  // namespace foundation
