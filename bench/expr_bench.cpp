// ExprEval on three typical surfaces, each point evaluating the X, Y and Z
// trees: ns per tree evaluation, and the time of the program's densest drawing
// grid (100 iso-lines x 1000 samples x 2 directions = 200,000 points).
// The evaluator is the plain recursive walk; these figures are the reference
// for any later change to it. Then the example torus over the densest grid as
// Redraw samples it: the walk and the compiled program, beside muparser.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstring>

#include "densest_grid.h"
#include "expr/expr.h"

namespace {

struct Surface {
    const char* name;
    std::array<const char*, 3> texts;
};

constexpr std::array<Surface, 3> Surfaces = {{
    {"torus", {"(2+cos(v))*cos(u)", "(2+cos(v))*sin(u)", "sin(v)"}},
    {"sphere", {"cos(u)*cos(v)", "sin(u)*cos(v)", "sin(v)"}},
    {"moebius", {"(1+v/2*cos(u/2))*cos(u)", "(1+v/2*cos(u/2))*sin(u)", "v/2*sin(u/2)"}},
}};

// The three trees of a surface, parsed once, released at the end.
class SurfaceTrees {
public:
    explicit SurfaceTrees(const Surface& surface) {
        FpeSetTrap();
        for (size_t i = 0; i < 3; ++i) {
            ExprText text{};
            std::strncpy(text.data(), surface.texts[i], text.size() - 1);
            trees_[i] = ExprParse(text);
        }
    }
    ~SurfaceTrees() {
        for (ExprTree* tree : trees_) ExprFree(tree);
    }
    SurfaceTrees(const SurfaceTrees&) = delete;
    SurfaceTrees& operator=(const SurfaceTrees&) = delete;
    bool Valid() const { return trees_[0] && trees_[1] && trees_[2]; }

    // Evaluates the three trees at (u, v), as the sampler does for one point.
    void Point(double u, double v) const {
        ExprSetParam(u, ExprParamU);
        ExprSetParam(v, ExprParamV);
        for (const ExprTree* tree : trees_) benchmark::DoNotOptimize(ExprEval(tree));
    }

private:
    std::array<ExprTree*, 3> trees_{};
};

constexpr double UMin = 0.0, UMax = 2 * M_PI, VMin = -1.0, VMax = 1.0;

// Per evaluation of one tree, walking the parameter rectangle.
void BM_EvalPerTree(benchmark::State& state) {
    const Surface& surface = Surfaces[static_cast<size_t>(state.range(0))];
    SurfaceTrees trees(surface);
    if (!trees.Valid()) {
        state.SkipWithError("surface does not parse");
        return;
    }
    state.SetLabel(surface.name);
    int step = 0;
    for (auto _ : state) {
        const double t = (step++ % 1000) / 999.0;
        trees.Point(UMin + t * (UMax - UMin), VMin + t * (VMax - VMin));
    }
    state.SetItemsProcessed(state.iterations() * 3);  // items/s = tree evaluations per second
    state.counters["ns_per_eval"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 3, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The densest grid: 100 lines of constant u and 100 of constant v, 1000 samples each.
void BM_DensestGrid(benchmark::State& state) {
    const Surface& surface = Surfaces[static_cast<size_t>(state.range(0))];
    SurfaceTrees trees(surface);
    if (!trees.Valid()) {
        state.SkipWithError("surface does not parse");
        return;
    }
    state.SetLabel(surface.name);
    constexpr int Lines = 100, Samples = 1000;
    for (auto _ : state) {
        for (int line = 0; line < Lines; ++line) {
            const double fixed = static_cast<double>(line) / (Lines - 1);
            for (int sample = 0; sample < Samples; ++sample) {
                const double t = static_cast<double>(sample) / (Samples - 1);
                trees.Point(UMin + fixed * (UMax - UMin), VMin + t * (VMax - VMin));
                trees.Point(UMin + t * (UMax - UMin), VMin + fixed * (VMax - VMin));
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * Lines * Samples * 2);  // points
}

}  // namespace

BENCHMARK(BM_EvalPerTree)->DenseRange(0, 2);
BENCHMARK(BM_DensestGrid)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

namespace {

// The example torus's three trees, parsed once.
struct GridTrees {
    bench::GridSurface surface = bench::ReadTorus();
    std::array<ExprTree*, 3> trees{};

    GridTrees()
    {
        FpeSetTrap();
        for (size_t k = 0; k < 3; ++k) {
            ExprText text{};
            std::strncpy(text.data(), surface.texts[k].c_str(), text.size() - 1);
            trees[k] = ExprParse(text);
            if (trees[k] == nullptr)
                std::abort();
        }
    }
    ~GridTrees()
    {
        for (ExprTree* tree : trees)
            ExprFree(tree);
    }
};

// Evaluation alone goal, as a ratio to muparser over the same grid.
constexpr double EvaluationGoal = 0.7;

void BM_TorusGridWalk(benchmark::State& state)
{
    const GridTrees grid;
    double sum = 0.0;
    auto point = [&] {
        for (const ExprTree* tree : grid.trees)
            sum += ExprEval(tree);
    };
    const bench::LoopClock clock;
    for (auto _ : state) {
        bench::WalkDensestGrid(
            grid.surface,
            [&](double u, const std::vector<double>& along) {
                ExprSetParam(u, ExprParamU);
                for (const double v : along) {
                    ExprSetParam(v, ExprParamV);
                    point();
                }
            },
            [&](const std::vector<double>& along, double v) {
                ExprSetParam(v, ExprParamV);
                for (const double u : along) {
                    ExprSetParam(u, ExprParamU);
                    point();
                }
            });
        benchmark::DoNotOptimize(sum);
    }
    bench::ReportRatio(state, clock.SecondsPer(state.iterations()), EvaluationGoal);
}
BENCHMARK(BM_TorusGridWalk)->Unit(benchmark::kMillisecond);

void BM_TorusGridCompiled(benchmark::State& state)
{
    const GridTrees grid;
    ExprProgram program;
    if (!program.Compile(std::span<const ExprTree* const>(grid.trees.data(), 3))) {
        state.SkipWithError("torus does not compile");
        return;
    }
    ExprParams params{};
    double sum = 0.0;
    auto line = [&](int along, std::span<const double> values) {
        if (program.EvalLine(params, along, values).FaultAt != static_cast<int>(values.size()))
            std::abort();
        for (int k = 0; k < 3; ++k)
            sum += program.Values(k).back();
    };
    const bench::LoopClock clock;
    for (auto _ : state) {
        bench::WalkDensestGrid(
            grid.surface,
            [&](double u, const std::vector<double>& along) {
                params[ExprParamU] = u;
                line(ExprParamV, along);
            },
            [&](const std::vector<double>& along, double v) {
                params[ExprParamV] = v;
                line(ExprParamU, along);
            });
        benchmark::DoNotOptimize(sum);
    }
    bench::ReportRatio(state, clock.SecondsPer(state.iterations()), EvaluationGoal);
}
BENCHMARK(BM_TorusGridCompiled)->Unit(benchmark::kMillisecond);

}  // namespace
