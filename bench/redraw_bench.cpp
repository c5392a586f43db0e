// Redraw at the densest setting (100 iso-lines of 1000 samples in each
// direction) of the example torus on the emulated VGA screen: the full
// sampling and drawing of Redraw, and the drawing from the stored samples
// that Transform Func does after every pick. In-process, without a window;
// first on the machine as it is, then with every core kept busy by the
// benchmark's own load (the names ending in Busy), with muparser's walk over
// the same grid timed between their iterations; the load average at the
// start stands in the context lines.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/config.h"
#include "densest_grid.h"
#include "expr/expr.h"
#include "platform/platform.h"
#include "ui/ui.h"
#include "view/view.h"

namespace {

struct Torus {
    SurfaceState surface;
    ExprTrees& trees = surface.Trees;
    ExprTexts& texts = surface.Texts;
    Matrix4& view = surface.ViewMat;
    IsoLineTable& u = surface.ULines;
    IsoLineTable& v = surface.VLines;
    static constexpr int Lines = bench::GridLines;
    static constexpr int Samples = bench::GridSamples;
    const bench::GridSurface file = bench::ReadTorus();
    const SamplingSettings settings{file.uMin, file.uMax, file.vMin, file.vMax, Samples, Lines};

    Torus()
    {
        for (size_t k = 0; k < 3; ++k) {
            std::snprintf(texts[k].data(), texts[k].size(), "%s", file.texts[k].c_str());
            ExprText scratch = texts[k];
            trees[k] = ExprParse(scratch);
            if (trees[k] == nullptr)
                std::abort();
        }
        for (int q = 0; q < Lines; ++q) {
            IsoLineAllocate(u[q], Samples);
            IsoLineAllocate(v[q], Samples);
        }
        MatDefaultView(view);
    }

    void Redraw()
    {
        ViewRedraw(surface, settings);
    }
};

Torus& TheTorus()
{
    static Torus* torus = [] {
        // Far more checks than any run of the benchmark makes (200 a drawing).
        bench::StartQuietGraphics("/tmp/varilume-redraw-bench.script", 2000);
        return new Torus;
    }();
    return *torus;
}

// Goals as ratios to muparser's evaluation of the same grid in this run,
// under the same load.
constexpr double FullRedrawGoal = 0.28;
constexpr double StoredRedrawGoal = 0.15;

void BM_FullRedraw(benchmark::State& state)
{
    Torus& torus = TheTorus();
    const bench::LoopClock clock;
    for (auto _ : state)
        torus.Redraw();
    bench::ReportRatio(state, clock.SecondsPer(state.iterations()), FullRedrawGoal);
    state.counters["evaluations"] = benchmark::Counter(
        3.0 * 2 * Torus::Lines * Torus::Samples, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMillisecond);

// What Transform Func does after a pick: clear, axes, the stored lines.
void DrawStoredTurned(Torus& torus)
{
    Matrix4 turn{};
    MatRotZ(0.01, turn);
    MatMultiply(torus.view, torus.view, turn);
    GrClearViewWindow();
    ViewDrawAxes(torus.view);
    ViewDrawStored(torus.surface, 5, torus.settings);
}

void BM_StoredRedraw(benchmark::State& state)
{
    Torus& torus = TheTorus();
    torus.Redraw();
    const bench::LoopClock clock;
    for (auto _ : state)
        DrawStoredTurned(torus);
    bench::ReportRatio(state, clock.SecondsPer(state.iterations()), StoredRedrawGoal);
}
BENCHMARK(BM_StoredRedraw)->Unit(benchmark::kMillisecond);

void BM_FullRedrawBusy(benchmark::State& state)
{
    Torus& torus = TheTorus();
    bench::TimeBusyBesideMuparser(state, FullRedrawGoal, [&] { torus.Redraw(); });
}
BENCHMARK(BM_FullRedrawBusy)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StoredRedrawBusy(benchmark::State& state)
{
    Torus& torus = TheTorus();
    torus.Redraw();
    bench::TimeBusyBesideMuparser(state, StoredRedrawGoal, [&] { DrawStoredTurned(torus); });
}
BENCHMARK(BM_StoredRedrawBusy)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
