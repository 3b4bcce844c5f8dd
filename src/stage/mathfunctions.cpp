/*
 * Draws a random number on a decimal grid taken from the minimum: both bounds are scaled to whole
 * numbers, an integer is drawn between them and scaled back. module offers the table form to
 * templates as "random".
 */
#include "stage/mathfunctions.h"

#include <cmath>

#include "foundation/random.h"

namespace stage::mathfunctions {

namespace {
constexpr double kMaxWhole = 9007199254740992.0;  // 2^53
constexpr int kMaxPlaces = 6;

bool whole(double x) {
    // The tolerance grows with x, so 0.07 * 100, which comes out just above 7, still counts as
    // whole.
    return std::fabs(x - std::round(x)) <= 1e-9 * std::max(1.0, std::fabs(x));
}

int decimalPlaces(double x) {
    double scale = 1;
    for (int d = 0; d < kMaxPlaces; ++d, scale *= 10)
        if (whole(x * scale)) return d;
    return kMaxPlaces;
}

// Rounds a scaled bound towards the inside of the range (a value within rounding noise of a
// whole number counts as that number).
double inward(double x, bool lower) {
    if (whole(x)) return std::round(x);
    return lower ? std::ceil(x) : std::floor(x);
}
}  // namespace

Value random(const Value& min, const Value& max) {
    auto lo = min.toNumber();
    auto hi = max.toNumber();
    if (!lo || !hi) return {};
    const double minimum = *lo;
    const int d = decimalPlaces(minimum);
    const double scale = std::pow(10.0, d);
    double a = std::min(*lo, *hi) * scale;
    double b = std::max(*lo, *hi) * scale;
    a = inward(a, true);
    b = inward(b, false);
    // The 2^53 limit also keeps the integer casts defined. The range can be empty: 1.2345678 to
    // 1.2345679 at six places gives 1234568 above 1234567, so the minimum comes back.
    if (!(a <= b) || std::fabs(a) > kMaxWhole || std::fabs(b) > kMaxWhole) return minimum;
    const auto drawn =
        foundation::randomInt(static_cast<std::int64_t>(a), static_cast<std::int64_t>(b));
    return static_cast<double>(drawn) / scale;
}

Value random(const Value& params) {
    return random(params["min"], params["max"]);
}

TablePtr module() {
    auto m = Table::make();
    m->set(Key("random"),
           Value(Function::make([](const Value& p) { return random(p); }, "math.random")));
    return m;
}

}  // namespace stage::mathfunctions
