// What the evaluation and redraw benchmarks share: the example torus, the
// densest grid Redraw samples (100 iso-lines of 1000 samples in each
// direction), muparser's time for the same three expressions over the same
// grid in the same run, and the ratio of a benchmark's time to it; a load
// that keeps every core busy, for the figures on a busy machine.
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

// The state of the machine a figure is taken in: as the machine is, or with
// every core kept busy by a thread of the benchmark's own (BusyLoad).
enum class Load { AsItIs = 0, EveryCoreBusy = 1 };

// While it lives, one spinning thread per core (none for Load::AsItIs): the
// figures taken meanwhile are those of a machine busy with other work.
class BusyLoad {
public:
    explicit BusyLoad(Load load)
    {
        if (load != Load::EveryCoreBusy)
            return;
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

// muparser's seconds for the densest grid in this run under a load (0 until measured).
inline double& MuparserGridSeconds(Load load = Load::AsItIs)
{
    static std::array<double, 2> seconds{};
    return seconds[static_cast<size_t>(load)];
}

// Reports a benchmark's time as a ratio to muparser's under the same load, beside the goal.
inline void ReportRatio(benchmark::State& state, double seconds, double goal, Load load = Load::AsItIs)
{
    if (MuparserGridSeconds(load) <= 0.0)
        return;
    state.counters["vs_muparser"] = seconds / MuparserGridSeconds(load);
    state.counters["goal"] = goal;
}

#ifdef VARILUME_HAVE_MUPARSER
// muparser over the densest grid: three parsers, u and v bound as variables,
// one evaluation of each per point, under a load.
inline void MuparserDensestGrid(benchmark::State& state, Load load)
{
    const BusyLoad busy(load);
    const GridSurface surface = ReadTorus();
    double u = 0.0, v = 0.0;
    std::array<mu::Parser, 3> parsers;
    for (size_t k = 0; k < 3; ++k) {
        parsers[k].DefineVar("u", &u);
        parsers[k].DefineVar("v", &v);
        parsers[k].SetExpr(surface.texts[k]);
    }
    double sum = 0.0;
    auto point = [&] {
        for (mu::Parser& parser : parsers)
            sum += parser.Eval();
    };
    const LoopClock clock;
    for (auto _ : state) {
        WalkDensestGrid(
            surface,
            [&](double fixed, const std::vector<double>& along) {
                u = fixed;
                for (const double value : along) {
                    v = value;
                    point();
                }
            },
            [&](const std::vector<double>& along, double fixed) {
                v = fixed;
                for (const double value : along) {
                    u = value;
                    point();
                }
            });
        benchmark::DoNotOptimize(sum);
    }
    MuparserGridSeconds(load) = clock.SecondsPer(state.iterations());
}

// The same on the machine as it is. Registered first in each benchmark program.
inline void BM_MuparserDensestGrid(benchmark::State& state)
{
    MuparserDensestGrid(state, Load::AsItIs);
}
BENCHMARK(BM_MuparserDensestGrid)->Unit(benchmark::kMillisecond);
#endif

}  // namespace bench
