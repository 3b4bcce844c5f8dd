#include "foundation/addedlocation.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace foundation {

namespace {

// Remembered counts by coordinate value: open addressing over the value's bits, since these
// look-ups sit on the battle's per-tick path and a node-based map costs several times more.
class CountMemo {
  public:
    const int* find(double v) const {
        if (slots_.empty()) return nullptr;
        const std::uint64_t key = bits(v);
        for (std::size_t i = hash(key) & mask_;; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (!s.used) return nullptr;
            if (s.key == key) return &s.count;
        }
    }
    void insert(double v, int count) {
        if ((used_ + 1) * 2 > slots_.size()) grow();
        place(bits(v), count);
    }

  private:
    struct Slot {
        std::uint64_t key = 0;
        int count = 0;
        bool used = false;
    };
    static std::uint64_t bits(double v) {
        if (v == 0) v = 0;  // -0 and 0 are one coordinate
        std::uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    }
    static std::size_t hash(std::uint64_t b) {
        b ^= b >> 33;
        b *= 0xff51afd7ed558ccdULL;
        b ^= b >> 33;
        return static_cast<std::size_t>(b);
    }
    void place(std::uint64_t key, int count) {
        for (std::size_t i = hash(key) & mask_;; i = (i + 1) & mask_) {
            Slot& s = slots_[i];
            if (s.used && s.key != key) continue;
            if (!s.used) ++used_;
            s = {key, count, true};
            return;
        }
    }
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
        mask_ = slots_.size() - 1;
        used_ = 0;
        for (const Slot& s : old)
            if (s.used) place(s.key, s.count);
    }
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::size_t used_ = 0;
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

CountMemo& columns() {
    static CountMemo m;
    return m;
}
CountMemo& rows() {
    static CountMemo m;
    return m;
}

int remembered(CountMemo& memo, double v, double step, double offset) {
    if (const int* n = memo.find(v)) return *n;
    int n = leastCount(v, step, offset);
    if (!std::isnan(v)) memo.insert(v, n);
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
