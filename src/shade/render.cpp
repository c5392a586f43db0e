// The rasteriser: the picture cut into bands of rows, each band drawn on a
// core of its own from the triangles that reach into it, in their order, so
// that every sample ends as drawing the triangles one by one would leave it.
// A sample keeps the nearest triangle (the first of equally near ones); then
// each sample is lit and each pixel made from its samples.
//
// A picture hands the renderer's threads (crew.cpp) four rounds of pieces:
// the vertices, the triangles set up and counted in their bands, the bins,
// the bands painted. Between rounds only sums of a few numbers per piece are
// made here.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>

#include "shade/shade.h"
#include "shade/shade_internal.h"

namespace {

constexpr float ShadeFar = std::numeric_limits<float>::infinity();
// How many triangles ahead of the one drawn a band asks the memory for.
constexpr int32_t ShadePrefetchAhead = 8;

// The triangles of each band, in drawing order: band b's are
// order[start[b] .. start[b + 1]). Each piece of the set-up has counted its
// triangles of each band; its triangles are written where the pieces before
// it in the band end (next, piece by piece and band by band).
struct ShadeBins {
    std::vector<int32_t> start;
    std::vector<int32_t> order;
    std::vector<int32_t> next;
};

void ShadeBin(const ShadeSlots& slots, int nu, int threads, ShadeBins& bins)
{
    const std::size_t width = static_cast<std::size_t>(slots.bandCount);
    const std::size_t pieces = static_cast<std::size_t>(slots.pieces);
    bins.next.resize(pieces * width);
    bins.start.assign(width + 1, 0);
    int32_t place = 0;
    for (std::size_t band = 0; band < width; ++band) {
        bins.start[band] = place;
        for (std::size_t piece = 0; piece < pieces; ++piece) {
            bins.next[piece * width + band] = place;
            place += slots.counts[piece * width + band];
        }
    }
    bins.start[width] = place;
    bins.order.resize(static_cast<std::size_t>(place));
    ShadeInParallel(threads, slots.pieces, [&](int piece, int) {
        int32_t* next = bins.next.data() + static_cast<std::size_t>(piece) * width;
        const int end = slots.SlotStart(piece + 1, nu);
        for (int slot = slots.SlotStart(piece, nu); slot < end; ++slot) {
            const ShadeSlotBands& bands = slots.bands[static_cast<std::size_t>(slot)];
            for (int band = bands.first; band <= bands.last; ++band)
                bins.order[static_cast<std::size_t>(next[band]++)] = slot;
        }
    });
}

// One edge of a triangle over the rows of its bounding box. A sample at
// offset i from the box's left edge is on the inner side when
// value + i * step >= 0, value being the edge function at the row's first
// sample less the least value the edge admits (ShadeCovers' test on the same
// integers). Those samples start at -floor(value / step) for a rising step
// and end at floor(value / -step) for a falling one. A level edge lets in
// the whole row or none of it: divided by a size beyond any value its
// quotient is 0 or -1, and as a start that far out it empties the row. The
// quotient and its remainder are carried from row to row, so that the rows
// need no division, and the edge's kind enters as factors, so that they need
// no branch on it either.
//
// Edge values stay below 2^61 (positions below 2^25 samples, ShadeSetUp), so
// that 2^62 is beyond any of them and two remainders below it add up
// without overflow.
constexpr int64_t ShadeBeyond = int64_t{1} << 62;

class ShadeEdgeBound {
public:
    void Start(int64_t value, int64_t step, int64_t down)
    {
        size_ = step > 0 ? step : step < 0 ? -step : ShadeBeyond;
        lowFactor_ = step > 0 ? -1 : step < 0 ? 0 : -ShadeBeyond;
        highOpen_ = step < 0 ? 0 : ShadeBeyond;
        FloorDivide(value, size_, quotient_, remainder_);
        FloorDivide(down, size_, downQuotient_, downRemainder_);
    }

    // Narrows the row's run low .. high to the samples this edge lets in.
    void Limit(int64_t& low, int64_t& high) const
    {
        low = std::max(low, lowFactor_ * quotient_);
        high = std::min(high, quotient_ + highOpen_);
    }

    // On to the next row, where the value is larger by down.
    void Down()
    {
        remainder_ += downRemainder_;
        const int64_t carry = remainder_ >= size_ ? 1 : 0;
        quotient_ += downQuotient_ + carry;
        remainder_ -= carry * size_;
    }

private:
    static void FloorDivide(int64_t value, int64_t size, int64_t& quotient, int64_t& remainder)
    {
        // The division truncates; a negative rest moves the quotient down one.
        const int64_t below = value % size < 0 ? 1 : 0;
        quotient = value / size - below;
        remainder = value % size + below * size;
    }

