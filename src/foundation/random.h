#pragma once
// The one process-wide random generator: seeded once at start-up (tests seed it), used by
// every draw of the game.
#include <cstdint>
#include <random>

namespace foundation {

void seedRandom(std::uint64_t seed);
std::mt19937_64& randomEngine();
// A whole number drawn uniformly from [a, b], both included; a when b < a.
std::int64_t randomInt(std::int64_t a, std::int64_t b);

}  // namespace foundation
