#include "foundation/addedlocation.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace foundation {

namespace {

// Hashes the bit pattern (0 and -0 folded): std::hash<double> is slower and these maps are
// on the battle's per-tick path.
struct BitsHash {
    std::size_t operator()(double v) const noexcept {
        if (v == 0) v = 0;
        std::uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        b ^= b >> 33;
        b *= 0xff51afd7ed558ccdULL;
        b ^= b >> 33;
        return static_cast<std::size_t>(b);
    }
};

// Least whole n >= 0 with n * step + offset >= v. Starts from the quotient so that a far
// coordinate does not count for ever; the loops only settle rounding at the edge.
int leastCount(double v, double step, double offset) {
    if (std::isnan(v)) return 0;
    constexpr double kCap = 1e8;
    double q = std::ceil((v - offset) / step);
    if (!(q > 0)) return 0;
    if (q > kCap) return static_cast<int>(kCap);
    int n = static_cast<int>(q);
    while (n * step + offset < v) ++n;
    while (n > 0 && (n - 1) * step + offset >= v) --n;
    return n;
}

std::unordered_map<double, int, BitsHash>& columns() {
    static std::unordered_map<double, int, BitsHash> m;
    return m;
}
std::unordered_map<double, int, BitsHash>& rows() {
    static std::unordered_map<double, int, BitsHash> m;
    return m;
}

int remembered(std::unordered_map<double, int, BitsHash>& memo, double v, double step,
               double offset) {
    auto it = memo.find(v);
    if (it != memo.end()) return it->second;
    int n = leastCount(v, step, offset);
    if (!std::isnan(v)) memo.emplace(v, n);
    return n;
}

}  // namespace

UnitCell locationToUnit(double x, double y) {
    int n = remembered(columns(), x, X_UNIT, 0);
    int m = remembered(rows(), y, Y_UNIT, Y_UNIT / 2);
    return {n - 1, Y_MAX - m};
}

platform::Point unitToLocation(double ux, double uy, double w, double h) {
    return {X_UNIT * (ux + w / 2) + X_MARGIN,
            Y_UNIT * (Y_MAX - uy - h / 2) + std::fmod(Y_MARGIN, Y_UNIT)};
}

}  // namespace foundation
