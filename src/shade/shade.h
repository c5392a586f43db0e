// The shaded picture: the surface sampled on a grid with its exact normals,
// drawn as lit, opaque triangles through a depth buffer in true colour, under
// the same view matrix and view-window mapping as the wire frame; and the
// iso-lines drawn through the same depth buffer, so that what lies behind the
// surface is hidden.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "config/config.h"
#include "view/view.h"

// ---------------------------------------------------------------- styles

// How the picture is drawn. Wire is the see-through wire frame of Redraw.
enum ShadeStyle {
    ShadeWire,        // every iso-line, front and back, in the adapter's colours
    ShadeHidden,      // the iso-lines with the parts behind the surface removed
    ShadeShaded,      // the lit surface
    ShadeShadedWire,  // the lit surface with its visible iso-lines over it
};
constexpr int ShadeStyleCount = 4;
// The style's name as the user types it ("wire", "hidden", "shaded", "shaded+wire").
const char* ShadeStyleName(ShadeStyle style);
// True and the style for a known name.
bool ShadeStyleFromName(const char* name, ShadeStyle& style);

// ---------------------------------------------------------------- the grid

// One grid point: where it lies and its unit normal (Pu x Pv), in object
// coordinates. The normal is zero where none could be made.
struct ShadePoint {
    float x, y, z;
    float nx, ny, nz;
    bool good;  // the point could be evaluated
};

// The surface sampled on nu x nv points, u varying fastest: point (i, j) at
// u = UMin + i / (nu - 1) (UMax - UMin), and v likewise.
struct ShadeGrid {
    int nu = 0, nv = 0;
    std::vector<ShadePoint> points;
    const ShadePoint& At(int i, int j) const { return points[static_cast<std::size_t>(j) * nu + i]; }
};

// Samples the surface's trees on nu x nv points with the compiled program.
// The normals come from the six derivatives; where a derivative cannot be
// made, faults, or the tangents' cross product is zero, from the grid
// neighbours. A point that faults is left out (and every triangle at it).
// Raises nothing; leaves the engine's flags and messages as they were.
void ShadeSampleGrid(const ExprTrees& trees, const SamplingSettings& settings, int nu, int nv,
                     ShadeGrid& grid);

// ---------------------------------------------------------------- the picture

// How object coordinates reach the picture: through the view matrix into
// real coordinates, then the view window's pixel mapping, scaled by scaleX
// and scaleY picture pixels per screen pixel and moved so that the view
// window's top left corner lands on (left, top).
struct ShadeFrame {
    Matrix4 view{};
    double scaleX = 1.0, scaleY = 1.0;
    double left = 0.0, top = 0.0;
    int width = 0, height = 0;           // the picture's size
    int windowLeft = 0, windowTop = 0;   // the view window's first screen pixel
    int windowWidth = 0, windowHeight = 0;  // and its size in screen pixels
};

// The frame of a picture of width x height pixels showing the view window at
// scaleX x scaleY picture pixels per screen pixel, centred (graphics must be on).
ShadeFrame ShadeFrameForView(const Matrix4& view, double scaleX, double scaleY, int width, int height);
// The largest scale at which the view window fits width x height when a
// screen pixel is stretched by `tall` down the picture.
double ShadeFitScale(int width, int height, double tall);
// The picture's size for the view window at those scales, rounded up.
void ShadeWindowSize(double scaleX, double scaleY, int& width, int& height);

// A colour of 8 bits per channel in sRGB, and its opacity.
struct ShadeRgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

// What the picture looks like besides its geometry.
struct ShadeLook {
    ShadeStyle style = ShadeShaded;
    bool colourByHeight = true;   // a perceptually even map of z, or one colour
    double lightAzimuth = -30.0;  // degrees, to the right of the viewer's line of sight
    double lightElevation = 35.0; // degrees above it
    int antiAlias = 1;            // samples per pixel along each axis: 1, 2 or 4
    ShadeRgba background{};       // an alpha of 0 keeps uncovered pixels transparent
    ShadeRgba lineColour{};       // the iso-lines of the hidden styles
    int threads = 0;              // 0: every core
};

