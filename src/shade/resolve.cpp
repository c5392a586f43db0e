// A row of pixels from the band's samples under it: each covered sample lit
// as ShadeSampleColour lights it and each pixel made from its samples as
// ShadeResolve makes it, many at once.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "shade/light_internal.h"
#include "shade/shade.h"
#include "shade/shade_internal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// A row is made a piece at a time: first each pixel's covered samples are
// found in their order and their normals and heights mixed (and the pixel's
// depth and slope written), then the samples are lit four at a time side by
// side, then each pixel sums its samples' light (at one sample a pixel, four
// pixels at a time). Each lane does the same operations in the same order as
// ShadeSampleColour does for one sample (SSE2 and the page's vector
// operations round each lane as the scalar ones do), so that the light of a
// sample is the same either way.

// The samples of a piece of a row: the pixels of up to 16 x 16 samples each
// (a look takes 1, 2 or 4 each way), and lanes to spare. A pixel of more is
// made a batch of its samples at a time (ShadeLightLargePixel).
constexpr int ShadeBatchSamples = 256;

struct ShadeBatch {
    // Per covered sample: its normal and height mixed, the sign of the side
    // it shows, its triangle, and its light.
    ShadeFloat4 mix[ShadeBatchSamples + ShadeLanes];
    alignas(16) float sign[ShadeBatchSamples + ShadeLanes];
    const ShadeTriangle* triangle[ShadeBatchSamples + ShadeLanes];
    alignas(16) float r[ShadeBatchSamples + ShadeLanes];
    alignas(16) float g[ShadeBatchSamples + ShadeLanes];
    alignas(16) float b[ShadeBatchSamples + ShadeLanes];
    // Per pixel, how many of its samples are covered; at one sample a
    // pixel, per sample its pixel instead.
    int covered[ShadeBatchSamples];
    int pixel[ShadeBatchSamples + ShadeLanes];
};

ShadeFloat4 ShadeSquareRoot(ShadeFloat4 v)
{
#if defined(__SSE2__)
    return _mm_sqrt_ps(v);
#else
    return ShadeFloat4{std::sqrt(v[0]), std::sqrt(v[1]), std::sqrt(v[2]), std::sqrt(v[3])};
#endif
}

// Lanes where the mask is set from a, else from b.
ShadeFloat4 ShadeSelect(ShadeInt4 mask, ShadeFloat4 a, ShadeFloat4 b)
{
    return mask ? a : b;
}

