// A picture like the last allocates nothing, on one thread or on every core:
// the renderer keeps its scene, bins and band buffers, and its helpers use
// the asking thread's. This program replaces operator new to count every
// allocation of every thread.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/platform.h"
#include "shade/shade.h"
#include "ui/ui.h"
#include "ui/ui_test_support.h"

namespace {

std::atomic<long> gAllocations{0};

void* Allocate(std::size_t size, std::size_t alignment)
{
    ++gAllocations;
    void* p = alignment <= alignof(std::max_align_t)
                  ? std::malloc(size == 0 ? 1 : size)
                  : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

}  // namespace

// Every replacement here takes from malloc and gives back to free; the
// compiler cannot see that the pairs match once it inlines them.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) { return Allocate(size, 0); }
void* operator new[](std::size_t size) { return Allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t alignment) { return Allocate(size, static_cast<std::size_t>(alignment)); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return Allocate(size, static_cast<std::size_t>(alignment)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size, 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

// Graphics sends the standard output to the null device: failures go to stderr.
const bool reporterInstalled = uitest::InstallFailureReporter();

TEST(ShadeRenderAllocations, APictureLikeTheLastAllocatesNothing)
{
    PlatformSetHeadless(true);
    FpeSetTrap();
    GrInit(DriverVga);
    ExprTrees trees{};
    const std::array<const char*, 3> sources{"(0.5+0.25*cos(v))*cos(u)", "(0.5+0.25*cos(v))*sin(u)", "0.25*sin(v)"};
    for (std::size_t k = 0; k < 3; ++k) {
        ExprText text{};
        std::snprintf(text.data(), text.size(), "%s", sources[k]);
        trees[k] = ExprParse(text);
    }
    ShadeGrid grid;
    ShadeSampleGrid(trees, SamplingSettings{0.0, 6.283185, 0.0, 6.283185, 100, 20, 0}, 400, 80, grid);
    Matrix4 view;
    MatDefaultView(view);
    for (const int threads : {1, 0}) {
        for (const int antiAlias : {1, 4}) {
            const double scale = ShadeFitScale(640, 480, 1.0);
            const ShadeFrame frame = ShadeFrameForView(view, scale, scale, 640, 480);
            ShadeLook look;
            look.threads = threads;
            look.antiAlias = antiAlias;
            ShadePicture picture;
            ShadeRender(grid, frame, look, picture);
            const long before = gAllocations.load();
            for (int round = 0; round < 5; ++round) {
                MatRotZ(0.1 * round, view);  // another view, the same sizes
                ShadeRender(grid, ShadeFrameForView(view, scale, scale, 640, 480), look, picture);
            }
            EXPECT_EQ(gAllocations.load() - before, 0) << threads << " threads, " << antiAlias << " samples";
        }
    }
    for (ExprTree* tree : trees)
        ExprFree(tree);
    GrClose();
}

}  // namespace
