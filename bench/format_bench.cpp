// How long the polygon writer takes for the torus of the examples, 100 x 100
// with normals, and the sample grid writer for the same grid: the files are
// mostly numbers, so this is where their formatting shows. The number writers
// alone stand beside printf's formatting of the same numbers.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/config.h"
#include "io/save_internal.h"

namespace {

namespace fs = std::filesystem;

// The three expressions and four bounds of examples/torus.fun.
struct TorusExample {
    ExprTrees trees{};
    SamplingSettings settings{};
    TorusExample()
    {
        std::ifstream in(VARILUME_SOURCE_DIR "/examples/torus.fun");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line[0] != '#') lines.push_back(line);
        if (lines.size() < 7) std::abort();
        for (int k = 0; k < 3; ++k) {
            ExprText text{};
            std::snprintf(text.data(), text.size(), "%s", lines[std::size_t(k)].c_str());
            trees[std::size_t(k)] = ExprParse(text);
            if (trees[std::size_t(k)] == nullptr) std::abort();
        }
        double* bounds[4] = {&settings.UMin, &settings.UMax, &settings.VMin, &settings.VMax};
        for (int k = 0; k < 4; ++k) *bounds[k] = std::atof(lines[std::size_t(3 + k)].c_str());
    }
    ~TorusExample()
    {
        for (ExprTree* tree : trees) ExprFree(tree);
    }
};

std::string BenchFile(const char* name)
{
    return (fs::temp_directory_path() / (std::string("format_bench_") + std::to_string(::getpid()) + name))
        .string();
}

// Coordinates of the size a mesh holds, some of them negative.
std::vector<double> MeshLikeNumbers()
{
    std::vector<double> values;
    for (int k = 0; k < 4096; ++k) values.push_back(0.75 * std::sin(k * 0.37) * (k % 3 == 0 ? 7.0 : 1.0));
    return values;
}

void BM_WriteReal(benchmark::State& state)
{
    const std::vector<double> values = MeshLikeNumbers();
    char text[CfgRealTextMax];
    for (auto _ : state) {
        for (double value : values) benchmark::DoNotOptimize(CfgWriteReal(text, value));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_WriteReal);

void BM_WriteRealPrintf(benchmark::State& state)
{
    const std::vector<double> values = MeshLikeNumbers();
    char text[CfgRealTextMax + 1];
    for (auto _ : state) {
        for (double value : values) benchmark::DoNotOptimize(std::snprintf(text, sizeof text, "%10lf", value));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_WriteRealPrintf);

void BM_WriteInt(benchmark::State& state)
{
    char text[CfgIntTextMax];
    for (auto _ : state) {
        for (int value = 0; value < 20000; ++value) benchmark::DoNotOptimize(CfgWriteInt(text, value, 4));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(BM_WriteInt);

void BM_WriteIntPrintf(benchmark::State& state)
{
    char text[32];
    for (auto _ : state) {
        for (int value = 0; value < 20000; ++value)
            benchmark::DoNotOptimize(std::snprintf(text, sizeof text, "%-4d", value));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(BM_WriteIntPrintf);

// Where the writers' files go: 0 to the null device (the writer's own work
// alone), 1 to a new file each time (as the save menu writes the file beside
// the one it replaces), 2 over the same file each time (truncated and written
// again, where the file system does most of the work).
std::FILE* BenchOpen(int64_t where, const std::string& name)
{
    if (where == 0) return std::fopen("/dev/null", "w");
    return std::fopen(name.c_str(), "w");
}

void BenchWhereLabel(benchmark::State& state)
{
    static const char* const labels[] = {"null device", "new file", "same file"};
    state.SetLabel(labels[state.range(0)]);
}

void BM_PolygonFileTorusExample100WithNormals(benchmark::State& state)
{
    TorusExample torus;
    SaveDerivatives derivatives;
    if (!SaveMakeDerivatives(torus.trees, derivatives)) std::abort();
    SavePlyOptions options;
    options.nu = options.nv = 100;
    options.derivatives = &derivatives;
    const std::string name = BenchFile(".ply");
    for (auto _ : state) {
        if (state.range(0) == 1) {
            state.PauseTiming();
            fs::remove(name);
            state.ResumeTiming();
        }
        std::FILE* file = BenchOpen(state.range(0), name);
        SaveWritePly(file, torus.trees, torus.settings, options);
        std::fclose(file);
    }
    BenchWhereLabel(state);
    fs::remove(name);
}
BENCHMARK(BM_PolygonFileTorusExample100WithNormals)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_SampleGridTorusExample100(benchmark::State& state)
{
    TorusExample torus;
    const std::string name = BenchFile(".row");
    for (auto _ : state) {
        if (state.range(0) == 1) {
            state.PauseTiming();
            fs::remove(name);
            state.ResumeTiming();
        }
        std::FILE* file = BenchOpen(state.range(0), name);
        SaveWriteRows(file, torus.trees, torus.settings, 100, 100);
        std::fclose(file);
    }
    BenchWhereLabel(state);
    fs::remove(name);
}
BENCHMARK(BM_SampleGridTorusExample100)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
