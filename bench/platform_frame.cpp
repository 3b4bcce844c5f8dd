// Cost of one 60 Hz frame of the engine under the loads a battle reaches, and the heap
// allocations per frame once everything is built (the per-frame path must make none).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/runtime.h"
#include "platform/sprite.h"
#include "platform/testing/harness.h"

namespace {
// Builds three heavy scenes on a test harness and times single harness steps over them: timers
// with transitions, touch dispatch, and a large node tree with playing sprites. The replaced
// global operator new bumps this process-wide counter, which the benchmarks read before and after
// their timed loop and divide by the number of frames. Set-up and ten untimed steps must come
// before the first reading, or the allocations of building the scene would count against the
// frames.
std::atomic<long> gAllocs{0};
}

// Counting allocator: plain malloc/free underneath, so the pairing is sound.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    // Relaxed order is enough: the counter is only a tally and guards no other data.
    gAllocs.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would be taken here for exhausted memory, so a request for
    // zero bytes asks for one.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
// The sized form is replaced too, since the language may pick either one for memory that came from
// malloc above.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

using namespace platform;
using platform::testing::Harness;

namespace {

// Runs frames, counting the allocations of the timed ones.
template <class Setup>
void frames(benchmark::State& state, Harness& h) {
    for (int i = 0; i < 10; ++i) h.step();  // warm up: buffers reach their size
    const long before = gAllocs.load();
    long frames = 0;
    for (auto _ : state) {
        h.step();
        ++frames;
    }
    // A plain average, not a rate: 500 allocations over 1000 frames read as 0.5.
    state.counters["allocs/frame"] = benchmark::Counter(
        static_cast<double>(gAllocs.load() - before) / static_cast<double>(frames));
}

struct NoSetup {};

void BM_Frame_1000Timers_1000Transitions(benchmark::State& state) {
    Harness h;
    long fired = 0;
    // Every timer fires every frame: the worst case for the timer phase.
    for (int i = 0; i < 1000; ++i)
        performWithDelay(
            kFrameMs, [&](const TimerEvent&) { ++fired; }, 0);
    // The duration of 1e12 is far beyond any run, so no transition finishes and the load stays at
    // 1000 for every timed frame.
    for (int i = 0; i < 1000; ++i) {
        auto r = newRect(i % 480, i % 320, 4, 4);
        transitionTo(
            r,
            {.x = 1e6, .alpha = 0.5, .rotation = 1e6, .time = 1e12, .easing = Easing::InOutQuad});
    }
    frames<NoSetup>(state, h);
    benchmark::DoNotOptimize(fired);
}
BENCHMARK(BM_Frame_1000Timers_1000Transitions)->Unit(benchmark::kMicrosecond);

void BM_Frame_TouchThrough200Listeners(benchmark::State& state) {
    Harness h;
    long heard = 0;
    for (int i = 0; i < 200; ++i) {
        auto r = newRect(240, 160, 100 + i, 100 + i);
        // Returning false leaves the touch unhandled, so it goes on to the next listener instead
        // of stopping at the first.
        r->addTouchListener([&](const TouchEvent&) { return ++heard, false; });
    }
    for (int i = 0; i < 10; ++i) h.step();
    // The touch begins before the count is read, so the timed loop holds only moves of a touch
    // already under way.
    h.touch(TouchPhase::Began, 240, 160);
    h.step();
    const long before = gAllocs.load();
    long frames = 0;
    for (auto _ : state) {
        // The x runs from 240 to 247 and back to 240, so each event really moves, yet by far less
        // than the narrowest rectangle's width of 100.
        h.touch(TouchPhase::Moved, 240 + (frames & 7), 160);
        h.step();
        ++frames;
    }
    state.counters["allocs/frame"] = benchmark::Counter(
        static_cast<double>(gAllocs.load() - before) / static_cast<double>(frames));
    benchmark::DoNotOptimize(heard);
}
BENCHMARK(BM_Frame_TouchThrough200Listeners)->Unit(benchmark::kMicrosecond);

void BM_Frame_2000Nodes_500Sprites(benchmark::State& state) {
    Harness h;
    h.addImage("bench/sheet.png", BaseDir::Resource, 512, 512);
    h.addImage("bench/pic.png", BaseDir::Resource, 64, 64);
    SheetOptions o;
    // Two rows of eight cells, 32 apart: i = 9 gives x = 32, y = 32. Sequences number these frames
    // from 1, so idle plays the first row and walk the second.
    for (int i = 0; i < 16; ++i)
        o.frames.push_back({.x = 32.0 * (i % 8),
                            .y = 32.0 * (i / 8),
                            .width = 30,
                            .height = 28,
                            .trimmed = true,
                            .sourceX = 1,
                            .sourceY = 2,
                            .sourceWidth = 32,
                            .sourceHeight = 32});
    auto sheet = newImageSheet("bench/sheet.png", BaseDir::Resource, o);
    std::vector<SpriteSequence> seqs = {
        {.name = "idle", .frames = {1, 2, 3, 4, 5, 6, 7, 8}, .time = 800},
        {.name = "walk", .frames = {9, 10, 11, 12, 13, 14, 15, 16}, .time = 600}};
    long events = 0;
    int nodes = 0;
    // 100 actor groups of 20 nodes: 5 sprites, 10 shapes, 4 images, 1 group.
    for (int a = 0; a < 100; ++a) {
        auto g = newGroup();
        g->x = (a * 37) % 480;
        g->y = (a * 53) % 320;
        ++nodes;
        for (int s = 0; s < 5; ++s) {
            auto sp = newSprite(sheet, seqs, g.get());
            sp->x = s * 8;
            sp->setSequence(s % 2 ? "walk" : "idle");
            // Speeds run from 0.5 to 1.5 within a group, so its sprites don't all change frame
            // together.
            sp->timeScale = 0.5 + 0.25 * s;
            sp->addSpriteListener([&](const SpriteEvent&) { ++events; });
            sp->play();
            ++nodes;
        }
        for (int k = 0; k < 10; ++k, ++nodes)
            newRect(k * 3, k * 2, 6, 6, g.get())->rotation = k * 9;
        for (int k = 0; k < 4; ++k, ++nodes)
            newImage("bench/pic.png", BaseDir::Resource, 20, 20, g.get())->alpha = 0.8;
    }
    state.counters["nodes"] = nodes;
    frames<NoSetup>(state, h);
    benchmark::DoNotOptimize(events);
}
BENCHMARK(BM_Frame_2000Nodes_500Sprites)->Unit(benchmark::kMicrosecond);

}  // namespace
