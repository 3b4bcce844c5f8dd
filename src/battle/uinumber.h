#pragma once
// The battle HUD's four counters: gold and score stay in place; hits and combo pop up at a
// random spot, tilted and enlarged, each time they change, and vanish when given 0.
#include <memory>
#include <optional>

#include "battle/imagenumber.h"
#include "battle/lifecycle.h"
#include "platform/display.h"

namespace battle {

struct UiNumberParams {
    foundation::Delegate delegate;  // told nothing; kept for the HUD's protocol
};

class UiNumber : public Lifecycle {
  public:
    // `init`: the layer and the four numbers, nothing visible yet.
    static std::shared_ptr<UiNumber> create(const UiNumberParams& params = {});
    virtual void onNew(const UiNumberParams& params);

    void gold(std::optional<double> n);
    void score(std::optional<double> n);
    void hit(double n);
    void combo(double n);
    void hitHide();
    void comboHide();

    platform::Group* layer() const { return viewGroup_.get(); }
    // Made at the first count that is not 0.
    platform::Group* hitGroup() const { return hitGroup_.get(); }
    platform::Group* comboGroup() const { return comboGroup_.get(); }
    ImageNumber* goldNumber() const { return gold_.get(); }
    ImageNumber* scoreNumber() const { return score_.get(); }
    ImageNumber* hitNumber() const { return hit_.get(); }
    ImageNumber* comboNumber() const { return combo_.get(); }

  protected:
    void onRemove() override;

  private:
    struct PopUp {
        double xLow, xHigh, yLow, yHigh;
        int kHigh;
        const char* title;
        double titleW, titleH, titleX, titleY;
    };
    void count(double n, const PopUp& rule, const std::shared_ptr<ImageNumber>& number,
               std::shared_ptr<platform::Group>& group);

    std::shared_ptr<platform::Group> viewGroup_;
    std::shared_ptr<ImageNumber> gold_, score_, hit_, combo_;
    std::shared_ptr<platform::Group> hitGroup_, comboGroup_;
};

}  // namespace battle
