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

// Times write(file) with the file in the place state.range(0) names: 0 the
// null device (the writer's own work alone), 1 a new file each time (as the
// save menu writes the file beside the one it replaces; the old one is
// removed outside the timing), 2 the same file each time (truncated and
// written again, where the file system does most of the work).
template <typename Write>
void BenchWriter(benchmark::State& state, const char* extension, Write write)
{
    static const char* const labels[] = {"null device", "new file", "same file"};
    const std::string name = BenchFile(extension);
    const char* const path = state.range(0) == 0 ? "/dev/null" : name.c_str();
    for (auto _ : state) {
        if (state.range(0) == 1) {
            state.PauseTiming();
            fs::remove(name);
            state.ResumeTiming();
        }
        std::FILE* file = std::fopen(path, "w");
        write(file);
        std::fclose(file);
    }
    state.SetLabel(labels[state.range(0)]);
    fs::remove(name);
}

void BM_PolygonFileTorusExample100WithNormals(benchmark::State& state)
{
    TorusExample torus;
    SaveDerivatives derivatives;
    if (!SaveMakeDerivatives(torus.trees, derivatives)) std::abort();
    SavePlyOptions options;
    options.nu = options.nv = 100;
    options.derivatives = &derivatives;
    BenchWriter(state, ".ply",
                [&](std::FILE* file) { SaveWritePly(file, torus.trees, torus.settings, options); });
}
BENCHMARK(BM_PolygonFileTorusExample100WithNormals)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_SampleGridTorusExample100(benchmark::State& state)
{
    TorusExample torus;
    BenchWriter(state, ".row",
                [&](std::FILE* file) { SaveWriteRows(file, torus.trees, torus.settings, 100, 100); });
}
BENCHMARK(BM_SampleGridTorusExample100)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
