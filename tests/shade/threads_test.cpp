// The renderer's helper threads: every piece of work runs once, on a worker
// that runs one piece at a time; a piece's exception reaches the caller once
// every worker is done; work from several threads at once, and work inside
// work, is all done. And the picture is the same on any number of threads,
// one picture after another of other sizes, from two threads at once, and
// when no thread can be started at all.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "shade/shade.h"
#include "shade/shade_internal.h"
#include "ui/ui.h"
#include "ui/ui_test_support.h"
#include "shade/shade_test_support.h"

namespace {

// Graphics sends the standard output to the null device: failures go to stderr.
const bool reporterInstalled = uitest::InstallFailureReporter();

// Runs pieces on threads and checks that each ran once, on a worker in
// range that was running no other piece.
void ExpectEachPieceOnce(int threads, int pieces)
{
    const int workers = ShadeWorkerCount(threads);
    std::vector<std::atomic<int>> runs(static_cast<std::size_t>(pieces));
    std::vector<std::atomic<bool>> busy(static_cast<std::size_t>(workers));
    std::atomic<int> faults{0};
    ShadeInParallel(threads, pieces, [&](int piece, int worker) {
        if (worker < 0 || worker >= workers || busy[static_cast<std::size_t>(worker)].exchange(true)) {
            ++faults;
            return;
        }
        ++runs[static_cast<std::size_t>(piece)];
        volatile double spent = 0;  // a little work, so that the helpers join in
        for (int i = 0; i < 2000; ++i)
            spent = spent + i;
        busy[static_cast<std::size_t>(worker)] = false;
    });
    EXPECT_EQ(faults.load(), 0) << threads << " threads, " << pieces << " pieces";
    for (int piece = 0; piece < pieces; ++piece)
        ASSERT_EQ(runs[static_cast<std::size_t>(piece)].load(), 1) << "piece " << piece << " of " << pieces;
}

TEST(ShadeWorkers, EveryPieceRunsOnceOnAWorkerRunningNoOther)
{
    EXPECT_EQ(ShadeWorkerCount(1), 1);
    for (const int threads : {1, 2, 3, 0, 64})
        for (const int pieces : {0, 1, 2, 7, 1000})
            ExpectEachPieceOnce(threads, pieces);
}

TEST(ShadeWorkers, APiecesExceptionIsRaisedHereOnceNoPieceRuns)
{
    for (int round = 0; round < 20; ++round) {
        std::atomic<int> running{0};
        int runningAtCatch = -1;
        try {
            ShadeInParallel(0, 300, [&](int piece, int) {
                ++running;
                volatile double spent = 0;
                for (int i = 0; i < 5000; ++i)
                    spent = spent + i;
                if (piece == 37 + round)
                    throw std::runtime_error("piece");
                --running;
            });
        } catch (const std::runtime_error& e) {
            runningAtCatch = running.load();
            EXPECT_STREQ(e.what(), "piece");
        }
        // The throwing piece never counted itself out; no other still runs.
        EXPECT_EQ(runningAtCatch, 1) << "round " << round;
    }
    // The helpers are still there for the next work.
    ExpectEachPieceOnce(0, 500);
}

TEST(ShadeWorkers, WorkFromSeveralThreadsAndWorkInsideWorkIsAllDone)
{
    std::vector<std::thread> callers;
    std::atomic<int> wrong{0};
    for (int c = 0; c < 4; ++c)
        callers.emplace_back([&] {
            for (int round = 0; round < 50; ++round) {
                std::atomic<int> done{0};
                ShadeInParallel(0, 40, [&](int, int) {
                    std::atomic<int> inner{0};
                    ShadeInParallel(0, 3, [&](int, int) { ++inner; });
                    if (inner.load() == 3)
                        ++done;
                });
                if (done.load() != 40)
                    ++wrong;
            }
        });
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(wrong.load(), 0);
}

// ---------------------------------------------------------------- pictures

struct Surface {
    ExprTrees trees{};
    SamplingSettings settings;
    Surface(const std::array<const char*, 3>& sources, SamplingSettings s) : settings(s)
    {
        for (std::size_t k = 0; k < 3; ++k) {
            ExprText text{};
            std::snprintf(text.data(), text.size(), "%s", sources[k]);
            trees[k] = ExprParse(text);
        }
    }
    Surface(const Surface&) = delete;
    ~Surface()
    {
        for (ExprTree* tree : trees)
            ExprFree(tree);
    }
};

const Surface& Torus()
{
    static const Surface torus({"(0.5+0.25*cos(v))*cos(u)", "(0.5+0.25*cos(v))*sin(u)", "0.25*sin(v)"},
                               SamplingSettings{0.0, 6.283185, 0.0, 6.283185, 100, 20, 0});
    return torus;
}

// A sphere whose poles make triangles of no area, which are not drawn.
const Surface& Sphere()
{
    static const Surface sphere({"0.7*cos(u)*cos(v)", "0.7*sin(u)*cos(v)", "0.7*sin(v)"},
                                SamplingSettings{0.0, 6.283185307179586, -1.5707963267948966, 1.5707963267948966, 40, 10, 0});
    return sphere;
}

bool SamePictures(const ShadePicture& a, const ShadePicture& b)
{
    return a.width == b.width && a.height == b.height && a.depthSpan == b.depthSpan &&
           std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size() * sizeof(ShadeRgba)) == 0 &&
           std::memcmp(a.depth.data(), b.depth.data(), a.depth.size() * sizeof(float)) == 0 &&
           std::memcmp(a.slope.data(), b.slope.data(), a.slope.size() * sizeof(float)) == 0;
}