// The light of samples k .. k + 3 of the batch, as ShadeSampleColour
// makes it from each one's mix.
void ShadeLightLanes(const ShadeShading& shading, ShadeBatch& batch, int k)
{
    // The four mixes turned into lanes of x, y, z and height.
    const ShadeFloat4* mix = batch.mix + k;
    const ShadeFloat4 low01 = __builtin_shufflevector(mix[0], mix[1], 0, 4, 1, 5);
    const ShadeFloat4 low23 = __builtin_shufflevector(mix[2], mix[3], 0, 4, 1, 5);
    const ShadeFloat4 high01 = __builtin_shufflevector(mix[0], mix[1], 2, 6, 3, 7);
    const ShadeFloat4 high23 = __builtin_shufflevector(mix[2], mix[3], 2, 6, 3, 7);
    ShadeFloat4 x = __builtin_shufflevector(low01, low23, 0, 1, 4, 5);
    ShadeFloat4 y = __builtin_shufflevector(low01, low23, 2, 3, 6, 7);
    ShadeFloat4 z = __builtin_shufflevector(high01, high23, 0, 1, 4, 5);
    const ShadeFloat4 height = __builtin_shufflevector(high01, high23, 2, 3, 6, 7);
    ShadeFloat4 sign;
    std::memcpy(&sign, batch.sign + k, sizeof sign);

    const ShadeFloat4 zero{}, one = zero + 1.0f;
    const ShadeFloat4 length = ShadeSquareRoot(x * x + y * y + z * z);
    const ShadeInt4 mixed = length > ShadeShortestMix;
    // Lanes that take their triangle's plane divide by one, not by a length
    // that may be zero; their quotient is replaced below.
    const ShadeFloat4 divisor = ShadeSelect(mixed, length, one);
    x = sign * x / divisor;
    y = sign * y / divisor;
    z = sign * z / divisor;
    if (!(mixed[0] & mixed[1] & mixed[2] & mixed[3]))
        for (int lane = 0; lane < ShadeLanes; ++lane)
            if (!mixed[lane]) {
                const std::array<float, 3> n = ShadeFaceNormal(shading.vertices, *batch.triangle[k + lane]);
                x[lane] = n[0];
                y[lane] = n[1];
                z[lane] = n[2];
            }

    ShadeFloat4 red, green, blue;
    if (shading.colourByHeight) {
        // ShadeHeightColour in lanes: the clamp, the step of the map, its entry.
        const ShadeFloat4 clamped = ShadeSelect(height < zero, zero, ShadeSelect(one < height, one, height));
        const ShadeInt4 entry = __builtin_convertvector(clamped * 255.0f + 0.5f, ShadeInt4);
        for (int lane = 0; lane < ShadeLanes; ++lane) {
            const ShadeLinear& c = ShadeColourTables.height[entry[lane]];
            red[lane] = c.r;
            green[lane] = c.g;
            blue[lane] = c.b;
        }
    } else {
        red = zero + shading.uniformFront.r;
        green = zero + shading.uniformFront.g;
        blue = zero + shading.uniformFront.b;
    }
    const ShadeInt4 back = sign < zero;
    red = ShadeSelect(back, zero + shading.back.r, red);
    green = ShadeSelect(back, zero + shading.back.g, green);
    blue = ShadeSelect(back, zero + shading.back.b, blue);

    // ShadeLight in lanes.
    const std::array<float, 3>& l = shading.lighting.light;
    const std::array<float, 3>& h = shading.lighting.half;
    const ShadeFloat4 towardsLight = x * l[0] + y * l[1] + z * l[2];
    const ShadeFloat4 diffuse = ShadeSelect(zero < towardsLight, towardsLight, zero);
    const ShadeFloat4 towardsHalf = x * h[0] + y * h[1] + z * h[2];
    ShadeFloat4 specular = ShadeSelect(zero < towardsHalf, towardsHalf, zero);
    for (int power = 1; power < ShadeShininess; power *= 2)
        specular *= specular;
    specular *= ShadeSpecular;
    const ShadeFloat4 lit = ShadeAmbient + ShadeDiffuse * diffuse;
    const ShadeFloat4 r = red * lit + specular, g = green * lit + specular, b = blue * lit + specular;
    std::memcpy(batch.r + k, &r, sizeof r);
    std::memcpy(batch.g + k, &g, sizeof g);
    std::memcpy(batch.b + k, &b, sizeof b);
}

// The lanes after the batch's last sample filled with a unit normal, which
// takes no fallback.
void ShadePadLanes(ShadeBatch& batch, int samples)
{
    for (int k = samples; k % ShadeLanes != 0; ++k) {
        batch.mix[k] = ShadeFloat4{0.0f, 0.0f, 1.0f, 0.0f};
        batch.sign[k] = 1.0f;
    }
}

// Sample s of the row's samples, at (sx, sy), into the batch if a triangle
// covers it: its mix, side and triangle; the pixel's count of covered samples,
// its nearest distance and that triangle's slope updated.
[[gnu::always_inline]] inline void ShadeGatherSample(const ShadeShading& shading, const ShadeTriangle* triangles,
                                                     const int32_t* nearest, const float* depth, std::size_t s,
                                                     int sx, int sy, ShadeBatch& batch, int& samples, int& covered,
                                                     float& nearestDepth, float& slope)
{
    if (depth[s] == std::numeric_limits<float>::infinity())
        return;
    const ShadeTriangle& t = triangles[nearest[s]];
    ++covered;
    batch.mix[samples] = ShadeSampleMix(shading, t, ShadeEdgesAt(t, sx, sy));
    batch.sign[samples] = t.back ? -1.0f : 1.0f;
    batch.triangle[samples] = &t;
    ++samples;
    if (depth[s] < nearestDepth) {
        nearestDepth = depth[s];
        slope = t.slope;
    }
}

