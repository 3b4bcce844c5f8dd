#pragma once
// Easing curves for transitions: each maps a time fraction 0..1 to a progress fraction,
// exactly 0 at 0 and exactly 1 at 1 (back and elastic overshoot in between).
#include <optional>
#include <string_view>

namespace platform {

enum class Easing {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InSine,
    OutSine,
    InOutSine,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InBack,
    OutBack,
    InOutBack,
    InElastic,
    OutElastic,
    InOutElastic,
    InBounce,
    OutBounce,
    InOutBounce,
};

// Eased fraction for time fraction t (clamped to 0..1).
double ease(Easing e, double t);
// "linear", "inQuad", "outExpo", "inOutBack", ... as the game's data names them.
const char* toString(Easing e);
// The curve named by toString's spelling (case-insensitive), or nothing.
std::optional<Easing> easingFromName(std::string_view name);

}  // namespace platform
