// Light and colour: the styles' names, the colour maps, sRGB to linear
// light and back, the lighting of a point of the surface, and the light of a
// triangle's sample and of a pixel from its samples (here, beside what they
// call, so that the compiler makes one piece of them).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <numbers>

#include "shade/shade.h"
#include "shade/shade_internal.h"

namespace {

constexpr const char* ShadeStyleNames[ShadeStyleCount] = {"wire", "hidden", "shaded", "shaded+wire"};

struct ShadeSrgb {
    uint8_t r, g, b;
};

// A perceptually even map from dark blue through green to yellow, by its
// stops at equal steps of height.
constexpr ShadeSrgb ShadeHeightStops[] = {
    {68, 1, 84},    {71, 45, 123},  {59, 82, 139},  {44, 114, 142}, {33, 145, 140},
    {40, 174, 128}, {94, 201, 98},  {173, 220, 48}, {253, 231, 37},
};
constexpr ShadeSrgb ShadeUniformFront{122, 164, 214};
constexpr ShadeSrgb ShadeBack{214, 128, 82};

// Entries of the table that turns linear light back into sRGB.
constexpr int ShadeEncodeSteps = 4096;

struct ShadeTables {
    float toLinear[256];
    uint8_t toSrgb[ShadeEncodeSteps + 1];
    ShadeLinear height[256];
    ShadeTables()
    {
        for (int i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            toLinear[i] = static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
        }
        for (int i = 0; i <= ShadeEncodeSteps; ++i) {
            const double l = static_cast<double>(i) / ShadeEncodeSteps;
            const double c = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
            toSrgb[i] = static_cast<uint8_t>(std::lround(std::clamp(c, 0.0, 1.0) * 255.0));
        }
        // The stops are blended in sRGB, as the map is defined.
        constexpr int last = static_cast<int>(std::size(ShadeHeightStops)) - 1;
        for (int i = 0; i < 256; ++i) {
            const double position = i / 255.0 * last;
            const int stop = std::min(static_cast<int>(position), last - 1);
            const double f = position - stop;
            const ShadeSrgb& a = ShadeHeightStops[stop];
            const ShadeSrgb& b = ShadeHeightStops[stop + 1];
            const auto mix = [&](uint8_t x, uint8_t y) {
                return toLinear[std::lround(x + (y - x) * f)];
            };
            height[i] = {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
        }
    }
};

// Made before the program starts, so that reading them needs no check.
const ShadeTables tables;

const ShadeTables& Tables()
{
    return tables;
}

ShadeLinear ShadeLinearOf(const ShadeSrgb& c)
{
    return {ShadeToLinear(c.r), ShadeToLinear(c.g), ShadeToLinear(c.b)};
}

// ShadeLight, here so that the light of a sample makes it in place.
[[gnu::always_inline]] inline ShadeLinear ShadeLightInline(const std::array<float, 3>& n, const ShadeLighting& lighting, const ShadeLinear& colour)
{
    const std::array<float, 3>& l = lighting.light;
    const std::array<float, 3>& h = lighting.half;
    const float diffuse = std::max(0.0f, n[0] * l[0] + n[1] * l[1] + n[2] * l[2]);
    float specular = std::max(0.0f, n[0] * h[0] + n[1] * h[1] + n[2] * h[2]);
    // The shininess is a power of two: squared that many times over.
    for (int power = 1; power < ShadeShininess; power *= 2)
        specular *= specular;
    specular *= ShadeSpecular;
    const float lit = ShadeAmbient + ShadeDiffuse * diffuse;
    return {colour.r * lit + specular, colour.g * lit + specular, colour.b * lit + specular};
}

// Four floats as one, for a vertex's normal and height side by side.
using ShadeFloat4 = float __attribute__((vector_size(16)));
static_assert(offsetof(ShadeVertex, height) == offsetof(ShadeVertex, normal) + 3 * sizeof(float));

// What the light of every sample of a scene shares, looked up once: its
// vertices, the light, and the colours of the back and of a uniform front.
struct ShadeShading {
    const ShadeVertex* vertices;
    ShadeLighting lighting;
    bool colourByHeight;
    ShadeLinear uniformFront, back;
};

ShadeShading ShadeShadingOf(const ShadeScene& scene)
{
    return {scene.vertices.data(), scene.lighting, scene.colourByHeight, ShadeLinearOf(ShadeUniformFront),
            ShadeBackColour()};
}

// The map's colour at height t (0 lowest .. 1 highest).
ShadeLinear ShadeHeightColour(float t)
{
    return Tables().height[static_cast<int>(std::clamp(t, 0.0f, 1.0f) * 255.0f + 0.5f)];
}

// What the pixels of count samples are blended with: the background, the
// same in linear light, and each sample's share of an opaque pixel.
struct ShadeBackdrop {
    ShadeRgba colour;
    ShadeLinear linear;
    float share;
};

ShadeBackdrop ShadeBackdropOf(const ShadeRgba& background, int count)
{
    return {background,
            {ShadeToLinear(background.r), ShadeToLinear(background.g), ShadeToLinear(background.b)},
            1.0f / static_cast<float>(count)};
}

// The unit normal of triangle t's plane in view space, towards the side it
// shows (its vertices are wound that way), or zero for a degenerate one:
// made only for the few samples whose vertices' normals cancel out.
std::array<float, 3> ShadeFaceNormal(const ShadeVertex* vertices, const ShadeTriangle& t)
{
    const ShadeVertex& a = vertices[static_cast<std::size_t>(t.vertex[0])];
    const ShadeVertex& b = vertices[static_cast<std::size_t>(t.vertex[1])];
    const ShadeVertex& c = vertices[static_cast<std::size_t>(t.vertex[2])];
    using Vector = std::array<double, 3>;
    const Vector ab{b.view[0] - a.view[0], b.view[1] - a.view[1], b.view[2] - a.view[2]};
    const Vector ac{c.view[0] - a.view[0], c.view[1] - a.view[1], c.view[2] - a.view[2]};
    const Vector n{ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2], ab[0] * ac[1] - ab[1] * ac[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(length > 0.0) || !std::isfinite(length))
        return {0.0f, 0.0f, 0.0f};
    return {static_cast<float>(n[0] / length), static_cast<float>(n[1] / length), static_cast<float>(n[2] / length)};
}

// ShadeSampleColour and ShadeResolve, here so that a row of pixels makes
// them in place.
[[gnu::always_inline]] inline ShadeLinear ShadeSampleColourInline(const ShadeShading& shading, const ShadeTriangle& t,
                                                                  const ShadeEdges& edges)
{
    // The normal and the height, weighted by the edge functions, all four
    // at once: each lane the same products and sums as one at a time.
    ShadeFloat4 mix{};
    for (std::size_t k = 0; k < 3; ++k) {
        const float weight = static_cast<float>(static_cast<double>(edges.e[k]) * t.inverseArea);
        ShadeFloat4 attributes;
        std::memcpy(&attributes, &shading.vertices[static_cast<std::size_t>(t.vertex[k])].normal, sizeof attributes);
        mix += weight * attributes;
    }
    std::array<float, 3> n{mix[0], mix[1], mix[2]};
    const float height = mix[3];
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // The back shows the other side of the normals.
    const float sign = t.back ? -1.0f : 1.0f;
    if (length > 1e-3f)
        n = {sign * n[0] / length, sign * n[1] / length, sign * n[2] / length};
    else
        n = ShadeFaceNormal(shading.vertices, t);
    const ShadeLinear colour = t.back ? shading.back : shading.colourByHeight ? ShadeHeightColour(height) : shading.uniformFront;
    return ShadeLightInline(n, shading.lighting, colour);
}

[[gnu::always_inline]] inline ShadeRgba ShadeResolveInline(const ShadeLinear& sum, int covered, int count,
                                                           const ShadeBackdrop& backdrop)
{
    const ShadeRgba& background = backdrop.colour;
    if (covered == 0)
        return background.a == 0 ? ShadeRgba{0, 0, 0, 0} : background;
    if (background.a == 0) {
        const float share = 1.0f / static_cast<float>(covered);
        return {ShadeToSrgb(sum.r * share), ShadeToSrgb(sum.g * share), ShadeToSrgb(sum.b * share),
                static_cast<uint8_t>((255 * covered + count / 2) / count)};
    }
    const float rest = static_cast<float>(count - covered);
    const float share = backdrop.share;
    return {ShadeToSrgb((sum.r + rest * backdrop.linear.r) * share), ShadeToSrgb((sum.g + rest * backdrop.linear.g) * share),
            ShadeToSrgb((sum.b + rest * backdrop.linear.b) * share), 255};
}

// ShadeResolveRow for Aa samples a pixel each way (0: the scene's count),
// made for each count so that the loops over a pixel's samples unroll.
template <int Aa>
void ShadeResolvePixels(const ShadeScene& scene, const ShadeRgba& background, int y, const int32_t* nearest,
                        const float* depth, ShadePicture& picture)
{
    const int aa = Aa > 0 ? Aa : scene.antiAlias;
    const int count = aa * aa;
    const std::size_t wide = static_cast<std::size_t>(scene.samplesWide);
    const ShadeTriangle* triangles = scene.triangles.data();
    const bool lit = scene.lit;
    const ShadeShading shading = ShadeShadingOf(scene);
    const ShadeBackdrop backdrop = ShadeBackdropOf(background, count);
    const ShadeRgba empty = lit ? ShadeResolveInline({}, 0, count, backdrop) : background;
    const int width = picture.width;
    const std::size_t first = static_cast<std::size_t>(y) * width;
    ShadeRgba* pixels = picture.pixels.data() + first;
    float* pictureDepth = picture.depth.data() + first;
    float* pictureSlope = picture.slope.data() + first;
    for (int x = 0; x < width; ++x) {
        ShadeLinear sum;
        int covered = 0;
        float nearestDepth = std::numeric_limits<float>::infinity(), slope = 0.0f;
        for (int dy = 0; dy < aa; ++dy)
            for (int dx = 0; dx < aa; ++dx) {
                const std::size_t s = static_cast<std::size_t>(dy) * wide + static_cast<std::size_t>(x) * aa + dx;
                if (depth[s] == std::numeric_limits<float>::infinity())
                    continue;
                const ShadeTriangle& t = triangles[nearest[s]];
                ++covered;
                if (lit) {
                    const ShadeLinear c = ShadeSampleColourInline(shading, t, ShadeEdgesAt(t, x * aa + dx, y * aa + dy));
                    sum.r += c.r;
                    sum.g += c.g;
                    sum.b += c.b;
                }
                if (depth[s] < nearestDepth) {
                    nearestDepth = depth[s];
                    slope = t.slope;
                }
            }
        pixels[x] = covered == 0 ? empty : lit ? ShadeResolveInline(sum, covered, count, backdrop) : background;
        pictureDepth[x] = nearestDepth;
        pictureSlope[x] = slope;
    }
}

}  // namespace

const char* ShadeStyleName(ShadeStyle style)
{
    return ShadeStyleNames[style];
}

bool ShadeStyleFromName(const char* name, ShadeStyle& style)
{
    for (int s = 0; s < ShadeStyleCount; ++s)
        if (std::strcmp(name, ShadeStyleNames[s]) == 0) {
            style = static_cast<ShadeStyle>(s);
            return true;
        }
    return false;
}

float ShadeToLinear(uint8_t value)
{
    return Tables().toLinear[value];
}

uint8_t ShadeToSrgb(float linear)
{
    const float clamped = std::clamp(linear, 0.0f, 1.0f);
    return Tables().toSrgb[static_cast<int>(clamped * ShadeEncodeSteps + 0.5f)];
}

ShadeLinear ShadeFrontColour(bool byHeight, float t)
{
    return byHeight ? ShadeHeightColour(t) : ShadeLinearOf(ShadeUniformFront);
}

ShadeLinear ShadeBackColour()
{
    return ShadeLinearOf(ShadeBack);
}

ShadeLighting ShadeLightingFor(double azimuth, double elevation)
{
    const double az = azimuth * std::numbers::pi / 180.0;
    const double el = elevation * std::numbers::pi / 180.0;
    const std::array<double, 3> light{std::sin(az) * std::cos(el), std::sin(el), std::cos(az) * std::cos(el)};
    // Halfway to the viewer (0, 0, 1); straight behind the surface it is the viewer's.
    std::array<double, 3> half{light[0], light[1], light[2] + 1.0};
    const double length = std::sqrt(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]);
    half = length > 1e-9 ? std::array<double, 3>{half[0] / length, half[1] / length, half[2] / length}
                         : std::array<double, 3>{0.0, 0.0, 1.0};
    return {{static_cast<float>(light[0]), static_cast<float>(light[1]), static_cast<float>(light[2])},
            {static_cast<float>(half[0]), static_cast<float>(half[1]), static_cast<float>(half[2])}};
}

ShadeLinear ShadeLight(const std::array<float, 3>& n, const ShadeLighting& lighting, const ShadeLinear& colour)
{
    return ShadeLightInline(n, lighting, colour);
}

ShadeLinear ShadeSampleColour(const ShadeScene& scene, const ShadeTriangle& t, const ShadeEdges& edges)
{
    return ShadeSampleColourInline(ShadeShadingOf(scene), t, edges);
}

ShadeRgba ShadeResolve(const ShadeLinear& sum, int covered, int count, const ShadeRgba& background)
{
    return ShadeResolveInline(sum, covered, count, ShadeBackdropOf(background, count));
}

void ShadeResolveRow(const ShadeScene& scene, const ShadeRgba& background, int y, const int32_t* nearest,
                     const float* depth, ShadePicture& picture)
{
    switch (scene.antiAlias) {
    case 1:
        ShadeResolvePixels<1>(scene, background, y, nearest, depth, picture);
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
