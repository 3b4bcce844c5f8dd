/*
 * Draws whole numbers from one shared engine, the runtime's when there is one, and lets tests
 * queue results that are used up first.
 */
#include "foundation/random.h"

#include <algorithm>
#include <deque>

#include "platform/runtime.h"

namespace foundation {

namespace {
std::deque<std::int64_t>& scripted() {
    static std::deque<std::int64_t> q;
    return q;
}
}  // namespace

void scriptRandom(std::initializer_list<std::int64_t> next) {
    scripted().insert(scripted().end(), next.begin(), next.end());
}

std::size_t scriptedRandomLeft() {
    return scripted().size();
}

std::mt19937_64& randomEngine() {
    // The runtime's generator is the process-wide one; a bare helper test has none.
    if (auto* rt = platform::Runtime::currentOrNull()) return rt->random();
    // The fixed seed makes runs without a runtime repeat the same draws.
    static std::mt19937_64 engine(1);
    return engine;
}

void seedRandom(std::uint64_t seed) {
    scripted().clear();
    randomEngine().seed(seed);
}

std::int64_t randomInt(std::int64_t a, std::int64_t b) {
    if (!scripted().empty()) {
        // A scripted value is used up even when the range holds a single number; a scripted 10 for
        // [1, 6] gives 6.
        const std::int64_t next = scripted().front();
        scripted().pop_front();
        return b <= a ? a : std::clamp(next, a, b);
    }
    if (b <= a) return a;
    std::uniform_int_distribution<std::int64_t> pick(a, b);
    return pick(randomEngine());
}

}  // namespace foundation