// Pixels x0 .. x1 of row y, lit: their samples found and mixed, lit in
// lanes, and summed. The row's samples of each pixel: Aa a pixel each way
// (0: the scene's count), so that the loops over them unroll.
template <int Aa>
void ShadeLightPiece(const ShadeScene& scene, const ShadeShading& shading, const ShadeBackdrop& backdrop, int y,
                     int x0, int x1, const int32_t* nearest, const float* depth, ShadePicture& picture,
                     ShadeBatch& batch)
{
    const int aa = Aa > 0 ? Aa : scene.antiAlias;
    const int count = aa * aa;
    const std::size_t wide = static_cast<std::size_t>(scene.samplesWide);
    const ShadeTriangle* triangles = scene.triangles.data();
    const std::size_t first = static_cast<std::size_t>(y) * picture.width;
    float* pictureDepth = picture.depth.data() + first;
    float* pictureSlope = picture.slope.data() + first;
    int samples = 0;
    for (int x = x0; x < x1; ++x) {
        int covered = 0;
        float nearestDepth = std::numeric_limits<float>::infinity(), slope = 0.0f;
        for (int dy = 0; dy < aa; ++dy)
            for (int dx = 0; dx < aa; ++dx)
                ShadeGatherSample(shading, triangles, nearest, depth,
                                  static_cast<std::size_t>(dy) * wide + static_cast<std::size_t>(x) * aa + dx,
                                  x * aa + dx, y * aa + dy, batch, samples, covered, nearestDepth, slope);
        batch.covered[x - x0] = covered;
        pictureDepth[x] = nearestDepth;
        pictureSlope[x] = slope;
    }
    ShadePadLanes(batch, samples);
    for (int k = 0; k < samples; k += ShadeLanes)
        ShadeLightLanes(shading, batch, k);
    ShadeRgba* pixels = picture.pixels.data() + first;
    const ShadeRgba empty = ShadeResolveInline({}, 0, count, backdrop);
    int k = 0;
    for (int x = x0; x < x1; ++x) {
        const int covered = batch.covered[x - x0];
        ShadeLinear sum;
        for (int i = 0; i < covered; ++i, ++k) {
            sum.r += batch.r[k];
            sum.g += batch.g[k];
            sum.b += batch.b[k];
        }
        pixels[x] = covered == 0 ? empty : ShadeResolveInline(sum, covered, count, backdrop);
    }
}

// Pixel x of row y, lit, for a scene of more samples a pixel than a batch
// holds: its samples found, mixed and lit a batch at a time, and summed in
// their order, as ShadeLightPiece sums them.
void ShadeLightLargePixel(const ShadeScene& scene, const ShadeShading& shading, const ShadeBackdrop& backdrop, int y,
                          int x, const int32_t* nearest, const float* depth, ShadePicture& picture, ShadeBatch& batch)
{
    const int aa = scene.antiAlias;
    const std::size_t wide = static_cast<std::size_t>(scene.samplesWide);
    const ShadeTriangle* triangles = scene.triangles.data();
    ShadeLinear sum;
    int samples = 0, covered = 0;
    float nearestDepth = std::numeric_limits<float>::infinity(), slope = 0.0f;
    const auto light = [&] {
        ShadePadLanes(batch, samples);
        for (int k = 0; k < samples; k += ShadeLanes)
            ShadeLightLanes(shading, batch, k);
        for (int k = 0; k < samples; ++k) {
            sum.r += batch.r[k];
            sum.g += batch.g[k];
            sum.b += batch.b[k];
        }
        samples = 0;
    };
    for (int dy = 0; dy < aa; ++dy)
        for (int dx = 0; dx < aa; ++dx) {
            ShadeGatherSample(shading, triangles, nearest, depth,
                              static_cast<std::size_t>(dy) * wide + static_cast<std::size_t>(x) * aa + dx, x * aa + dx,
                              y * aa + dy, batch, samples, covered, nearestDepth, slope);
            if (samples == ShadeBatchSamples)
                light();
        }
    light();
    const std::size_t at = static_cast<std::size_t>(y) * picture.width + x;
    picture.pixels[at] = ShadeResolveInline(sum, covered, aa * aa, backdrop);
    picture.depth[at] = nearestDepth;
    picture.slope[at] = slope;
}

