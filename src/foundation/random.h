#pragma once
// The one process-wide random generator: seeded once at start-up (tests seed it), used by
// every draw of the game.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <random>

namespace foundation {

void seedRandom(std::uint64_t seed);
std::mt19937_64& randomEngine();
// A whole number drawn uniformly from [a, b], both included; a when b < a.
std::int64_t randomInt(std::int64_t a, std::int64_t b);

// Tests only: the next results of randomInt, taken in order before the generator is asked
// again (each held to the range of its draw). Seeding clears them.
void scriptRandom(std::initializer_list<std::int64_t> next);
// How many scripted results are still waiting.
std::size_t scriptedRandomLeft();

}  // namespace foundation
