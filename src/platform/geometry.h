#pragma once
// Small value types shared by the display tree, input and the renderer seam.
#include <cstdint>

namespace platform {

struct Point {
    double x = 0;
    double y = 0;
};

// Axis-aligned box in content points; empty when xMax < xMin.
struct Bounds {
    double xMin = 0;
    double yMin = 0;
    double xMax = -1;
    double yMax = -1;

    bool empty() const { return xMax < xMin || yMax < yMin; }
    double width() const { return empty() ? 0 : xMax - xMin; }
    double height() const { return empty() ? 0 : yMax - yMin; }
    bool contains(double px, double py) const {
        return !empty() && px >= xMin && px <= xMax && py >= yMin && py <= yMax;
    }
    // Grows this box to cover another (an empty box covers nothing).
    void add(const Bounds& o);
    void add(double px, double py);
};

// 0-255 components; alpha 255 is opaque.
struct Color {
    std::uint8_t r = 255;
    std::uint8_t g = 255;
    std::uint8_t b = 255;
    std::uint8_t a = 255;
    friend bool operator==(const Color&, const Color&) = default;
};

// 2D affine map: (x, y) -> (a*x + c*y + tx, b*x + d*y + ty).
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    Point apply(double x, double y) const { return {a * x + c * y + tx, b * x + d * y + ty}; }
    // this ∘ o: apply o first, then this.
    Affine operator*(const Affine& o) const;
    // Inverse map; the identity when the map is degenerate (a zero scale).
    Affine inverse() const;
    bool invertible() const;
    // Bounds of the rectangle [x0,x1]×[y0,y1] after mapping.
    Bounds mapBox(double x0, double y0, double x1, double y1) const;

    static Affine translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static Affine scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static Affine rotate(double degrees);
};

}  // namespace platform