struct Picture {
    const Surface& (*surface)();
    int nu, nv;
    int width, height, antiAlias;
    ShadeStyle style;
};

// Grids and pictures growing and shrinking from one to the next, so that
// what the renderer keeps between pictures is used at other sizes.
const Picture pictures[] = {
    {Torus, 300, 60, 320, 240, 2, ShadeShaded},
    {Sphere, 40, 40, 97, 61, 1, ShadeShadedWire},
    {Torus, 300, 60, 611, 500, 4, ShadeHidden},
    {Sphere, 90, 30, 16, 16, 2, ShadeShaded},
};

// The picture on threads.
ShadePicture Draw(const Picture& p, int threads)
{
    const Surface& surface = p.surface();
    ShadeGrid grid;
    ShadeSampleGrid(surface.trees, surface.settings, p.nu, p.nv, grid);
    Matrix4 view;
    MatDefaultView(view);
    const double scale = ShadeFitScale(p.width, p.height, 1.0);
    const ShadeFrame frame = ShadeFrameForView(view, scale, scale, p.width, p.height);
    ShadeLook look;
    look.style = p.style;
    look.antiAlias = p.antiAlias;
    look.threads = threads;
    ShadePicture picture;
    ShadeRender(grid, frame, look, picture);
    return picture;
}

class ShadeThreadsTest : public shadetest::GraphicsSuite {};

TEST_F(ShadeThreadsTest, EveryThreadCountDrawsThePictureOfOneThread)
{
    std::vector<ShadePicture> one;
    for (const Picture& p : pictures)
        one.push_back(Draw(p, 1));
    for (const int threads : {0, 2, 5, 0, 3})
        for (std::size_t k = 0; k < std::size(pictures); ++k)
            EXPECT_TRUE(SamePictures(one[k], Draw(pictures[k], threads))) << "picture " << k << " on " << threads;
}

TEST_F(ShadeThreadsTest, TwoThreadsDrawingAtOnceEachGetTheirPicture)
{
    const ShadePicture torus = Draw(pictures[0], 1), sphere = Draw(pictures[1], 1);
    std::atomic<int> wrong{0};
    std::thread other([&] {
        for (int round = 0; round < 10; ++round)
            wrong += SamePictures(sphere, Draw(pictures[1], 0)) ? 0 : 1;
    });
    for (int round = 0; round < 10; ++round)
        wrong += SamePictures(torus, Draw(pictures[0], 0)) ? 0 : 1;
    other.join();
    EXPECT_EQ(wrong.load(), 0);
}

// In a process of its own where no thread can be started (the user's
// processes limited to none, as a user other than root, whose limit is not
// enforced), every core asked for draws the picture of one thread. Exit
// codes: 0 the same pictures, 1 others, 2 a thread could still be started.
void DrawWithoutThreads()
{
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
        _exit(2);
    const rlimit none{0, 0};
    if (setrlimit(RLIMIT_NPROC, &none) != 0)
        _exit(2);
    try {
        std::thread([] {}).join();
        _exit(2);
    } catch (const std::system_error&) {
    }
    bool same = true;
    for (const Picture& p : pictures)
        same = same && SamePictures(Draw(p, 1), Draw(p, 0));
    _exit(same ? 0 : 1);  // before the leak checker, which needs a thread of its own
}

TEST_F(ShadeThreadsTest, WithoutThreadsEveryPieceIsDrawnHere)
{
    // Run in a fresh process, where the helpers have not been started yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(DrawWithoutThreads(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
