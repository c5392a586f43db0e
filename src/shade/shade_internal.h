// What the files of the shaded picture share among themselves.
#pragma once

#include <algorithm>
#include <cfloat>

#include "shade/shade.h"

// A double as a float, the largest float for a value beyond the range.
inline float ShadeToFloat(double value)
{
    return static_cast<float>(std::clamp(value, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}
// The threads to use for a request of threads (0: one per core).
int ShadeThreadCount(int threads);
// Grids of fewer points are sampled on one thread: starting others costs more.
constexpr long long ShadeThreadedGridPoints = 4096;

// Work cut into pieces: how many pieces count items make for a request of
// threads (a few a thread, so that a slow core holds up little), and where
// each piece starts (piece `pieces` ends the last).
int ShadePieceCount(int threads, int count);
inline int ShadePieceStart(int count, int pieces, int piece)
{
    return static_cast<int>(static_cast<long long>(count) * piece / pieces);
}
// Runs work(piece, worker) for each piece of 0 .. pieces on up to threads
// threads (0: one per core), this one among them, and returns when all are
// done. The workers are numbered 0 .. ShadeWorkerCount(threads) - 1, this
// thread 0, and a worker runs one piece at a time. The renderer's helper
// threads are started by the first work that wants them and kept for the
// run; without them (none could be started, one thread asked for, or they
// are busy with another thread's work) every piece runs here. An exception
// of a piece is raised here once every worker is done. The work is called
// where it stands, not copied: a picture allocates nothing for its rounds.
using ShadePieceRun = void (*)(const void* work, int piece, int worker);
void ShadeInParallelRun(int threads, int pieces, ShadePieceRun run, const void* work);
template <class Work>
void ShadeInParallel(int threads, int pieces, const Work& work)
{
    ShadeInParallelRun(
        threads, pieces, [](const void* w, int piece, int worker) { (*static_cast<const Work*>(w))(piece, worker); },
        &work);
}
int ShadeWorkerCount(int threads);

// Four 32-bit integers or floats, or two doubles, side by side: SSE2's and
// the page's vector operations give each lane what the same operations give
// one value.
using ShadeInt4 = int32_t __attribute__((vector_size(16)));
using ShadeFloat4 = float __attribute__((vector_size(16)));
using ShadeDouble2 = double __attribute__((vector_size(16)));

// Asks the memory for a triangle's record, a cache line at a time, while
// others are worked on: the triangles a band or a row reaches lie scattered
// over the scene.
inline void ShadePrefetch(const ShadeTriangle& t)
{
    constexpr std::size_t cacheLine = 64;
    const char* record = reinterpret_cast<const char*>(&t);
    for (std::size_t line = 0; line < sizeof(ShadeTriangle); line += cacheLine)
        __builtin_prefetch(record + line);
}

// A narrow triangle's rows are drawn ShadeLanes samples at a time, side by
// side in vectors, in as many vectors from the left of its box as its box
// needs, up to ShadeNarrowGroups and inside the rows of samples. Within
// ShadeNarrowExtent sub-pixels of a triangle's vertices each way its edge
// values stay far below 2^31, so that 32-bit lanes hold them exactly.
constexpr int ShadeLanes = 4;
constexpr int ShadeNarrowGroups = 4;
constexpr int64_t ShadeNarrowExtent = int64_t{1} << 12;
// The vectors a row of a triangle's box of samples minX .. maxX takes, with
// its vertices' extents in sub-pixels each way, in rows samplesWide wide; 0
// when it is not narrow.
inline int ShadeNarrowGroupsOf(int64_t extentX, int64_t extentY, int minX, int maxX, int samplesWide)
{
    if (extentX >= ShadeNarrowExtent || extentY >= ShadeNarrowExtent)
        return 0;
    const int groups = (maxX - minX) / ShadeLanes + 1;
    return groups <= ShadeNarrowGroups && minX + groups * ShadeLanes <= samplesWide ? groups : 0;
}

// Picture rows per band of the rasteriser: small enough to share the work
// out evenly, large enough that most triangles fall in one band.
constexpr int ShadeBandRows = 16;

// The scene as ShadeRender draws it: the triangles of grid quad (i, j) in
// its two slots 2 ((nu - 1) j + i) and the next, drawn or not, so that each
// is set up in its place at once; ShadeBuildScene moves the drawn ones
// together. Beside it, per slot, the bands of rows its triangle reaches, and
// per piece of the set-up the count of its triangles in each band.
struct ShadeSlotBands {
    int32_t first, last;  // first > last: no triangle in the slot
};
struct ShadeSlots {
    std::vector<ShadeSlotBands> bands;  // per slot
    int bandCount = 0;
    int pieces = 0;                     // of the grid's rows, the set-up's and the bins'
    int rows = 0;                       // of grid points, cut into the pieces
    std::vector<int32_t> counts;        // pieces x bandCount
    int SlotStart(int piece, int nu) const;
};
void ShadeBuildSlots(const ShadeGrid& grid, const ShadeFrame& frame, const ShadeLook& look, ShadeScene& scene,
                     ShadeSlots& slots);

// Picture row y from the band's samples under it: the distance of each
// sample (infinite where no triangle reached it) and, where finite, its
// nearest triangle, from the first of the row's samples, the pixel's rows of
// samples samplesWide apart.
void ShadeResolveRow(const ShadeScene& scene, const ShadeRgba& background, int y, const int32_t* nearest,
                     const float* depth, ShadePicture& picture);
