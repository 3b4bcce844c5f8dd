#include "foundation/random.h"

#include "platform/runtime.h"

namespace foundation {

std::mt19937_64& randomEngine() {
    // The runtime's generator is the process-wide one; a bare helper test has none.
    if (auto* rt = platform::Runtime::currentOrNull()) return rt->random();
    static std::mt19937_64 engine(1);
    return engine;
}

void seedRandom(std::uint64_t seed) {
    randomEngine().seed(seed);
}

std::int64_t randomInt(std::int64_t a, std::int64_t b) {
    if (b <= a) return a;
    std::uniform_int_distribution<std::int64_t> pick(a, b);
    return pick(randomEngine());
}

}  // namespace foundation
