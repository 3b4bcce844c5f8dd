#include "battle/services.h"

#include <cmath>
#include <random>
#include <utility>

namespace battle {
namespace {

ClockSource& clockSource() {
    static ClockSource source;
    return source;
}

RandomSource& randomSource() {
    static RandomSource source;
    return source;
}

std::mt19937_64& fallbackGenerator() {
    static std::mt19937_64 generator{0x5eed};
    return generator;
}

}  // namespace

std::int64_t now() {
    auto& source = clockSource();
    return source ? source() : 0;
}

std::int64_t randomInt(double low, double high) {
    auto a = static_cast<std::int64_t>(std::trunc(low));
    auto b = static_cast<std::int64_t>(std::trunc(high));
    if (a > b) std::swap(a, b);
    auto& source = randomSource();
    if (source) return source(a, b);
    return std::uniform_int_distribution<std::int64_t>{a, b}(fallbackGenerator());
}

void setClockSource(ClockSource source) {
    clockSource() = std::move(source);
}

void setRandomSource(RandomSource source) {
    randomSource() = std::move(source);
}

}  // namespace battle