    int64_t size_ = 1;                              // |step|, or beyond any value for a level edge
    int64_t lowFactor_ = 0;                         // the start is lowFactor * quotient (0: none)
    int64_t highOpen_ = 0;                          // the end is quotient + highOpen
    int64_t quotient_ = 0, remainder_ = 0;          // floor(value / size) and the rest
    int64_t downQuotient_ = 0, downRemainder_ = 0;  // the same of down
};

// A narrow triangle's rows are drawn four samples at a time, side by side
// in vectors (the same integer tests and floating-point steps per lane as one
// sample at a time), so that a row needs no branch: most triangles of a
// dense grid are a few samples wide and cover one or two samples a row.

// Four distances as floats, from two pairs.
ShadeFloat4 ShadeDepths(ShadeDouble2 first, ShadeDouble2 second)
{
    return ShadeFloat4{static_cast<float>(first[0]), static_cast<float>(first[1]), static_cast<float>(second[0]),
                       static_cast<float>(second[1])};
}

// Per lane the first distance where it is less than the second, else the
// second: the instruction that does just that where there is one.
inline ShadeFloat4 ShadeNearer(ShadeFloat4 candidate, ShadeFloat4 kept)
{
#if defined(__SSE2__)
    return __builtin_ia32_minps(candidate, kept);
#else
    return candidate < kept ? candidate : kept;
#endif
}

// One band: its samples' nearest triangles, then its pixels.
class ShadeBandPainter {
public:
    ShadeBandPainter(const ShadeScene& scene, const ShadeBins& bins, const ShadeLook& look, ShadePicture& picture,
                     std::vector<float>& depth, std::vector<int32_t>& nearest)
        : scene_(scene), bins_(bins), look_(look), picture_(picture), depth_(depth), nearest_(nearest)
    {
    }

    void Paint(int band)
    {
        const int aa = scene_.antiAlias;
        const int firstRow = band * ShadeBandRows;
        const int rows = std::min(ShadeBandRows, picture_.height - firstRow);
        const int top = firstRow * aa;
        const int bottom = top + rows * aa - 1;
        depth_.assign(static_cast<std::size_t>(rows) * aa * scene_.samplesWide, ShadeFar);
        // A sample no triangle reached keeps its infinite distance, which the
        // pixels read before its nearest triangle: that needs no clearing.
        nearest_.resize(depth_.size());
        const int32_t* order = bins_.order.data();
        const int32_t end = bins_.start[static_cast<std::size_t>(band) + 1];
        for (int32_t k = bins_.start[static_cast<std::size_t>(band)]; k < end; ++k) {
            if (k + ShadePrefetchAhead < end)
                ShadePrefetch(scene_.triangles[static_cast<std::size_t>(order[k + ShadePrefetchAhead])]);
            Raster(order[k], top, bottom);
        }
        const std::size_t wide = static_cast<std::size_t>(scene_.samplesWide);
        for (int y = firstRow; y < firstRow + rows; ++y) {
            const std::size_t first = static_cast<std::size_t>(y * aa - top) * wide;
            ShadeResolveRow(scene_, look_.background, y, nearest_.data() + first, depth_.data() + first, picture_);
        }
    }

private:
    // The triangle's samples in the band's rows top .. bottom: in each row
    // the run that every edge lets in, each sample kept where it is nearer.
    void Raster(int32_t index, int top, int bottom)
    {
        const ShadeTriangle& t = scene_.triangles[static_cast<std::size_t>(index)];
        const int y0 = std::max(t.minY, top), y1 = std::min(t.maxY, bottom);
        switch (t.narrowGroups) {
        case 1:
            RasterNarrow<1>(t, index, y0, y1, top);
            return;
        case 2:
            RasterNarrow<2>(t, index, y0, y1, top);
            return;
        case 3:
            RasterNarrow<3>(t, index, y0, y1, top);
            return;
        case 4:
            RasterNarrow<4>(t, index, y0, y1, top);
            return;
        }
        const int64_t last = t.maxX - t.minX;
        const int64_t px = static_cast<int64_t>(t.minX) * ShadeSubPixels + ShadeSubPixels / 2;
        const int64_t py = static_cast<int64_t>(y0) * ShadeSubPixels + ShadeSubPixels / 2;
        std::array<ShadeEdgeBound, 3> bounds;
        for (std::size_t e = 0; e < 3; ++e) {
            const std::size_t from = (e + 1) % 3, to = (e + 2) % 3;
            const int64_t least = ShadeOwnsEdge(t.x[from], t.y[from], t.x[to], t.y[to]) ? 0 : 1;
            bounds[e].Start(ShadeEdgeAt(t.x[from], t.y[from], t.x[to], t.y[to], px, py) - least,
                            (t.y[to] - t.y[from]) * ShadeSubPixels, (t.x[from] - t.x[to]) * ShadeSubPixels);
        }
        const std::size_t wide = static_cast<std::size_t>(scene_.samplesWide);
        for (int sy = y0; sy <= y1; ++sy) {
            int64_t low = 0, high = last;
            for (ShadeEdgeBound& bound : bounds) {
                bound.Limit(low, high);
                bound.Down();
            }
            const std::size_t row = static_cast<std::size_t>(sy - top) * wide;
            float* depth = depth_.data() + row;
            int32_t* nearest = nearest_.data() + row;
            // ShadeDepthAt, its row's part made once.
            const double rowDepth = t.depthOrigin + t.depthStepY * sy;
            for (int64_t i = low; i <= high; ++i) {
                const int sx = t.minX + static_cast<int>(i);
                const float d = static_cast<float>(rowDepth + t.depthStepX * sx);
                if (d < depth[sx]) {
                    depth[sx] = d;
                    nearest[sx] = index;
                }
            }
        }
    }

