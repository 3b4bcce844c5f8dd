/*
 * Implements the box and affine arithmetic that hit testing builds on. Boxes grow by union from an
 * empty start, and mapBox feeds four mapped corners through that union.
 */
#include "platform/geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {

void Bounds::add(const Bounds& o) {
    if (o.empty()) return;
    // An empty box holds 0 and -1, not infinities, so min and max against it would drag the origin
    // in: adding the point (5, 5) would give xMin 0.
    if (empty()) {
        *this = o;
        return;
    }
    xMin = std::min(xMin, o.xMin);
    yMin = std::min(yMin, o.yMin);
    xMax = std::max(xMax, o.xMax);
    yMax = std::max(yMax, o.yMax);
}

void Bounds::add(double px, double py) {
    add(Bounds{px, py, px, py});
}

Affine Affine::operator*(const Affine& o) const {
    return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
            b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
}

bool Affine::invertible() const {
    return std::abs(a * d - b * c) > 1e-12;
}

Affine Affine::inverse() const {
    double det = a * d - b * c;
    // Same limit as invertible(), which callers ask first when they must tell this identity from a
    // real inverse.
    if (std::abs(det) <= 1e-12) return {};
    double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
}

// A rotation can make any corner the extreme one: the unit square turned by 90 degrees spans x
// from -1 to 0.
Bounds Affine::mapBox(double x0, double y0, double x1, double y1) const {
    Bounds r;
    r.add(apply(x0, y0).x, apply(x0, y0).y);
    Point p = apply(x1, y0);
    r.add(p.x, p.y);
    p = apply(x1, y1);
    r.add(p.x, p.y);
    p = apply(x0, y1);
    r.add(p.x, p.y);
    return r;
}

Affine Affine::rotate(double degrees) {
    if (degrees == 0) return {};
    double rad = degrees * std::numbers::pi / 180.0;
    double cs = std::cos(rad), sn = std::sin(rad);
    return {cs, sn, -sn, cs, 0, 0};
}

}  // namespace platform
