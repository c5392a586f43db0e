// The mesh exports of 1000 x 1000 grids, run as a user runs them (the
// program's `mesh` form, sampling included): STL plain and thickened, glTF and
// binary PLY with normals; each with the peak resident memory of the run
// beside the size of the file it wrote. assimp converting our OBJ of the same
// grid to glTF stands beside ours as the peer, in the same run.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct MeshRun {
    double seconds = 0.0;
    double peakMegabytes = 0.0;
    double outputMegabytes = 0.0;
};

std::string BenchFile(const std::string& name)
{
    return (fs::temp_directory_path() / ("mesh_bench_" + std::to_string(::getpid()) + "_" + name)).string();
}

// Runs the command, waits for it and takes its time and peak memory; aborts
// when it fails, so that no figure stands for a run that did not write.
MeshRun MeshRunCommand(const std::vector<std::string>& command, const std::string& output)
{
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        std::abort();
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::abort();
    MeshRun run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
    run.outputMegabytes = static_cast<double>(fs::file_size(output)) / (1024.0 * 1024.0);
    return run;
}

void MeshReport(benchmark::State& state, const MeshRun& run)
{
    state.counters["peak_rss_MB"] = run.peakMegabytes;
    state.counters["output_MB"] = run.outputMegabytes;
    state.counters["rss_per_output"] = run.peakMegabytes / run.outputMegabytes;
}

void MeshExportRun(benchmark::State& state, const char* example, const char* extension,
                   std::vector<std::string> options)
{
    const std::string output = BenchFile(std::string(example) + extension);
    std::vector<std::string> command{VARILUME_BINARY, "mesh", VARILUME_SOURCE_DIR "/examples/" + std::string(example) +
                                                                  ".fun",
                                     "-o", output, "--grid", "1000x1000"};
    command.insert(command.end(), options.begin(), options.end());
    MeshRun run;
    for (auto _ : state) {
        run = MeshRunCommand(command, output);
        state.SetIterationTime(run.seconds);
    }
    MeshReport(state, run);
    fs::remove(output);
}

// The peer: assimp turns our OBJ of the torus, with normals, into glTF binary.
void AssimpGlbFromObj(benchmark::State& state)
{
    const std::string obj = BenchFile("peer.obj"), glb = BenchFile("peer.glb");
    MeshRunCommand({VARILUME_BINARY, "mesh", VARILUME_SOURCE_DIR "/examples/torus.fun", "-o", obj, "--grid",
                    "1000x1000", "--closed", "uv", "--normals"},
                   obj);
    MeshRun run;
    for (auto _ : state) {
        run = MeshRunCommand({"assimp", "export", obj, glb, "-fglb2"}, glb);
        state.SetIterationTime(run.seconds);
    }
    MeshReport(state, run);
    fs::remove(obj);
    fs::remove(glb);
}

}  // namespace

BENCHMARK_CAPTURE(MeshExportRun, saddle_stl, "saddle", ".stl", {})->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(MeshExportRun, saddle_stl_thicken, "saddle", ".stl", {"--thicken", "0.02"})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(MeshExportRun, torus_stl, "torus", ".stl", {"--closed", "uv"})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(MeshExportRun, torus_stl_thicken, "torus", ".stl", {"--closed", "uv", "--thicken", "0.02"})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(MeshExportRun, torus_glb_normals, "torus", ".glb", {"--closed", "uv", "--normals"})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(MeshExportRun, torus_ply_normals, "torus", ".ply", {"--closed", "uv", "--normals"})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(MeshExportRun, torus_obj_normals, "torus", ".obj", {"--closed", "uv", "--normals"})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(MeshExportRun, torus_3mf, "torus", ".3mf", {"--closed", "uv"})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(AssimpGlbFromObj)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