// ShadeToSrgb in lanes: the clamp, the step of the table, its entry.
std::array<uint8_t, ShadeLanes> ShadeToSrgbLanes(ShadeFloat4 linear)
{
    const ShadeFloat4 zero{}, one = zero + 1.0f;
    const ShadeFloat4 clamped = ShadeSelect(linear < zero, zero, ShadeSelect(one < linear, one, linear));
    const ShadeInt4 entry = __builtin_convertvector(clamped * ShadeEncodeSteps + 0.5f, ShadeInt4);
    const uint8_t* toSrgb = ShadeColourTables.toSrgb;
    return {toSrgb[entry[0]], toSrgb[entry[1]], toSrgb[entry[2]], toSrgb[entry[3]]};
}

// Whether no triangle reached any of the four samples of these distances.
bool ShadeNoneReached(const float* depth)
{
    ShadeFloat4 four;
    std::memcpy(&four, depth, sizeof four);
    const ShadeInt4 far = four == std::numeric_limits<float>::infinity();
#if defined(__SSE2__)
    return _mm_movemask_ps(std::bit_cast<__m128>(far)) == 0xf;
#else
    return (far[0] & far[1] & far[2] & far[3]) != 0;
#endif
}

// How many pixels ahead of the one lit a row asks the memory for its triangle.
constexpr int ShadePrefetchAhead = 16;

// A row at one sample a pixel. The picture's distance of a pixel is its
// sample's: infinite where no triangle reached it, else nearer than that
// (the rasteriser keeps only nearer distances, never a NaN). The pixels no
// triangle reached are the empty one with no slope; unlit, the others are
// the background too. Lit, they are lit four samples at a time and made
// four at a time, each lane ShadeResolveInline's operations for one covered
// sample of one.
void ShadeSingleRow(const ShadeScene& scene, const ShadeRgba& background, int y, const int32_t* nearest,
                    const float* depth, ShadePicture& picture)
{
    const bool lit = scene.lit;
    const ShadeShading shading = ShadeShadingOf(scene);
    const ShadeBackdrop backdrop = ShadeBackdropOf(background, 1);
    const int width = picture.width;
    const std::size_t first = static_cast<std::size_t>(y) * width;
    ShadeRgba* pixels = picture.pixels.data() + first;
    float* pictureSlope = picture.slope.data() + first;
    std::memcpy(picture.depth.data() + first, depth, static_cast<std::size_t>(width) * sizeof(float));
    std::fill_n(pixels, width, lit ? ShadeResolveInline({}, 0, 1, backdrop) : background);
    std::fill_n(pictureSlope, width, 0.0f);
    const ShadeTriangle* triangles = scene.triangles.data();
    const bool opaque = background.a != 0;
    const ShadeFloat4 zero{};
    // What ShadeResolveInline adds and multiplies by for one sample of one.
    const float rest = 0.0f, share = opaque ? backdrop.share : 1.0f / 1.0f;
    ShadeBatch batch;
    for (int x0 = 0; x0 < width; x0 += ShadeBatchSamples) {
        const int x1 = std::min(width, x0 + ShadeBatchSamples);
        int samples = 0;
        for (int x = x0; x < x1; ++x) {
            if (depth[x] == std::numeric_limits<float>::infinity()) {
                // The pixels no triangle reached lie in long runs: passed
                // four at a time.
                while (x + ShadeLanes < x1 && ShadeNoneReached(depth + x + 1))
                    x += ShadeLanes;
                continue;
            }
            // The triangle of a covered pixel a few ahead.
            if (x + ShadePrefetchAhead < width && depth[x + ShadePrefetchAhead] != std::numeric_limits<float>::infinity())
                ShadePrefetch(triangles[nearest[x + ShadePrefetchAhead]]);
            const ShadeTriangle& t = triangles[nearest[x]];
            pictureSlope[x] = t.slope;
            if (!lit)
                continue;
            batch.mix[samples] = ShadeSampleMix(shading, t, ShadeEdgesAt(t, x, y));
            batch.sign[samples] = t.back ? -1.0f : 1.0f;
            batch.triangle[samples] = &t;
            batch.pixel[samples] = x;
            ++samples;
        }
        ShadePadLanes(batch, samples);
        for (int k = 0; k < samples; k += ShadeLanes) {
            ShadeLightLanes(shading, batch, k);
            ShadeFloat4 r, g, b;
            std::memcpy(&r, batch.r + k, sizeof r);
            std::memcpy(&g, batch.g + k, sizeof g);
            std::memcpy(&b, batch.b + k, sizeof b);
            // The sum of the pixel's one sample.
            r = zero + r;
            g = zero + g;
            b = zero + b;
            const auto red = ShadeToSrgbLanes(opaque ? (r + rest * backdrop.linear.r) * share : r * share);
            const auto green = ShadeToSrgbLanes(opaque ? (g + rest * backdrop.linear.g) * share : g * share);
            const auto blue = ShadeToSrgbLanes(opaque ? (b + rest * backdrop.linear.b) * share : b * share);
            const int lanes = std::min(ShadeLanes, samples - k);
            for (int lane = 0; lane < lanes; ++lane)
                pixels[batch.pixel[k + lane]] = {red[lane], green[lane], blue[lane], 255};
        }
    }
}

