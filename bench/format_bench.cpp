// How long the polygon writer takes for the torus of the examples, 100 x 100
// with normals, and the sample grid writer for the same grid: the files are
// mostly numbers, so this is where their formatting shows.
#include <benchmark/benchmark.h>
#include <unistd.h>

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
        std::FILE* file = std::fopen(name.c_str(), "w");
        SaveWritePly(file, torus.trees, torus.settings, options);
        std::fclose(file);
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(name));
    fs::remove(name);
}
BENCHMARK(BM_PolygonFileTorusExample100WithNormals)->Unit(benchmark::kMillisecond);

void BM_SampleGridTorusExample100(benchmark::State& state)
{
    TorusExample torus;
    const std::string name = BenchFile(".row");
    for (auto _ : state) {
        std::FILE* file = std::fopen(name.c_str(), "w");
        SaveWriteRows(file, torus.trees, torus.settings, 100, 100);
        std::fclose(file);
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(name));
    fs::remove(name);
}
BENCHMARK(BM_SampleGridTorusExample100)->Unit(benchmark::kMillisecond);

}  // namespace