    // Raster for a narrow triangle: each row's Groups x 4 samples from the
    // box's left edge tested and kept at once. Those beyond the box lie
    // beyond the triangle's vertices, so outside an edge: they stay as they are.
    template <int Groups>
    void RasterNarrow(const ShadeTriangle& t, int32_t index, int y0, int y1, int top)
    {
        const int64_t px = static_cast<int64_t>(t.minX) * ShadeSubPixels + ShadeSubPixels / 2;
        const int64_t py = static_cast<int64_t>(y0) * ShadeSubPixels + ShadeSubPixels / 2;
        // Per edge its values at the row's samples less the least value it
        // admits, so that a sample is inside every edge when none of the
        // three is negative: when their bits ored together are not; and the
        // values' change a row down.
        std::array<std::array<ShadeInt4, Groups>, 3> values;
        std::array<ShadeInt4, 3> down;
        for (std::size_t e = 0; e < 3; ++e) {
            const std::size_t from = (e + 1) % 3, to = (e + 2) % 3;
            const int32_t least = ShadeOwnsEdge(t.x[from], t.y[from], t.x[to], t.y[to]) ? 0 : 1;
            const int32_t first =
                static_cast<int32_t>(ShadeEdgeAt(t.x[from], t.y[from], t.x[to], t.y[to], px, py)) - least;
            const int32_t step = static_cast<int32_t>((t.y[to] - t.y[from]) * ShadeSubPixels);
            const ShadeInt4 lanes{0, step, 2 * step, 3 * step};
            for (int g = 0; g < Groups; ++g)
                values[e][g] = (first + g * ShadeLanes * step) + lanes;
            down[e] = ShadeInt4{} + static_cast<int32_t>((t.x[from] - t.x[to]) * ShadeSubPixels);
        }
        // ShadeDepthAt's column part of each lane, in pairs: the columns are
        // small integers, so that the sum of the box's first and the lane's
        // offset is the column exactly.
        std::array<ShadeDouble2, 2 * Groups> columns;
        const ShadeDouble2 left = ShadeDouble2{} + static_cast<double>(t.minX);
        for (int pair = 0; pair < 2 * Groups; ++pair)
            columns[pair] = t.depthStepX * (left + ShadeDouble2{2.0 * pair, 2.0 * pair + 1.0});
        const ShadeInt4 drawn = ShadeInt4{} + index;
        const std::size_t wide = static_cast<std::size_t>(scene_.samplesWide);
        float* depth = depth_.data() + (static_cast<std::size_t>(y0 - top) * wide + static_cast<std::size_t>(t.minX));
        int32_t* nearest = nearest_.data() + (depth - depth_.data());
        for (int sy = y0; sy <= y1; ++sy, depth += wide, nearest += wide) {
            const double rowDepth = t.depthOrigin + t.depthStepY * sy;
            const ShadeDouble2 rowDepths{rowDepth, rowDepth};
            for (int g = 0; g < Groups; ++g) {
                KeepNearer((values[0][g] | values[1][g] | values[2][g]) >> 31,
                           ShadeDepths(rowDepths + columns[2 * g], rowDepths + columns[2 * g + 1]), drawn,
                           depth + g * ShadeLanes, nearest + g * ShadeLanes);
                for (std::size_t e = 0; e < 3; ++e)
                    values[e][g] += down[e];
            }
        }
    }

