// The rasteriser: the picture cut into bands of rows, each band drawn on a
// core of its own from the triangles that reach into it, in their order, so
// that every sample ends as drawing the triangles one by one would leave it.
// A sample keeps the nearest triangle (the first of equally near ones); then
// each sample is lit and each pixel made from its samples.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <system_error>
#include <thread>

#include "shade/shade.h"
#include "shade/shade_internal.h"

namespace {

// Picture rows per band: small enough to share the work out evenly, large
// enough that most triangles fall in one band.
constexpr int ShadeBandRows = 16;
constexpr float ShadeFar = std::numeric_limits<float>::infinity();

// The triangles of each band, in drawing order: band b's are
// order[start[b] .. start[b + 1]). Made on the cores in runs of triangles:
// each run counts its triangles of each band, and then writes them where the
// runs before it in the band end (next, run by run and band by band).
struct ShadeBins {
    std::vector<int32_t> start;
    std::vector<int32_t> order;
    std::vector<int32_t> next;
};

void ShadeBin(const ShadeScene& scene, int bands, int threads, ShadeBins& bins)
{
    const int bandSamples = ShadeBandRows * scene.antiAlias;
    const int count = static_cast<int>(scene.triangles.size());
    const int runs = std::max(1, std::min(count, 4 * ShadeThreadCount(threads)));
    const auto runFirst = [&](int run) { return static_cast<int>(static_cast<long long>(count) * run / runs); };
    const std::size_t width = static_cast<std::size_t>(bands);
    bins.next.assign(static_cast<std::size_t>(runs) * width, 0);
    ShadeInParallel(threads, runs, [&](int first, int end) {
        for (int run = first; run < end; ++run) {
            int32_t* counts = bins.next.data() + static_cast<std::size_t>(run) * width;
            for (int k = runFirst(run); k < runFirst(run + 1); ++k) {
                const ShadeTriangle& t = scene.triangles[static_cast<std::size_t>(k)];
                for (int band = t.minY / bandSamples; band <= t.maxY / bandSamples; ++band)
                    ++counts[band];
            }
        }
    });
    // Each run's place in each band, the bands one after the other.
    bins.start.assign(width + 1, 0);
    int32_t place = 0;
    for (std::size_t band = 0; band < width; ++band) {
        bins.start[band] = place;
        for (std::size_t run = 0; run < static_cast<std::size_t>(runs); ++run) {
            const int32_t n = bins.next[run * width + band];
            bins.next[run * width + band] = place;
            place += n;
        }
    }
    bins.start[width] = place;
    bins.order.resize(static_cast<std::size_t>(place));
    ShadeInParallel(threads, runs, [&](int first, int end) {
        for (int run = first; run < end; ++run) {
            int32_t* next = bins.next.data() + static_cast<std::size_t>(run) * width;
            for (int k = runFirst(run); k < runFirst(run + 1); ++k) {
                const ShadeTriangle& t = scene.triangles[static_cast<std::size_t>(k)];
                for (int band = t.minY / bandSamples; band <= t.maxY / bandSamples; ++band)
                    bins.order[static_cast<std::size_t>(next[band]++)] = k;
            }
        }
    });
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
        const int wide = scene_.samplesWide;
        depth_.assign(static_cast<std::size_t>(rows) * aa * wide, ShadeFar);
        nearest_.assign(depth_.size(), -1);
        for (int32_t k = bins_.start[static_cast<std::size_t>(band)]; k < bins_.start[static_cast<std::size_t>(band) + 1]; ++k) {
            const int32_t index = bins_.order[static_cast<std::size_t>(k)];
            const ShadeTriangle& t = scene_.triangles[static_cast<std::size_t>(index)];
            const int y0 = std::max(t.minY, top), y1 = std::min(t.maxY, bottom);
            // Each edge function changes by an exact integer step from one
            // sample to the next, along a row and down a column: the values
            // ShadeCovers makes, and where in a row they turn is a quotient.
            std::array<int64_t, 3> step{}, down{}, least{};
            ShadeEdges edges;
            const int64_t px = static_cast<int64_t>(t.minX) * ShadeSubPixels + ShadeSubPixels / 2;
            const int64_t py = static_cast<int64_t>(y0) * ShadeSubPixels + ShadeSubPixels / 2;
            for (std::size_t e = 0; e < 3; ++e) {
                const std::size_t from = (e + 1) % 3, to = (e + 2) % 3;
                step[e] = (t.y[to] - t.y[from]) * ShadeSubPixels;
                down[e] = (t.x[from] - t.x[to]) * ShadeSubPixels;
                least[e] = ShadeOwnsEdge(t.x[from], t.y[from], t.x[to], t.y[to]) ? 0 : 1;
                edges.e[e] = ShadeEdgeAt(t.x[from], t.y[from], t.x[to], t.y[to], px, py);
            }
            const int64_t last = t.maxX - t.minX;
            for (int sy = y0; sy <= y1; ++sy) {
                // Where each edge lets samples in, by division.
                int64_t low = 0, high = last;
                for (std::size_t e = 0; e < 3; ++e) {
                    const int64_t shortfall = least[e] - edges.e[e];  // how far below the least it starts
                    if (step[e] > 0)
                        low = std::max(low, shortfall <= 0 ? 0 : (shortfall + step[e] - 1) / step[e]);
                    else if (step[e] < 0)
                        high = std::min(high, shortfall > 0 ? -1 : -shortfall / -step[e]);
                    else if (shortfall > 0)
                        high = -1;
                }
                const std::size_t row = static_cast<std::size_t>(sy - top) * wide;
                // ShadeDepthAt, its row's part made once.
                const double rowDepth = t.depthOrigin + t.depthStepY * sy;
                for (int sx = t.minX + static_cast<int>(low); sx <= t.minX + high; ++sx) {
                    const float depth = static_cast<float>(rowDepth + t.depthStepX * sx);
                    if (depth < depth_[row + sx]) {
                        depth_[row + sx] = depth;
                        nearest_[row + sx] = index;
                    }
                }
                for (std::size_t e = 0; e < 3; ++e)
                    edges.e[e] += down[e];
            }
        }
        for (int y = firstRow; y < firstRow + rows; ++y)
            ResolveRow(y, top);
    }

private:
    void ResolveRow(int y, int top)
    {
        const int aa = scene_.antiAlias;
        const int wide = scene_.samplesWide;
        const std::size_t first = static_cast<std::size_t>(y) * picture_.width;
        ShadeRgba* pixels = picture_.pixels.data() + first;
        float* pictureDepth = picture_.depth.data() + first;
        float* pictureSlope = picture_.slope.data() + first;
        const ShadeRgba empty = scene_.lit ? ShadeResolve({}, 0, aa * aa, look_.background) : look_.background;
        for (int x = 0; x < picture_.width; ++x) {
            ShadeLinear sum;
            int covered = 0;
            float nearestDepth = ShadeFar, slope = 0.0f;
            for (int dy = 0; dy < aa; ++dy) {
                const std::size_t row = static_cast<std::size_t>(y * aa + dy - top) * wide + static_cast<std::size_t>(x) * aa;
                for (int dx = 0; dx < aa; ++dx) {
                    const int32_t nearest = nearest_[row + dx];
                    if (nearest < 0)
                        continue;
                    const ShadeTriangle& t = scene_.triangles[static_cast<std::size_t>(nearest)];
                    ++covered;
                    if (scene_.lit) {
                        ShadeEdges edges;
                        ShadeCovers(t, x * aa + dx, y * aa + dy, edges);
                        const ShadeLinear c = ShadeSampleColour(scene_, t, edges);
                        sum.r += c.r;
                        sum.g += c.g;
                        sum.b += c.b;
                    }
                    if (depth_[row + dx] < nearestDepth) {
                        nearestDepth = depth_[row + dx];
                        slope = t.slope;
                    }
                }
            }
            pixels[x] = covered == 0 ? empty : scene_.lit ? ShadeResolve(sum, covered, aa * aa, look_.background) : look_.background;
            pictureDepth[x] = nearestDepth;
            pictureSlope[x] = slope;
        }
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
// nothing: the scene, its bins, and each painter's band of samples.
struct ShadeRenderWork {
    ShadeScene scene;
    ShadeBins bins;
    std::vector<std::vector<float>> depth;
    std::vector<std::vector<int32_t>> nearest;
};
thread_local ShadeRenderWork work;

void ShadePaintBands(const ShadeScene& scene, const ShadeBins& bins, const ShadeLook& look, std::atomic<int>& next,
                     int bands, ShadePicture& picture, std::vector<float>& depth, std::vector<int32_t>& nearest)
{
    ShadeBandPainter painter(scene, bins, look, picture, depth, nearest);
    for (int band = next++; band < bands; band = next++)
        painter.Paint(band);
}

}  // namespace

void ShadeInParallel(int threads, int count, const std::function<void(int, int)>& work)
{
    // A few pieces a thread, so that a slow core holds up little.
    const int pieces = std::min(count, 4 * ShadeThreadCount(threads));
    std::atomic<int> next{0};
    const auto run = [&] {
        for (int piece = next++; piece < pieces; piece = next++)
            work(static_cast<int>(static_cast<long long>(count) * piece / pieces),
                 static_cast<int>(static_cast<long long>(count) * (piece + 1) / pieces));
    };
    std::vector<std::thread> helpers;
    try {
        for (int t = 1; t < std::min(ShadeThreadCount(threads), pieces); ++t)
            helpers.emplace_back(run);
    } catch (const std::system_error&) {
        // Without more threads the pieces are all run here.
    }
    run();
    for (std::thread& helper : helpers)
        helper.join();
}

int ShadeThreadCount(int threads)
{
    if (threads > 0)
        return threads;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}

void ShadeRender(const ShadeGrid& grid, const ShadeFrame& frame, const ShadeLook& look, ShadePicture& picture)
{
    ShadeScene& scene = work.scene;
    ShadeBuildScene(grid, frame, look, scene);
    picture.width = frame.width;
    picture.height = frame.height;
    const std::size_t size = static_cast<std::size_t>(frame.width) * frame.height;
    // The bands write every pixel.
    picture.pixels.resize(size);
    picture.depth.resize(size);
    picture.slope.resize(size);
    picture.depthSpan = scene.depthSpan;

    const int bands = (frame.height + ShadeBandRows - 1) / ShadeBandRows;
    ShadeBins& bins = work.bins;
    ShadeBin(scene, bands, look.threads, bins);
    const std::size_t painters = static_cast<std::size_t>(std::max(1, std::min(ShadeThreadCount(look.threads), bands)));
    if (work.depth.size() < painters) {
        work.depth.resize(painters);
        work.nearest.resize(painters);
    }
    std::atomic<int> next{0};
    std::vector<std::thread> helpers;
    try {
        for (std::size_t t = 1; t < painters; ++t)
            helpers.emplace_back(ShadePaintBands, std::cref(scene), std::cref(bins), std::cref(look), std::ref(next),
                                 bands, std::ref(picture), std::ref(work.depth[t]), std::ref(work.nearest[t]));
    } catch (const std::system_error&) {
        // Without more threads the bands are all painted here.
    }
    ShadePaintBands(scene, bins, look, next, bands, picture, work.depth[0], work.nearest[0]);
    for (std::thread& helper : helpers)
        helper.join();
}
