// What the evaluation and redraw benchmarks share: the example torus, the
// densest grid Redraw samples (100 iso-lines of 1000 samples in each
// direction), muparser's time for the same three expressions over the same
// grid in the same run, and the ratio of a benchmark's time to it; a load
// that keeps every core busy, with muparser timed beside a benchmark under it.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "config/config.h"
#include "expr/expr.h"
#include "platform/platform.h"
#include "ui/ui.h"

#ifdef VARILUME_HAVE_MUPARSER
#include <muParser.h>
#endif

namespace bench {

constexpr int GridLines = 100;
constexpr int GridSamples = 1000;

// The three expressions and the bounds of examples/torus.fun.
struct GridSurface {
    std::array<std::string, 3> texts;
    double uMin = 0, uMax = 0, vMin = 0, vMax = 0;
};

inline GridSurface ReadTorus()
{
    std::ifstream in(VARILUME_SOURCE_DIR "/examples/torus.fun");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    if (lines.size() < 7)
        std::abort();
    GridSurface surface;
    for (size_t k = 0; k < 3; ++k)
        surface.texts[k] = lines[k];
    surface.uMin = std::stod(lines[3]);
    surface.uMax = std::stod(lines[4]);
    surface.vMin = std::stod(lines[5]);
    surface.vMax = std::stod(lines[6]);
    return surface;
}

// The parameter values of one line as Redraw walks it: from the start,
// advanced by adding the step.
inline std::vector<double> LineValues(double from, double to, int count)
{
    std::vector<double> values(static_cast<size_t>(count));
    const double step = (to - from) / (count - 1);
    double value = from;
    for (double& entry : values) {
        entry = value;
        value = value + step;
    }
    return values;
}

// Calls line(u, vs) for the lines of constant u, then line(us, v) for those
// of constant v, as Redraw samples them.
template <class ULine, class VLine>
void WalkDensestGrid(const GridSurface& s, ULine uLine, VLine vLine)
{
    const std::vector<double> us = LineValues(s.uMin, s.uMax, GridLines);
    const std::vector<double> vs = LineValues(s.vMin, s.vMax, GridLines);
    const std::vector<double> along_v = LineValues(s.vMin, s.vMax, GridSamples);
    const std::vector<double> along_u = LineValues(s.uMin, s.uMax, GridSamples);
    for (const double u : us)
        uLine(u, along_v);
    for (const double v : vs)
        vLine(along_u, v);
}

// Graphics on the emulated VGA screen without a window. The input is a
// script of idleLines no-key answers, so the checks for a stop between lines
// never find a key and a run is never cut short; the standard output, which
// graphics mode sends to the null device, is given back for the report.
inline void StartQuietGraphics(const std::string& scriptPath, int idleLines)
{
    std::ofstream script(scriptPath, std::ios::trunc);
    for (int i = 0; i < idleLines; ++i)
        script << "idle 5000\n";
    script.close();
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("VARILUME_TRACE");
    ::setenv("VARILUME_SCRIPT", scriptPath.c_str(), 1);
    MouseSetInUse(false);
    FpeSetTrap();
    const int console = ::dup(1);
    GrInit(DriverVga);
    if (console >= 0) {
        ::dup2(console, 1);
        ::close(console);
    }
}

// Seconds per iteration of a benchmark loop, taken around it.
class LoopClock {
public:
    LoopClock() : start_(std::chrono::steady_clock::now()) {}
    double SecondsPer(benchmark::IterationCount iterations) const
    {
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start_;
        return iterations > 0 ? spent.count() / static_cast<double>(iterations) : 0.0;
    }

private:
    std::chrono::steady_clock::time_point start_;
};

// While it lives, one spinning thread per core: the figures taken meanwhile
// are those of a machine busy with other work.
class BusyLoad {
public:
    BusyLoad()
    {
        const unsigned cores = std::max(std::thread::hardware_concurrency(), 1u);
        for (unsigned k = 0; k < cores; ++k)
            threads_.emplace_back([this] {
                double x = 1.0;
                while (!stop_.load(std::memory_order_relaxed)) {
                    for (int i = 0; i < 1000; ++i)
                        x = x * 1.0000001 + 1e-9;
                    benchmark::DoNotOptimize(x);
                }
            });
        // Every spinner on its core before the first figure.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~BusyLoad()
    {
        stop_.store(true);
        for (std::thread& thread : threads_)
            thread.join();
    }
    BusyLoad(const BusyLoad&) = delete;
    BusyLoad& operator=(const BusyLoad&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// muparser's seconds for the densest grid in this run (0 until measured).
inline double& MuparserGridSeconds()
{
    static double seconds = 0.0;
    return seconds;
}

// Reports a benchmark's time as a ratio to muparser's, beside the goal.
inline void ReportRatio(benchmark::State& state, double seconds, double goal)
{
    if (MuparserGridSeconds() <= 0.0)
        return;
    state.counters["vs_muparser"] = seconds / MuparserGridSeconds();
    state.counters["goal"] = goal;
}

#ifdef VARILUME_HAVE_MUPARSER
// muparser over the densest grid: three parsers, u and v bound as variables,
// one evaluation of each per point.
class MuparserGrid {
public:
    MuparserGrid() : surface_(ReadTorus())
    {
        for (size_t k = 0; k < 3; ++k) {
            parsers_[k].DefineVar("u", &u_);
            parsers_[k].DefineVar("v", &v_);
            parsers_[k].SetExpr(surface_.texts[k]);
        }
    }
    MuparserGrid(const MuparserGrid&) = delete;  // the parsers hold the addresses of u and v
    MuparserGrid& operator=(const MuparserGrid&) = delete;

    // One walk over the grid; its seconds.
    double Walk()
    {
        const auto start = std::chrono::steady_clock::now();
        auto point = [&] {
            for (mu::Parser& parser : parsers_)
                sum_ += parser.Eval();
        };
        WalkDensestGrid(
            surface_,
            [&](double fixed, const std::vector<double>& along) {
                u_ = fixed;
                for (const double value : along) {
                    v_ = value;
                    point();
                }
            },
            [&](const std::vector<double>& along, double fixed) {
                v_ = fixed;
                for (const double value : along) {
                    u_ = value;
                    point();
                }
            });
        benchmark::DoNotOptimize(sum_);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

private:
    const GridSurface surface_;
    double u_ = 0.0, v_ = 0.0;
    std::array<mu::Parser, 3> parsers_;
    double sum_ = 0.0;
};

// Registered first in each benchmark program.
inline void BM_MuparserDensestGrid(benchmark::State& state)
{
    MuparserGrid grid;
    const LoopClock clock;
    for (auto _ : state)
        grid.Walk();
    MuparserGridSeconds() = clock.SecondsPer(state.iterations());
}
BENCHMARK(BM_MuparserDensestGrid)->Unit(benchmark::kMillisecond);
#endif

// Times work() with every core busy, muparser's walk over the grid taken
// between its iterations (one walk to every few), so that both meet the same
// load however it drifts. The iteration time is work()'s alone (register the
// benchmark with UseManualTime); muparser's mean stands beside it, with the
// ratio of the means and the goal.
template <class Work>
void TimeBusyBesideMuparser(benchmark::State& state, double goal, Work work)
{
    const BusyLoad busy;
#ifdef VARILUME_HAVE_MUPARSER
    MuparserGrid grid;
    double muparser = 0.0;
    int walks = 0;
#endif
    double ours = 0.0;
    int64_t iterations = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        ours += seconds;
#ifdef VARILUME_HAVE_MUPARSER
        if (iterations++ % 4 == 0) {
            muparser += grid.Walk();
            ++walks;
        }
#else
        ++iterations;
#endif
    }
#ifdef VARILUME_HAVE_MUPARSER
    if (walks > 0 && iterations > 0) {
        state.counters["muparser_ms"] = 1e3 * muparser / walks;
        state.counters["vs_muparser"] = (ours / static_cast<double>(iterations)) / (muparser / walks);
        state.counters["goal"] = goal;
    }
#endif
}

}  // namespace bench