    // The four samples from depth and nearest where they are covered (not
    // outside, whose lanes are all ones or all zeros) and nearer. An outside
    // lane's distance is made all ones, a NaN, which is nearer than nothing.
    static void KeepNearer(ShadeInt4 outside, ShadeFloat4 depth, ShadeInt4 index, float* keptDepth, int32_t* keptNearest)
    {
        ShadeFloat4 kept;
        ShadeInt4 keptIndex;
        std::memcpy(&kept, keptDepth, sizeof kept);
        std::memcpy(&keptIndex, keptNearest, sizeof keptIndex);
        const ShadeFloat4 candidate = reinterpret_cast<ShadeFloat4>(reinterpret_cast<ShadeInt4>(depth) | outside);
        const ShadeInt4 nearer = candidate < kept;
        kept = ShadeNearer(candidate, kept);
        keptIndex = nearer ? index : keptIndex;
        std::memcpy(keptDepth, &kept, sizeof kept);
        std::memcpy(keptNearest, &keptIndex, sizeof keptIndex);
    }

    const ShadeScene& scene_;
    const ShadeBins& bins_;
    const ShadeLook& look_;
    ShadePicture& picture_;
    std::vector<float>& depth_;
    std::vector<int32_t>& nearest_;
};

// What the pictures are drawn with, kept from one picture to the next on the
// thread that asks for them, so that a picture like the last allocates
// nothing: the scene, its slots and bins, and each worker's band of samples.
struct ShadeRenderWork {
    ShadeScene scene;
    ShadeSlots slots;
    ShadeBins bins;
    std::vector<int> bandOrder;
    std::vector<std::vector<float>> depth;
    std::vector<std::vector<int32_t>> nearest;
};
thread_local ShadeRenderWork work;

}  // namespace

void ShadeRender(const ShadeGrid& grid, const ShadeFrame& frame, const ShadeLook& look, ShadePicture& picture)
{
    ShadeRenderWork& kept = work;  // the helpers see this thread's through the reference
    ShadeScene& scene = kept.scene;
    ShadeBuildSlots(grid, frame, look, scene, kept.slots);
    picture.width = frame.width;
    picture.height = frame.height;
    const std::size_t size = static_cast<std::size_t>(frame.width) * frame.height;
    // The bands write every pixel.
    picture.pixels.resize(size);
    picture.depth.resize(size);
    picture.slope.resize(size);
    picture.depthSpan = scene.depthSpan;

    ShadeBins& bins = kept.bins;
    ShadeBin(kept.slots, grid.nu, look.threads, bins);
    const std::size_t workers = static_cast<std::size_t>(ShadeWorkerCount(look.threads));
    if (kept.depth.size() < workers) {
        kept.depth.resize(workers);
        kept.nearest.resize(workers);
    }
    // Every worker's band of samples made here, whichever bands it takes: the
    // helpers allocate nothing, and a picture like the last nothing at all.
    const std::size_t bandSamples = static_cast<std::size_t>(ShadeBandRows) * scene.antiAlias * scene.samplesWide;
    for (std::size_t w = 0; w < workers; ++w) {
        kept.depth[w].reserve(bandSamples);
        kept.nearest[w].reserve(bandSamples);
    }
    // The bands with the most triangles first, so that the last ones taken are short.
    std::vector<int>& bands = kept.bandOrder;
    bands.resize(static_cast<std::size_t>(kept.slots.bandCount));
    std::iota(bands.begin(), bands.end(), 0);
    const auto triangles = [&](int band) { return bins.start[static_cast<std::size_t>(band) + 1] - bins.start[static_cast<std::size_t>(band)]; };
    std::sort(bands.begin(), bands.end(), [&](int a, int b) {
        return triangles(a) != triangles(b) ? triangles(a) > triangles(b) : a < b;
    });
    ShadeInParallel(look.threads, kept.slots.bandCount, [&](int piece, int worker) {
        const std::size_t w = static_cast<std::size_t>(worker);
        ShadeBandPainter(scene, bins, look, picture, kept.depth[w], kept.nearest[w]).Paint(bands[static_cast<std::size_t>(piece)]);
    });
}
