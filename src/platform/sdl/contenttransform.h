#pragma once
// Our letterbox: content points to output pixels by one uniform scale and a centring
// offset. SDL's logical size is not used because its viewport would clip the margins,
// where the game deliberately draws.
#include <algorithm>
#include <string>

namespace platform::sdl {

struct ContentTransform {
    static constexpr double kContentWidth = 480;
    static constexpr double kContentHeight = 320;

    double scale = 1;  // output pixels per content point
    double offsetX = 0;
    double offsetY = 0;

    static ContentTransform fit(int outputWidth, int outputHeight) {
        ContentTransform t;
        t.scale = std::min(outputWidth / kContentWidth, outputHeight / kContentHeight);
        t.offsetX = (outputWidth - kContentWidth * t.scale) / 2;
        t.offsetY = (outputHeight - kContentHeight * t.scale) / 2;
        return t;
    }

    // The metrics the engine publishes: content points per pixel and where the output's
    // top-left corner lies in content coordinates (never positive).
    double contentScale() const { return 1 / scale; }
    double screenOriginX() const { return -offsetX / scale; }
    double screenOriginY() const { return -offsetY / scale; }
    std::string imageSuffix() const { return scale >= 2 ? "@2x" : ""; }

    double toPixelX(double x) const { return offsetX + x * scale; }
    double toPixelY(double y) const { return offsetY + y * scale; }
    double toContentX(double px) const { return (px - offsetX) / scale; }
    double toContentY(double py) const { return (py - offsetY) / scale; }
};

}  // namespace platform::sdl
