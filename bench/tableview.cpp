// A list of 1,000 rows of 40 points, each with three texts and a picture, flung from top to
// bottom and back on the null backend: the mean and worst frame time and the most rows
// rendered at once (frames that render new rows included).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "platform/runtime.h"
#include "platform/tableview.h"
#include "platform/testing/harness.h"

using namespace platform;
using platform::testing::Harness;

namespace {

void TableViewFling(benchmark::State& state) {
    Harness h;
    h.addImage("resource/image/bench_picture.png", BaseDir::Resource, 26, 26);
    TableViewParams p;
    p.width = 180;
    p.height = 168;
    p.background = Color{34, 28, 24, 255};
    p.onRowRender = [](const RowRenderEvent& e) {
        TextOptions o;
        o.parent = e.row.get();
        o.font = "bold";
        o.text = std::to_string(e.index);
        newText(o);
        o.text = "Player " + std::to_string(e.index);
        o.x = 58;
        newText(o);
        o.text = "1,234,567";
        o.y = 18;
        newText(o);
        auto pic = newImage("resource/image/bench_picture.png", BaseDir::Resource, 26, 26, e.row.get());
        if (pic) pic->x = 40;
    };
    auto view = TableView::create(p);
    for (int i = 0; i < 1000; ++i) view->insertRow({40, {34, 28, 24, 255}, {34, 28, 24, 255}});
    double worst = 0, total = 0;
    long frames = 0;
    int mostRendered = 0;
    for (auto _ : state) {
        // One fling up to the end, then one back.
        for (int leg = 0; leg < 2; ++leg) {
            const double from = leg == 0 ? 150 : 20, to = leg == 0 ? 20 : 150;
            h.drag(90, from, 90, to, 60);
            for (int f = 0; f < 2400; ++f) {
                const auto t0 = std::chrono::steady_clock::now();
                h.step();
                const double ms =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                worst = std::max(worst, ms);
                total += ms;
                ++frames;
                mostRendered = std::max(mostRendered, view->renderedCount());
                const bool atEnd = leg == 0 ? view->scrollY() <= view->viewHeight() - view->contentHeight()
                                            : view->scrollY() >= 0;
                if (f > 10 && view->velocity() == 0) {
                    if (atEnd) break;
                    // Friction stopped it first: fling again from here.
                    h.drag(90, from, 90, to, 60);
                }
            }
        }
    }
    state.counters["mean_frame_ms"] = frames ? total / frames : 0;
    state.counters["worst_frame_ms"] = worst;
    state.counters["most_rows_rendered"] = mostRendered;
    state.counters["rows_in_three_views"] = 3 * p.height / 40;
}
BENCHMARK(TableViewFling)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
