// How long the two heavy writers take: the GIF dump of a VGA screen showing a
// drawn torus, and the polygon file of a 100 x 100 torus grid with normals.
// Run in the scripted mode (no window); the files go to a temporary directory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/config.h"
#include "io/save_internal.h"
#include "platform/platform.h"
#include "ui/ui.h"

namespace {

namespace fs = std::filesystem;

// The torus of the examples: tube radius 1 around a circle of radius 2.
constexpr const char* TorusTexts[3] = {"(2+cos(v))*cos(u)", "(2+cos(v))*sin(u)", "sin(v)"};
constexpr double TwoPi = 6.283185307179586;

struct Torus {
    ExprTrees trees{};
    ExprTexts texts{};
    Torus()
    {
        for (int k = 0; k < 3; ++k) {
            std::snprintf(texts[k].data(), texts[k].size(), "%s", TorusTexts[k]);
            ExprText scratch = texts[k];
            trees[k] = ExprParse(scratch);
            if (trees[k] == nullptr) std::abort();
        }
    }
    ~Torus()
    {
        for (ExprTree* tree : trees) ExprFree(tree);
    }
};

// A temporary directory for the files, removed when the program ends.
struct BenchFiles {
    fs::path path;
    BenchFiles()
    {
        std::string pattern = (fs::temp_directory_path() / "varilume-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path = pattern;
    }
    ~BenchFiles()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

fs::path BenchDirectory()
{
    static const BenchFiles files;
    return files.path;
}

// Brings up the emulated VGA screen without a window and draws the torus once.
void DrawTorusOnce()
{
    static bool drawn = false;
    if (drawn) return;
    drawn = true;
    const fs::path script = BenchDirectory() / "script";
    std::FILE* empty = std::fopen(script.c_str(), "w");
    if (empty != nullptr) std::fclose(empty);
    ::setenv("VARILUME_SCRIPT", script.c_str(), 1);
    GraphDriver = DriverVga;
    // Graphics sends the standard output to the null device, and the
    // benchmark's report goes there: keep a handle to give it back.
    std::fflush(stdout);
    const int output = ::dup(STDOUT_FILENO);
    GrInit();
    GrClearScreen();
    GrClearMenuWindow();
    GrClearViewWindow();
    static Torus torus;
    static SurfaceState surface;
    const SamplingSettings settings{0, TwoPi, 0, TwoPi, 50, 20};
    for (int q = 0; q < settings.NumOfIsoLines; ++q) {
        IsoLineAllocate(surface.ULines[q], settings.NumOfSamples);
        IsoLineAllocate(surface.VLines[q], settings.NumOfSamples);
    }
    surface.Trees = torus.trees;
    surface.Texts = torus.texts;
    MatDefaultView(surface.ViewMat);
    ViewRedraw(surface, settings);
    if (output >= 0) {
        ::dup2(output, STDOUT_FILENO);
        ::close(output);
    }
}

void BM_GifDumpVgaTorus(benchmark::State& state)
{
    DrawTorusOnce();
    const std::string name = (BenchDirectory() / "torus.gif").string();
    for (auto _ : state) {
        if (GifDumpScreen(name.c_str(), DriverVga, 2) != 0) state.SkipWithError("dump failed");
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(name));
}
BENCHMARK(BM_GifDumpVgaTorus)->Unit(benchmark::kMillisecond);

void BM_PolygonFileTorus100WithNormals(benchmark::State& state)
{
    Torus torus;
    SaveDerivatives derivatives;
    if (!SaveMakeDerivatives(torus.trees, derivatives)) std::abort();
    SavePlyOptions options;
    options.nu = options.nv = 100;
    options.derivatives = &derivatives;
    const fs::path name = BenchDirectory() / "torus.ply";
    for (auto _ : state) {
        std::FILE* file = std::fopen(name.c_str(), "w");
        SaveWritePly(file, torus.trees, SamplingSettings{0, TwoPi, 0, TwoPi}, options);
        std::fclose(file);
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(name));
}
BENCHMARK(BM_PolygonFileTorus100WithNormals)->Unit(benchmark::kMillisecond);

}  // namespace