// A picture in true colour with its depth: per pixel the distance of the
// nearest surface (larger is farther, infinity where none) and how fast that
// distance changes from one pixel to the next there.
struct ShadePicture {
    int width = 0, height = 0;
    std::vector<ShadeRgba> pixels;
    std::vector<float> depth;
    std::vector<float> slope;
    float depthSpan = 0;  // the surface's distances from nearest to farthest
    ShadeRgba& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The surface of the grid drawn into a new picture of the frame's size: lit
// for the shaded styles, only its depth (on the background) for hidden.
void ShadeRender(const ShadeGrid& grid, const ShadeFrame& frame, const ShadeLook& look, ShadePicture& picture);
// The iso-lines drawn over the picture where the depth buffer shows them.
void ShadeDrawLines(std::span<const std::span<const IsoSample>> lines, const ShadeFrame& frame,
                    const ShadeLook& look, ShadePicture& picture);
// Lays the view window's picture of the adapter's screen (the K-times page,
// pageWidth wide, with its view window at pixel (windowLeft, windowTop) of the
// page) over the picture: each pixel that is not the background colour 0
// covers the picture in its palette colour.
void ShadeOverlay(const uint8_t* page, int pageWidth, int k, int windowLeft, int windowTop,
                  std::span<const ShadeRgba> palette, const ShadeFrame& frame, ShadePicture& picture);

// The axes over the picture: Redraw's, a box around the surface with ticks
// and numbers, or none.
enum ShadeAxes {
    ShadeAxesPlain,
    ShadeAxesBox,
    ShadeAxesNone,
};

// What ShadeViewPicture draws besides the look: the grid (0: the samples of
// a line each way), the axes, the picture's size and scales (ShadeFrame), and
// whether the background is the adapter's colour 0 instead of the look's.
struct ShadeViewOptions {
    ShadeLook look;
    const ShadeGrid* grid = nullptr;  // the surface already sampled, or null
    int gridU = 0, gridV = 0;
    ShadeAxes axes = ShadeAxesPlain;
    double scaleX = 1.0, scaleY = 1.0;
    int width = 0, height = 0;
    bool adapterBackground = true;
};

// The view window's picture in true colour: the surface of the style (lit,
// or its depth alone for hidden), its visible iso-lines, and the adapter's
// view window over it where that is not background: the axes and captions
// (drawn there for it and the screen put back after), or in the wire style
// the wire frame as it stands. The surface must have been drawn (its
// iso-lines stored) under its present matrix; unarmed, as ViewDrawAxes.
// Drawn into picture, whose buffers are used again: a picture of the size of
// the last allocates nothing.
void ShadeViewPicture(const SurfaceState& surface, const SamplingSettings& settings, const ShadeViewOptions& options,
                      ShadePicture& picture);

// ---------------------------------------------------------------- the stages
// The steps of ShadeRender one by one, for the tests' plain renderer to put
// together in its own way and compare with.

// Light, colours and the transfer of 8-bit sRGB to linear light and back.
struct ShadeLinear {
    float r = 0, g = 0, b = 0;
};
float ShadeToLinear(uint8_t value);
uint8_t ShadeToSrgb(float linear);
// The lighting: ambient + diffuse + a small specular of this strength.
constexpr float ShadeAmbient = 0.18f;
constexpr float ShadeDiffuse = 0.82f;
constexpr float ShadeSpecular = 0.25f;
constexpr int ShadeShininess = 32;
// The colour of the front at height t (0 lowest .. 1 highest) or uniform,
// and of the back of the surface.
ShadeLinear ShadeFrontColour(bool byHeight, float t);
ShadeLinear ShadeBackColour();
// The unit vector towards the light, in view coordinates (x right, y up, z
// towards the viewer), for the azimuth and elevation in degrees, and the unit
// vector halfway between it and the viewer's, where the highlight is.
struct ShadeLighting {
    std::array<float, 3> light, half;
};
ShadeLighting ShadeLightingFor(double azimuth, double elevation);
// The light the unit normal n sends to the viewer, for a surface colour.
ShadeLinear ShadeLight(const std::array<float, 3>& n, const ShadeLighting& lighting, const ShadeLinear& colour);

// Sub-pixel steps of the rasteriser's fixed-point positions.
constexpr int ShadeSubPixels = 16;

// A grid point through the frame: picture position (pixels), distance from
// the viewer, view-space position and unit normal, and its height 0..1. What
// lighting a sample reads comes first.
struct ShadeVertex {
    std::array<float, 3> normal;
    float height;
    double px, py;
    std::array<float, 3> view;
    float depth;
    bool good;
};

// One triangle ready to raster at antiAlias samples a pixel: fixed-point
// sample positions wound so that each edge function is positive inside,
// its vertices, whether it shows its back, the samples it may cover, and in
// how many vectors of samples a row the rasteriser draws them (0: one at a
// time). Two cache lines: what finding its samples reads fills the first,
// what lighting them reads the second.
struct alignas(64) ShadeTriangle {
    std::array<int64_t, 3> x, y;
    int minX, maxX, minY, maxY;
    int narrowGroups;
    double depthOrigin, depthStepX, depthStepY;  // distance = origin + stepY sy + stepX sx
    double inverseArea;
    std::array<int32_t, 3> vertex;
    float slope;  // largest change of depth per picture pixel
    bool back;
};
static_assert(sizeof(ShadeTriangle) == 128);

// What ShadeRender draws: vertices, triangles in their drawing order, the
// light, and the size in samples.
struct ShadeScene {
    std::vector<ShadeVertex> vertices;
    std::vector<ShadeTriangle> triangles;
    ShadeLighting lighting{};
    int antiAlias = 1;
    int samplesWide = 0, samplesHigh = 0;
    bool lit = true;
    bool colourByHeight = true;
    float depthSpan = 0;
};
void ShadeBuildScene(const ShadeGrid& grid, const ShadeFrame& frame, const ShadeLook& look, ShadeScene& scene);

// The edge function of the edge a -> b at p, positive on the triangle's side.
inline int64_t ShadeEdgeAt(int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t px, int64_t py)
{
    return (px - ax) * (by - ay) - (py - ay) * (bx - ax);
}
// Whether the edge from (x0, y0) to (x1, y1) owns the samples on it: with
// the triangles' winding a left edge goes down and a top edge left.
inline bool ShadeOwnsEdge(int64_t x0, int64_t y0, int64_t x1, int64_t y1)
{
    return y1 > y0 || (y1 == y0 && x1 < x0);
}
// The three edge functions of the triangle at the centre of sample (sx, sy),
// edge k opposite vertex k.
struct ShadeEdges {
    std::array<int64_t, 3> e;
};
// With d = p - v for each vertex v, the edge function of a -> b is the same
// integer as dx(b) dy(a) - dx(a) dy(b), which needs two products an edge and
// the three offsets once. It is made in unsigned arithmetic, which wraps:
// equal modulo 2^64, it is exactly ShadeEdgeAt's value wherever that fits.
inline ShadeEdges ShadeEdgesAt(const ShadeTriangle& t, int sx, int sy)
{
    const uint64_t px = static_cast<uint64_t>(static_cast<int64_t>(sx) * ShadeSubPixels + ShadeSubPixels / 2);
    const uint64_t py = static_cast<uint64_t>(static_cast<int64_t>(sy) * ShadeSubPixels + ShadeSubPixels / 2);
    std::array<uint64_t, 3> dx, dy;
    for (std::size_t k = 0; k < 3; ++k) {
        dx[k] = px - static_cast<uint64_t>(t.x[k]);
        dy[k] = py - static_cast<uint64_t>(t.y[k]);
    }
    ShadeEdges edges;
    for (std::size_t k = 0; k < 3; ++k) {
        const std::size_t from = (k + 1) % 3, to = (k + 2) % 3;
        edges.e[k] = static_cast<int64_t>(dx[to] * dy[from] - dx[from] * dy[to]);
    }
    return edges;
}
// Whether the triangle covers sample (sx, sy), with its edge functions there:
// each positive, or zero on an edge that owns its points (the top-left rule).
inline bool ShadeCovers(const ShadeTriangle& t, int sx, int sy, ShadeEdges& edges)
{
    edges = ShadeEdgesAt(t, sx, sy);
    for (std::size_t k = 0; k < 3; ++k) {
        const std::size_t from = (k + 1) % 3, to = (k + 2) % 3;
        if (edges.e[k] < 0 || (edges.e[k] == 0 && !ShadeOwnsEdge(t.x[from], t.y[from], t.x[to], t.y[to])))
            return false;
    }
    return true;
}
// The triangle's distance at sample (sx, sy), from the plane of its vertices'.
inline float ShadeDepthAt(const ShadeTriangle& t, int sx, int sy)
{
    return static_cast<float>((t.depthOrigin + t.depthStepY * sy) + t.depthStepX * sx);
}
// The light from the triangle at a covered sample, in linear light.
ShadeLinear ShadeSampleColour(const ShadeScene& scene, const ShadeTriangle& t, const ShadeEdges& edges);
// One picture pixel from its samples: the sum of the covered samples' light,
// how many of the count were covered, and the background.
ShadeRgba ShadeResolve(const ShadeLinear& sum, int covered, int count, const ShadeRgba& background);
// The object point through the frame: picture position and distance.
struct ShadeProjected {
    double px, py;
    double depth;
    bool good;
};
ShadeProjected ShadeProject(const ShadeFrame& frame, double x, double y, double z);
