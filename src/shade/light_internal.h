// What the light's stage functions (light.cpp) and the row resolve
// (resolve.cpp) share: the colour tables, what the light of every sample of
// a scene shares, a covered sample's normal and height, and a pixel from its
// samples' light. The last two are here so that a row's pixels make them in
// place.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstring>

#include "shade/shade.h"
#include "shade/shade_internal.h"

// Entries of the table that turns linear light back into sRGB.
constexpr int ShadeEncodeSteps = 4096;

// 8-bit sRGB to linear light and back, and the height map's colours.
struct ShadeTables {
    float toLinear[256];
    uint8_t toSrgb[ShadeEncodeSteps + 1];
    ShadeLinear height[256];
    ShadeTables();
};
// Made before the program starts, so that reading them needs no check.
extern const ShadeTables ShadeColourTables;

// ShadeToSrgb: the clamp, the step of the table, its entry.
inline uint8_t ShadeEncode(float linear)
{
    const float clamped = std::clamp(linear, 0.0f, 1.0f);
    return ShadeColourTables.toSrgb[static_cast<int>(clamped * ShadeEncodeSteps + 0.5f)];
}

// A vertex's normal and height are read as one ShadeFloat4.
static_assert(offsetof(ShadeVertex, height) == offsetof(ShadeVertex, normal) + 3 * sizeof(float));

// What the light of every sample of a scene shares, looked up once: its
// vertices, the light, and the colours of the back and of a uniform front.
struct ShadeShading {
    const ShadeVertex* vertices;
    ShadeLighting lighting;
    bool colourByHeight;
    ShadeLinear uniformFront, back;
};
ShadeShading ShadeShadingOf(const ShadeScene& scene);

// What the pixels of count samples are blended with: the background, the
// same in linear light, and each sample's share of an opaque pixel.
struct ShadeBackdrop {
    ShadeRgba colour;
    ShadeLinear linear;
    float share;
};
inline ShadeBackdrop ShadeBackdropOf(const ShadeRgba& background, int count)
{
    return {background,
            {ShadeToLinear(background.r), ShadeToLinear(background.g), ShadeToLinear(background.b)},
            1.0f / static_cast<float>(count)};
}

// The unit normal of triangle t's plane in view space, towards the side it
// shows (its vertices are wound that way), or zero for a degenerate one:
// made only for the few samples whose vertices' normals cancel out.
inline std::array<float, 3> ShadeFaceNormal(const ShadeVertex* vertices, const ShadeTriangle& t)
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

// The normal and the height at a covered sample, weighted by the edge
// functions, all four at once: each lane the same products and sums as one
// at a time.
[[gnu::always_inline]] inline ShadeFloat4 ShadeSampleMix(const ShadeShading& shading, const ShadeTriangle& t,
                                                         const ShadeEdges& edges)
{
    ShadeFloat4 mix{};
    for (std::size_t k = 0; k < 3; ++k) {
        const float weight = static_cast<float>(static_cast<double>(edges.e[k]) * t.inverseArea);
        ShadeFloat4 attributes;
        std::memcpy(&attributes, &shading.vertices[static_cast<std::size_t>(t.vertex[k])].normal, sizeof attributes);
        mix += weight * attributes;
    }
    return mix;
}

// Below this length the vertices' normals have cancelled out: the sample
// takes its triangle's plane instead.
constexpr float ShadeShortestMix = 1e-3f;

// ShadeResolve, with what the pixels are blended with looked up once.
[[gnu::always_inline]] inline ShadeRgba ShadeResolveInline(const ShadeLinear& sum, int covered, int count,
                                                           const ShadeBackdrop& backdrop)
{
    const ShadeRgba& background = backdrop.colour;
    if (covered == 0)
        return background.a == 0 ? ShadeRgba{0, 0, 0, 0} : background;
    if (background.a == 0) {
        const float share = 1.0f / static_cast<float>(covered);
        return {ShadeEncode(sum.r * share), ShadeEncode(sum.g * share), ShadeEncode(sum.b * share),
                static_cast<uint8_t>((255 * covered + count / 2) / count)};
    }
    const float rest = static_cast<float>(count - covered);
    const float share = backdrop.share;
    return {ShadeEncode((sum.r + rest * backdrop.linear.r) * share), ShadeEncode((sum.g + rest * backdrop.linear.g) * share),
            ShadeEncode((sum.b + rest * backdrop.linear.b) * share), 255};
}
