#pragma once
// The two process-wide services every battle module reads: the monotonic game clock and the
// one random generator. Kept behind one seam so that the battle never reads the system clock
// and every draw comes from the same seeded sequence, in call order.
#include <cstdint>
#include <functional>

namespace battle {

// Game clock in whole milliseconds.
std::int64_t now();

// Uniform whole number in [low, high], both included. Bounds are truncated toward zero
// first; reversed bounds are swapped so a caller's arithmetic slip never aborts a battle.
std::int64_t randomInt(double low, double high);

// Wiring for start-up and tests.
using ClockSource = std::function<std::int64_t()>;
using RandomSource = std::function<std::int64_t(std::int64_t low, std::int64_t high)>;
void setClockSource(ClockSource source);
void setRandomSource(RandomSource source);

}  // namespace battle