// ShadeResolveRow for Aa samples a pixel each way, two or more (0: the
// scene's count).
template <int Aa>
void ShadeResolvePixels(const ShadeScene& scene, const ShadeRgba& background, int y, const int32_t* nearest,
                        const float* depth, ShadePicture& picture)
{
    const int aa = Aa > 0 ? Aa : scene.antiAlias;
    const int width = picture.width;
    if (scene.lit) {
        const ShadeShading shading = ShadeShadingOf(scene);
        const ShadeBackdrop backdrop = ShadeBackdropOf(background, aa * aa);
        ShadeBatch batch;
        if (aa * aa > ShadeBatchSamples) {
            for (int x = 0; x < width; ++x)
                ShadeLightLargePixel(scene, shading, backdrop, y, x, nearest, depth, picture, batch);
            return;
        }
        const int piece = ShadeBatchSamples / (aa * aa);
        for (int x0 = 0; x0 < width; x0 += piece)
            ShadeLightPiece<Aa>(scene, shading, backdrop, y, x0, std::min(width, x0 + piece), nearest, depth, picture,
                                batch);
        return;
    }
    // Unlit, only the depth and slope of the nearest samples, on the background.
    const std::size_t wide = static_cast<std::size_t>(scene.samplesWide);
    const ShadeTriangle* triangles = scene.triangles.data();
    const std::size_t first = static_cast<std::size_t>(y) * width;
    ShadeRgba* pixels = picture.pixels.data() + first;
    float* pictureDepth = picture.depth.data() + first;
    float* pictureSlope = picture.slope.data() + first;
    for (int x = 0; x < width; ++x) {
        float nearestDepth = std::numeric_limits<float>::infinity(), slope = 0.0f;
        for (int dy = 0; dy < aa; ++dy)
            for (int dx = 0; dx < aa; ++dx) {
                const std::size_t s = static_cast<std::size_t>(dy) * wide + static_cast<std::size_t>(x) * aa + dx;
                if (depth[s] < nearestDepth) {
                    nearestDepth = depth[s];
                    slope = triangles[nearest[s]].slope;
                }
            }
        pixels[x] = background;
        pictureDepth[x] = nearestDepth;
        pictureSlope[x] = slope;
    }
}

}  // namespace

void ShadeResolveRow(const ShadeScene& scene, const ShadeRgba& background, int y, const int32_t* nearest,
                     const float* depth, ShadePicture& picture)
{
    switch (scene.antiAlias) {
    case 1:
        ShadeSingleRow(scene, background, y, nearest, depth, picture);
        break;
    case 2:
        ShadeResolvePixels<2>(scene, background, y, nearest, depth, picture);
        break;
    case 4:
        ShadeResolvePixels<4>(scene, background, y, nearest, depth, picture);
        break;
    default:
        ShadeResolvePixels<0>(scene, background, y, nearest, depth, picture);
        break;
    }
}
