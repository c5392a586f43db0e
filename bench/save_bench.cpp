// How long the heavy writers take: the GIF dump of a VGA screen showing a drawn
// torus; the six derivatives of long expressions (the editor takes 1023
// characters); and the polygon file of a 100 x 100 grid with normals, as the
// polygon writer makes it (derivatives included), of the example torus and of
// height fields over the long expressions. Run in the scripted mode (no
// window); the files go to a temporary directory.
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
#include "platform/platform.h"
#include "ui/ui.h"

namespace {

namespace fs = std::filesystem;

constexpr double TwoPi = 6.283185307179586;

// Three parsed expressions, released at the end.
struct Surface {
    SurfaceState state;
    explicit Surface(const std::vector<std::string>& sources)
    {
        if (sources.size() != 3) std::abort();
        for (int k = 0; k < 3; ++k) {
            std::snprintf(state.Texts[k].data(), state.Texts[k].size(), "%s", sources[k].c_str());
            ExprText scratch = state.Texts[k];
            state.Trees[k] = ExprParse(scratch);
            if (state.Trees[k] == nullptr) std::abort();
        }
        MatDefaultView(state.ViewMat);
    }
    ~Surface()
    {
        for (ExprTree* tree : state.Trees) ExprFree(tree);
    }
};

// The three expressions of an example function file (comment lines skipped).
std::vector<std::string> ExampleExpressions(const char* name)
{
    std::ifstream file(fs::path(VARILUME_SOURCE_DIR) / "examples" / name);
    std::vector<std::string> sources;
    std::string line;
    while (sources.size() < 3 && std::getline(file, line)) {
        if (!line.empty() && line[0] != '#') sources.push_back(line);
    }
    return sources;
}

// u op v op u op v ... of about length characters.
std::string LongChain(char op, size_t length)
{
    std::string text = "u";
    while (text.size() + 2 <= length) {
        text += op;
        text += text.size() % 4 == 2 ? 'v' : 'u';
    }
    return text;
}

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
    // Graphics sends the standard output to the null device, and the
    // benchmark's report goes there: keep a handle to give it back.
    std::fflush(stdout);
    const int output = ::dup(STDOUT_FILENO);
    GrInit(DriverVga);
    GrClearScreen();
    GrClearMenuWindow();
    GrClearViewWindow();
    static Surface torus(ExampleExpressions("torus.fun"));
    const SamplingSettings settings{0.0, TwoPi, 0.0, TwoPi, 50, 20};
    for (int q = 0; q < settings.NumOfIsoLines; ++q) {
        IsoLineAllocate(torus.state.ULines[q], settings.NumOfSamples);
        IsoLineAllocate(torus.state.VLines[q], settings.NumOfSamples);
    }
    ViewRedraw(torus.state, settings);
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

// The surfaces of the polygon benchmarks: the example torus over its full
// turns, and height fields z = f(u, v) over the long chains, where x = u and
// y = v keep a tangent plane everywhere and u, v stay away from 0.
struct BenchSurface {
    const char* name;
    std::vector<std::string> sources;
    SamplingSettings settings;
};

BenchSurface BenchSurfaceOf(int64_t which)
{
    switch (which) {
    case 0: return {"torus", ExampleExpressions("torus.fun"), {0.0, TwoPi, 0.0, TwoPi, 50, 20}};
    case 1: return {"u/v/u/v... (1000)", {"u", "v", LongChain('/', 1000)}, {0.5, 1.5, 0.5, 1.5, 50, 20}};
    default: return {"u*v*u*v... (1000)", {"u", "v", LongChain('*', 1000)}, {0.5, 1.5, 0.5, 1.5, 50, 20}};
    }
}

// The six derivatives, deriving and simplifying (the height field's two are the heavy ones).
void BM_DeriveSix(benchmark::State& state)
{
    const BenchSurface bench = BenchSurfaceOf(state.range(0));
    Surface surface(bench.sources);
    state.SetLabel(bench.name);
    for (auto _ : state) {
        SaveDerivatives derivatives;
        if (!SaveMakeDerivatives(surface.state.Trees, derivatives)) state.SkipWithError("no derivative");
    }
}
BENCHMARK(BM_DeriveSix)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The whole polygon file of a 100 x 100 grid with normals, derivatives included,
// the surface and its derivatives evaluated row by row as the polygon writer does.
void BM_PolygonFile100WithNormals(benchmark::State& state)
{
    const BenchSurface bench = BenchSurfaceOf(state.range(0));
    Surface surface(bench.sources);
    state.SetLabel(bench.name);
    const fs::path name = BenchDirectory() / "mesh.ply";
    FpeSetTrap();
    for (auto _ : state) {
        SaveDerivatives derivatives;
        if (!SaveMakeDerivatives(surface.state.Trees, derivatives)) state.SkipWithError("no derivative");
        SavePlyOptions options;
        options.nu = options.nv = 100;
        options.derivatives = &derivatives;
        std::FILE* file = std::fopen(name.c_str(), "w");
        if (file == nullptr) {
            state.SkipWithError("cannot write the mesh");
            break;
        }
        try {
            SaveWritePly(file, surface.state.Trees, bench.settings, options);
        } catch (const MainJumpPoint&) {
            const char* message = FpeTakeMessage();
            state.SkipWithError(message != nullptr ? message : "stopped");
        }
        std::fclose(file);
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(name));
}
BENCHMARK(BM_PolygonFile100WithNormals)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
