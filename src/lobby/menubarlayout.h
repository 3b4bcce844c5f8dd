#pragma once
// Where the lobby's menu bar stands: the column at the left edge and its six tab buttons,
// top to bottom. The menu bar draws itself from these numbers and the home tab pins the
// message badge to the message button's corner with them, so they live in one place.
#include "platform/geometry.h"

namespace lobby::menubar {

inline constexpr double kColumnWidth = 80;
inline constexpr double kTabTop = 10;
inline constexpr double kTabWidth = 80;
inline constexpr double kTabHeight = 40;

// Tab numbers as the buttons stand: 1 "home" ... 6 "option".
inline constexpr int kHomeTab = 1;
inline constexpr int kMessageTab = 4;

// A tab button's box in content points.
inline platform::Bounds tabBounds(int number) {
    const double top = kTabTop + (number - 1) * kTabHeight;
    return {0, top, kTabWidth, top + kTabHeight};
}

}  // namespace lobby::menubar
