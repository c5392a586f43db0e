// The graphics library's costs that a drawing is made of: lines (thin and
// thick, short and long, inside the screen and from far outside it) and a
// full-screen clear, on the VGA screen in memory. Run without a window: the
// figures are the library's own, not the window's refresh.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "platform/platform.h"

namespace {

// A scripted run needs no display; the script is never read by these loops.
const bool scripted = [] {
    setenv("VARILUME_SCRIPT", "/dev/null", 1);
    unsetenv("VARILUME_TRACE");
    return true;
}();

void StartVga()
{
    int driver = DriverVga, mode = 2;
    initgraph(driver, mode, "");
    setviewport(0, 0, getmaxx(), getmaxy(), 1);
    setcolor(15);
}

// Lines of the given length in a fan of directions, so that every octant and
// both major axes are measured.
void Lines(benchmark::State& state, int thickness, int length)
{
    StartVga();
    setlinestyle(0, 0, thickness);
    int i = 0;
    for (auto _ : state) {
        const int x = 320 + (i * 7) % 17 - 8;
        const int y = 240 + (i * 5) % 13 - 6;
        const int dx = (i % 8 < 4 ? 1 : -1) * (length * (i % 4)) / 3;
        const int dy = (i % 2 == 0 ? 1 : -1) * (length * (3 - i % 4)) / 3;
        line(x, y, x + dx, y + dy);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
    closegraph();
}

void BM_ThinShortLine(benchmark::State& state) { Lines(state, 1, 10); }
void BM_ThinLongLine(benchmark::State& state) { Lines(state, 1, 230); }
void BM_ThickShortLine(benchmark::State& state) { Lines(state, 3, 10); }
void BM_ThickLongLine(benchmark::State& state) { Lines(state, 3, 230); }

// A line whose ends lie far off the screen, as a zoomed view gives: only its
// visible part may cost anything.
void BM_ThinLineFromFarOutside(benchmark::State& state)
{
    StartVga();
    int i = 0;
    for (auto _ : state) {
        line(-30000, -20000 + i % 7, 30000, 20000 - i % 5);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
    closegraph();
}

void BM_ClearDevice(benchmark::State& state)
{
    StartVga();
    for (auto _ : state) {
        cleardevice();
        benchmark::DoNotOptimize(getpixel(0, 0));
    }
    state.SetItemsProcessed(state.iterations());
    closegraph();
}

BENCHMARK(BM_ThinShortLine);
BENCHMARK(BM_ThinLongLine);
BENCHMARK(BM_ThickShortLine);
BENCHMARK(BM_ThickLongLine);
BENCHMARK(BM_ThinLineFromFarOutside);
BENCHMARK(BM_ClearDevice);

}  // namespace
