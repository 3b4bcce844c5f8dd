#pragma once
// Display helpers of every screen.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/display.h"
#include "platform/transition.h"

namespace foundation {

// An image of `path` (under the resource folder) drawn w×h with its top-left corner at
// (x, y), inside `group` or on top of the stage; nothing when it cannot be made.
std::shared_ptr<platform::Image> imageResize(const std::string& path, double x, double y, double w,
                                             double h, platform::Group* group = nullptr);

// --- per-language and "@2x" paths ---

// The image path of the current language: "resource/image/btn_ok" gives
// "resource/image/btn_ok.png" in English and "resource/image/btn_ok_ko.png" in Korean.
std::string convertLanguage(const std::string& path);
// "@2x" when the content scale is 2 (a window of 960×640 and up), else "".
std::string imageSuffix();
// The name with the suffix inserted before every "." ("a.b.png" gives "a@2x.b@2x.png").
std::string nameSuffix(const std::string& name);
std::string suffixFileName(const std::string& name);
// "resource/weapon/sword_01.png" gives "weapon_sword_01.png"; then, when asked, that name
// with the suffix, and the whole path with the suffix in its last piece.
std::vector<std::string> urlToFileName(const std::string& url, bool withSuffix = false,
                                       bool withPath = false);
// The data file `name` + suffix + ".json" under the resource folder when it exists, else
// `name` + ".json"; nothing when neither is there or the text does not parse.
std::optional<nlohmann::json> requireSuffix(const std::string& name);
// 2 with the "@2x" twins, else 1.
double scaleValue();
std::optional<double> scaleCalc(std::optional<double> n);
// base / scaleValue(); sets obj's scales and its scale origin to it, undoing the double
// resolution of twins drawn at their natural size.
double scaleSuffix(platform::DisplayObject* obj = nullptr, double base = 1);

// --- widgets ---

// The download progress bar: a back image and a front image revealed by its mask's offset,
// from 14 at first to 180 at the total.
class ProgressBar {
  public:
    explicit ProgressBar(double total);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Slides the mask to 180 × n ÷ total over 10 ms.
    void value(double n);
    void remove();

    const std::shared_ptr<platform::Group>& display() const { return display_; }
    const std::shared_ptr<platform::Image>& front() const { return front_; }
    const platform::TransitionHandle& transition() const { return transition_; }

  private:
    double total_;
    std::shared_ptr<platform::Group> display_;
    std::shared_ptr<platform::Image> back_, front_;
    platform::TransitionHandle transition_;
};

// The busy spinner, turning half a turn every 720 ms until removed; the object it stands
// in for is hidden meanwhile.
class SpinnerIndicator : public std::enable_shared_from_this<SpinnerIndicator> {
  public:
    SpinnerIndicator(const SpinnerIndicator&) = delete;
    SpinnerIndicator& operator=(const SpinnerIndicator&) = delete;
    ~SpinnerIndicator();

    // Starts the next half turn.
    void action();
    // Removes the spinner and shows the target again.
    void remove();

    const std::shared_ptr<platform::Image>& display() const { return display_; }
    const std::shared_ptr<platform::DisplayObject>& target() const { return target_; }

  private:
    friend std::shared_ptr<SpinnerIndicator> addIndicator(
        std::shared_ptr<platform::DisplayObject> target);
    SpinnerIndicator() = default;
    std::shared_ptr<platform::Image> display_;
    std::shared_ptr<platform::DisplayObject> target_;
    platform::TransitionHandle transition_;
};

std::unique_ptr<ProgressBar> addProgress(double total);
// Centred on the target's bounds on screen, or on the content's top-right 60×60 corner.
std::shared_ptr<SpinnerIndicator> addIndicator(
    std::shared_ptr<platform::DisplayObject> target = nullptr);

// --- module load ---

// Black bars over the screen outside the content, raised above everything every frame.
// The metrics are read once; a second call in the same runtime changes nothing.
void loadAddedDisplay();
// The bars of the current runtime (null before the load).
std::shared_ptr<platform::Group> letterboxBars();

}  // namespace foundation
