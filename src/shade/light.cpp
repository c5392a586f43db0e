// Light and colour: the styles' names, the colour maps, sRGB to linear
// light and back, the lighting of a point of the surface, and the light of a
// triangle's sample and of a pixel from its samples, one at a time (the row
// resolve, resolve.cpp, makes a row's at once with the same operations).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>

#include "shade/light_internal.h"
#include "shade/shade.h"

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

ShadeLinear ShadeLinearOf(const ShadeSrgb& c)
{
    return {ShadeToLinear(c.r), ShadeToLinear(c.g), ShadeToLinear(c.b)};
}

// The map's colour at height t (0 lowest .. 1 highest).
ShadeLinear ShadeHeightColour(float t)
{
    return ShadeColourTables.height[static_cast<int>(std::clamp(t, 0.0f, 1.0f) * 255.0f + 0.5f)];
}

}  // namespace

ShadeTables::ShadeTables()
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

const ShadeTables ShadeColourTables;

ShadeShading ShadeShadingOf(const ShadeScene& scene)
{
    return {scene.vertices.data(), scene.lighting, scene.colourByHeight, ShadeLinearOf(ShadeUniformFront),
            ShadeBackColour()};
}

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
    return ShadeColourTables.toLinear[value];
}

uint8_t ShadeToSrgb(float linear)
{
    return ShadeEncode(linear);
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

ShadeLinear ShadeSampleColour(const ShadeScene& scene, const ShadeTriangle& t, const ShadeEdges& edges)
{
    const ShadeShading shading = ShadeShadingOf(scene);
    const ShadeFloat4 mix = ShadeSampleMix(shading, t, edges);
    std::array<float, 3> n{mix[0], mix[1], mix[2]};
    const float height = mix[3];
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // The back shows the other side of the normals.
    const float sign = t.back ? -1.0f : 1.0f;
    if (length > ShadeShortestMix)
        n = {sign * n[0] / length, sign * n[1] / length, sign * n[2] / length};
    else
        n = ShadeFaceNormal(shading.vertices, t);
    const ShadeLinear colour = t.back ? shading.back : shading.colourByHeight ? ShadeHeightColour(height) : shading.uniformFront;
    return ShadeLight(n, shading.lighting, colour);
}

ShadeRgba ShadeResolve(const ShadeLinear& sum, int covered, int count, const ShadeRgba& background)
{
    return ShadeResolveInline(sum, covered, count, ShadeBackdropOf(background, count));
}
