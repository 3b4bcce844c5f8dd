#pragma once
// The stage's landscape: a day image in front of its night twin and a cross-fade between them.
// Both images are made on the top of the screen; the composing scene moves them into the map
// group and the wave director brings `bgNow` to the front at each change.
#include <memory>
#include <string>

#include "platform/display.h"
#include "stage/value.h"

namespace stage {

class DayNightBackground : public Object {
  public:
    static constexpr double kFadeMs = 3000;

    // Draws the landscape 1 to 4 and makes "bgN_night.png" (alpha 0), then "bgN.png".
    static std::shared_ptr<DayNightBackground> create();

    // Starts the fade to the other time and answers it: "night" while the night image is
    // fully transparent, "day" otherwise. Nothing once removed.
    std::string onChange();

    int index() const;
    std::shared_ptr<platform::Image> bgDay() const;
    std::shared_ptr<platform::Image> bgNight() const;
    // The image shown, or the one fading in.
    std::shared_ptr<platform::Image> bgNow() const;

  protected:
    // Cancels a running fade (its end step never runs) and removes both images.
    void onRemove() override;

  private:
    DayNightBackground() = default;
    void fade(const char* toKey, const char* otherKey, const char* handleKey);
};

}  // namespace stage
