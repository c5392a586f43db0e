// A step of turning the view by dragging it (or of scaling it by the wheel)
// at the densest setting, 100 iso-lines of 1000 samples each way, of the
// example torus: one matrix product and the picture again from the stored
// samples, with the picture kept at K = 3 times the VGA screen as a
// 1920 x 1440 window keeps it, beside the same step with no K-times picture
// (a scripted run, or K = 1 in all but the copy). In-process, no window.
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

// The surface once sampled at the densest setting, on a VGA screen whose
// stop checks never find a key.
struct DenseTorus {
    SurfaceState surface;
    const bench::GridSurface file = bench::ReadTorus();
    const SamplingSettings settings{file.uMin,        file.uMax, file.vMin, file.vMax, bench::GridSamples,
                                    bench::GridLines};

    DenseTorus()
    {
        for (size_t k = 0; k < 3; ++k) {
            std::snprintf(surface.Texts[k].data(), surface.Texts[k].size(), "%s", file.texts[k].c_str());
            ExprText scratch = surface.Texts[k];
            surface.Trees[k] = ExprParse(scratch);
            if (surface.Trees[k] == nullptr)
                std::abort();
        }
        for (int q = 0; q < bench::GridLines; ++q) {
            IsoLineAllocate(surface.ULines[q], bench::GridSamples);
            IsoLineAllocate(surface.VLines[q], bench::GridSamples);
        }
        MatDefaultView(surface.ViewMat);
        surface.Loaded = true;
        ViewRedraw(surface, settings);
    }
};

DenseTorus& TheTorus()
{
    static DenseTorus* torus = [] {
        bench::StartQuietGraphics("/tmp/varilume-drag-bench.script", 20000);
        return new DenseTorus;
    }();
    return *torus;
}

// One wheel step in, one out: each a step as a drag makes it, the matrix
// times a small one and the stored picture drawn again.
void BM_DragStep(benchmark::State& state)
{
    DenseTorus& torus = TheTorus();
    GraphicsSetHiResScale(static_cast<int>(state.range(0)));
    int direction = 1;
    for (auto _ : state) {
        ViewWheelScale(torus.surface, torus.settings, direction);
        direction = -direction;
    }
    GraphicsSetHiResScale(0);
    state.counters["K"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_DragStep)->Arg(0)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace
