// The shaded picture against a plain renderer kept here as the reference: one
// triangle at a time over its samples, its own coverage test, no bands and
// no threads. Every example in every style that draws through the depth
// buffer, at several sizes and sample counts, and the densest torus, give the
// same pixels, depths and slopes. Beside it the properties of the fill rule,
// of the light and of the hidden lines, measured on pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "shade/shade.h"
#include "ui/ui.h"
#include "ui/ui_test_support.h"
#include "shade/shade_test_support.h"

namespace {

// Graphics sends the standard output to the null device: failures go to stderr.
const bool reporterInstalled = uitest::InstallFailureReporter();

// ---------------------------------------------------------------- the reference

// The edge function of the edge a -> b at p, positive on the inner side.
int64_t ReferenceEdge(int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t px, int64_t py)
{
    return (px - ax) * (by - ay) - (py - ay) * (bx - ax);
}

// A sample on an edge belongs to the triangle when the edge is a left edge
// (going down the picture) or a top edge (level, going left).
bool ReferenceCovers(const ShadeTriangle& t, int sx, int sy, ShadeEdges& edges)
{
    const int64_t px = sx * 16LL + 8, py = sy * 16LL + 8;
    for (int k = 0; k < 3; ++k) {
        const int a = (k + 1) % 3, b = (k + 2) % 3;
        const int64_t e = ReferenceEdge(t.x[a], t.y[a], t.x[b], t.y[b], px, py);
        const bool owned = t.y[b] > t.y[a] || (t.y[b] == t.y[a] && t.x[b] < t.x[a]);
        if (e < 0 || (e == 0 && !owned))
            return false;
        edges.e[static_cast<std::size_t>(k)] = e;
    }
    return true;
}

void ReferenceRender(const ShadeGrid& grid, const ShadeFrame& frame, const ShadeLook& look, ShadePicture& picture)
{
    // The scene made on one thread, too.
    ShadeLook plain = look;
    plain.threads = 1;
    ShadeScene scene;
    ShadeBuildScene(grid, frame, plain, scene);
    const int wide = scene.samplesWide, high = scene.samplesHigh, aa = scene.antiAlias;
    const std::size_t samples = static_cast<std::size_t>(wide) * high;
    std::vector<float> depth(samples, std::numeric_limits<float>::infinity());
    std::vector<int> nearest(samples, -1);
    std::vector<ShadeEdges> edges(samples);
    for (std::size_t index = 0; index < scene.triangles.size(); ++index) {
        const ShadeTriangle& t = scene.triangles[index];
        for (int sy = t.minY; sy <= t.maxY; ++sy)
            for (int sx = t.minX; sx <= t.maxX; ++sx) {
                ShadeEdges e;
                if (!ReferenceCovers(t, sx, sy, e))
                    continue;
                const float d = ShadeDepthAt(t, sx, sy);
                const std::size_t s = static_cast<std::size_t>(sy) * wide + sx;
                if (d < depth[s]) {
                    depth[s] = d;
                    nearest[s] = static_cast<int>(index);
                    edges[s] = e;
                }
            }
    }
    picture.width = frame.width;
    picture.height = frame.height;
    picture.pixels.assign(static_cast<std::size_t>(frame.width) * frame.height, look.background);
    picture.depth.assign(picture.pixels.size(), std::numeric_limits<float>::infinity());
    picture.slope.assign(picture.pixels.size(), 0.0f);
    picture.depthSpan = scene.depthSpan;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            ShadeLinear sum;
            int covered = 0;
            const std::size_t p = static_cast<std::size_t>(y) * frame.width + x;
            for (int dy = 0; dy < aa; ++dy)
                for (int dx = 0; dx < aa; ++dx) {
                    const std::size_t s = static_cast<std::size_t>(y * aa + dy) * wide + x * aa + dx;
                    if (nearest[s] < 0)
                        continue;
                    const ShadeTriangle& t = scene.triangles[static_cast<std::size_t>(nearest[s])];
                    ++covered;
                    if (scene.lit) {
                        const ShadeLinear c = ShadeSampleColour(scene, t, edges[s]);
                        sum.r += c.r;
                        sum.g += c.g;
                        sum.b += c.b;
                    }
                    if (depth[s] < picture.depth[p]) {
                        picture.depth[p] = depth[s];
                        picture.slope[p] = t.slope;
                    }
                }
            if (scene.lit)
                picture.pixels[p] = ShadeResolve(sum, covered, aa * aa, look.background);
        }
}

// ---------------------------------------------------------------- surfaces

struct Surface {
    std::string name;
    ExprTrees trees{};
    SamplingSettings settings;
    Surface(std::string label, const std::array<std::string, 3>& sources, SamplingSettings s)
        : name(std::move(label)), settings(s)
    {
        for (std::size_t k = 0; k < 3; ++k) {
            ExprText text{};
            std::snprintf(text.data(), text.size(), "%s", sources[k].c_str());
            trees[k] = ExprParse(text);
            EXPECT_NE(trees[k], nullptr) << sources[k];
        }
    }
    Surface(const Surface&) = delete;
    ~Surface()
    {
        for (ExprTree* tree : trees)
            ExprFree(tree);
    }
};

std::vector<std::unique_ptr<Surface>> Examples()
{
    std::vector<std::unique_ptr<Surface>> surfaces;
    for (const auto& entry : std::filesystem::directory_iterator(VARILUME_SOURCE_DIR "/examples")) {
        if (entry.path().extension() != ".fun")
            continue;
        std::ifstream in(entry.path());
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line[0] != '#')
                lines.push_back(line);
        SamplingSettings s;
        s.UMin = std::stod(lines[3]);
        s.UMax = std::stod(lines[4]);
        s.VMin = std::stod(lines[5]);
        s.VMax = std::stod(lines[6]);
        s.NumOfIsoLines = static_cast<int16_t>(std::stoi(lines[7]));
        s.NumOfSamples = static_cast<int16_t>(std::stoi(lines[8]));
        surfaces.push_back(std::make_unique<Surface>(entry.path().filename().string(),
                                                     std::array<std::string, 3>{lines[0], lines[1], lines[2]}, s));
    }
    return surfaces;
}

// Iso-lines of the surface as Redraw stores them, for the hidden styles.
std::vector<std::vector<IsoSample>> IsoLines(const Surface& s, int lines, int samples)
{
    std::vector<std::vector<IsoSample>> out;
    const SamplingSettings& g = s.settings;
    for (int direction = 0; direction < 2; ++direction)
        for (int q = 0; q < lines; ++q) {
            std::vector<IsoSample> line;
            for (int i = 0; i < samples; ++i) {
                const double a = static_cast<double>(q) / (lines - 1), b = static_cast<double>(i) / (samples - 1);
                const double u = g.UMin + (direction == 0 ? a : b) * (g.UMax - g.UMin);
                const double v = g.VMin + (direction == 0 ? b : a) * (g.VMax - g.VMin);
                ExprSetParam(u, ExprParamU);
                ExprSetParam(v, ExprParamV);
                line.push_back({static_cast<float>(ExprEval(s.trees[0])), static_cast<float>(ExprEval(s.trees[1])),
                                static_cast<float>(ExprEval(s.trees[2]))});
            }
            out.push_back(line);
        }
    return out;
}

std::vector<std::span<const IsoSample>> Spans(const std::vector<std::vector<IsoSample>>& lines)
{
    return {lines.begin(), lines.end()};
}

class ShadeTest : public shadetest::GraphicsSuite {
protected:
    static Matrix4 DefaultView()
    {
        Matrix4 m;
        MatDefaultView(m);
        return m;
    }

    static ShadeFrame Frame(int width, int height, const Matrix4& view)
    {
        return ShadeFrameForView(view, ShadeFitScale(width, height, 1.0), ShadeFitScale(width, height, 1.0), width,
                                 height);
    }
};

void ExpectSamePictures(const ShadePicture& want, const ShadePicture& got, const std::string& label)
{
    ASSERT_EQ(want.pixels.size(), got.pixels.size()) << label;
    std::size_t differing = 0, first = want.pixels.size();
    for (std::size_t p = 0; p < want.pixels.size(); ++p) {
        const ShadeRgba& a = want.pixels[p];
        const ShadeRgba& b = got.pixels[p];
        const bool same = a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a &&
                          std::memcmp(&want.depth[p], &got.depth[p], sizeof(float)) == 0 &&
                          want.slope[p] == got.slope[p];
        if (!same) {
            ++differing;
            first = std::min(first, p);
        }
    }
    EXPECT_EQ(differing, 0u) << label << ": first at pixel " << first % want.width << ", " << first / want.width;
}

TEST_F(ShadeTest, EveryExampleInEveryDepthStyleIsTheReferencePicture)
{
    struct Size {
        int width, height, antiAlias, threads;
    };
    constexpr Size sizes[] = {{97, 61, 1, 3}, {320, 240, 2, 0}, {211, 400, 4, 2}};
    for (const auto& s : Examples()) {
        ShadeGrid grid;
        ShadeSampleGrid(s->trees, s->settings, s->settings.NumOfSamples, s->settings.NumOfSamples, grid);
        const auto lines = IsoLines(*s, s->settings.NumOfIsoLines, s->settings.NumOfSamples);
        for (const ShadeStyle style : {ShadeHidden, ShadeShaded, ShadeShadedWire})
            for (const Size& size : sizes) {
                ShadeLook look;
                look.style = style;
                look.antiAlias = size.antiAlias;
                look.threads = size.threads;
                look.colourByHeight = size.antiAlias != 4;
                look.lineColour = {255, 255, 255, 255};
                const ShadeFrame frame = Frame(size.width, size.height, DefaultView());
                ShadePicture want, got;
                ReferenceRender(grid, frame, look, want);
                ShadeRender(grid, frame, look, got);
                if (style != ShadeShaded) {
                    ShadeDrawLines(Spans(lines), frame, look, want);
                    ShadeDrawLines(Spans(lines), frame, look, got);
                }
                ExpectSamePictures(want, got,
                                   s->name + " " + ShadeStyleName(style) + " " + std::to_string(size.width) + "x" +
                                       std::to_string(size.height) + " aa " + std::to_string(size.antiAlias));
            }
    }
}

TEST_F(ShadeTest, TheDensestTorusIsTheReferencePictureOnOneThreadAndOnMany)
{
    const Surface torus("torus", {"(0.5+0.25*cos(v))*cos(u)", "(0.5+0.25*cos(v))*sin(u)", "0.25*sin(v)"},
                        SamplingSettings{0.0, 6.283185, 0.0, 6.283185, 1000, 100, 0});
    ShadeGrid grid;
    ShadeSampleGrid(torus.trees, torus.settings, 1000, 100, grid);
    for (const int threads : {1, 4}) {
        ShadeLook look;
        look.threads = threads;
        look.antiAlias = 2;
        const ShadeFrame frame = Frame(640, 480, DefaultView());
        ShadePicture want, got;
        ReferenceRender(grid, frame, look, want);
        ShadeRender(grid, frame, look, got);
        ExpectSamePictures(want, got, "torus 1000x100 on " + std::to_string(threads));
    }
}

// Sample counts no look takes: at three samples a pixel a triangle's bands
// come from a division; at seventeen a pixel holds more samples than the
// light takes at once (on a small picture, its samples being many).
TEST_F(ShadeTest, OtherSampleCountsAreTheReferencePicture)
{
    const Surface torus("torus", {"(0.5+0.25*cos(v))*cos(u)", "(0.5+0.25*cos(v))*sin(u)", "0.25*sin(v)"},
                        SamplingSettings{0.0, 6.283185, 0.0, 6.283185, 200, 60, 0});
    ShadeGrid grid;
    ShadeSampleGrid(torus.trees, torus.settings, 200, 60, grid);
    const struct {
        int antiAlias, width, height;
        ShadeRgba background;
    } cases[] = {
        {3, 150, 110, {}},
        {17, 30, 22, {}},
        {17, 30, 22, {255, 255, 255, 0}},
    };
    for (const auto& c : cases)
        for (const int threads : {1, 3}) {
            ShadeLook look;
            look.threads = threads;
            look.antiAlias = c.antiAlias;
            look.background = c.background;
            const ShadeFrame frame = Frame(c.width, c.height, DefaultView());
            ShadePicture want, got;
            ReferenceRender(grid, frame, look, want);
            ShadeRender(grid, frame, look, got);
            ExpectSamePictures(want, got,
                               "torus at " + std::to_string(c.antiAlias) + " samples a pixel, alpha " +
                                   std::to_string(c.background.a) + ", on " + std::to_string(threads));
        }
}

// A grid placed by hand through the plain view's mapping (affine): points
// on a lattice of eighth pixels, so that at every sample count edges run
// level and upright through sample centres and vertices sit on them, jittered
// so that triangles fold over each other and show their backs; some far
// outside the picture, so that long slivers cross it; a few with no normal.
ShadeGrid LatticeGrid(const ShadeFrame& frame, int nu, int nv, double jitter, double far, std::mt19937& random)
{
    const ShadeProjected origin = ShadeProject(frame, 0, 0, 0), unit = ShadeProject(frame, 1, 1, 0);
    const double ax = unit.px - origin.px, ay = unit.py - origin.py;
    std::uniform_int_distribution<int> eighths(static_cast<int>(-8 * jitter), static_cast<int>(8 * jitter));
    std::uniform_real_distribution<float> unitRange(-1.0f, 1.0f);
    std::uniform_int_distribution<int> percent(0, 99);
    ShadeGrid grid;
    grid.nu = nu;
    grid.nv = nv;
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            double px = std::round(8.0 * frame.width * i / (nu - 1)) / 8 + eighths(random) / 8.0;
            // Every third row of points stays level.
            double py = std::round(8.0 * frame.height * j / (nv - 1)) / 8 + (j % 3 == 0 ? 0 : eighths(random) / 8.0);
            if (percent(random) < 4) {
                px += (percent(random) < 50 ? -far : far);
                py += (percent(random) < 50 ? -far : far) / 3;
            }
            ShadePoint p{};
            p.x = static_cast<float>((px - origin.px) / ax);
            p.y = static_cast<float>((py - origin.py) / ay);
            p.z = unitRange(random);
            p.nx = unitRange(random);
            p.ny = unitRange(random);
            p.nz = percent(random) < 3 ? 0.0f : unitRange(random);
            if (p.nz == 0.0f)
                p.nx = p.ny = 0.0f;
            p.good = percent(random) != 0;
            grid.points.push_back(p);
        }
    return grid;
}

// The cases the surfaces of the examples rarely make: samples exactly on
// edges and vertices, level edges, triangles wider and taller than a band,
// slivers from far outside, folds, every sample count, both kinds of
// background.
TEST_F(ShadeTest, HandPlacedGridsAreTheReferencePicture)
{
    struct Case {
        int width, height, nu, nv;
        double jitter, far;  // pixels
    };
    constexpr Case cases[] = {
        {64, 48, 3, 3, 0.0, 0.0},        // two triangles a quad, each wider than a band
        {96, 80, 13, 11, 0.5, 0.0},      // small jitter on the lattice
        {120, 90, 17, 15, 12.0, 0.0},    // folds
        {150, 70, 9, 9, 3.0, 400000.0},  // slivers from far outside
    };
    std::mt19937 random(7);
    Matrix4 view;
    MatIdentity(view);
    for (const Case& c : cases)
        for (const int aa : {1, 2, 4}) {
            const ShadeFrame frame = Frame(c.width, c.height, view);
            const ShadeGrid grid = LatticeGrid(frame, c.nu, c.nv, c.jitter, c.far, random);
            for (const ShadeStyle style : {ShadeHidden, ShadeShaded})
                for (const ShadeRgba background : {ShadeRgba{0, 0, 0, 0}, ShadeRgba{255, 255, 255, 255}}) {
                    ShadeLook look;
                    look.style = style;
                    look.antiAlias = aa;
                    look.background = background;
                    look.threads = 1 + aa % 3;
                    ShadePicture want, got;
                    ReferenceRender(grid, frame, look, want);
                    ShadeRender(grid, frame, look, got);
                    ExpectSamePictures(want, got,
                                       std::to_string(c.width) + "x" + std::to_string(c.height) + " grid " +
                                           std::to_string(c.nu) + "x" + std::to_string(c.nv) + " aa " +
                                           std::to_string(aa) + " " + ShadeStyleName(style) + " alpha " +
                                           std::to_string(background.a));
                }
        }
}

// Columns of points whose normals point alternately towards the viewer and
// away: halfway between two columns, on sample centres at one sample a
// pixel, the normals cancel out and the samples take their triangles'
// planes, tilted one way and the other, among samples lit from their
// normals.
TEST_F(ShadeTest, SamplesWhoseNormalsCancelAreTheReferencePicture)
{
    Matrix4 view;
    MatIdentity(view);
    const ShadeFrame frame = Frame(40, 24, view);
    const ShadeProjected origin = ShadeProject(frame, 0, 0, 0), unit = ShadeProject(frame, 1, 1, 0);
    ShadeGrid grid;
    grid.nu = 9;
    grid.nv = 4;
    for (int j = 0; j < grid.nv; ++j)
        for (int i = 0; i < grid.nu; ++i) {
            const double px = 0.5 + 4.0 * i, py = 8.0 * j;
            ShadePoint p{};
            p.x = static_cast<float>((px - origin.px) / (unit.px - origin.px));
            p.y = static_cast<float>((py - origin.py) / (unit.py - origin.py));
            p.z = i % 2 == 0 ? 0.0f : 0.5f;
            p.nz = i % 2 == 0 ? 1.0f : -1.0f;
            p.good = true;
            grid.points.push_back(p);
        }
    for (const int aa : {1, 2, 4})
        for (const ShadeRgba background : {ShadeRgba{0, 0, 0, 0}, ShadeRgba{255, 255, 255, 255}}) {
            ShadeLook look;
            look.antiAlias = aa;
            look.background = background;
            ShadePicture want, got;
            ReferenceRender(grid, frame, look, want);
            ShadeRender(grid, frame, look, got);
            ExpectSamePictures(want, got, "aa " + std::to_string(aa) + " alpha " + std::to_string(background.a));
        }
}

// ---------------------------------------------------------------- the fill rule

// Random triangles in fans around a shared point and in pairs along a shared
// edge, on a coarse lattice so that many samples fall exactly on edges: each
// sample inside the union is covered exactly once.
TEST(ShadeFillRule, TrianglesSharingEdgesCoverEachSampleOnce)
{
    std::mt19937 random(22);
    std::uniform_int_distribution<int> coordinate(0, 40);
    for (int trial = 0; trial < 300; ++trial) {
        // A fan: a centre and a ring of points around it in angle order.
        const int cx = coordinate(random) * 8 + 80, cy = coordinate(random) * 8 + 80;
        const int spokes = 3 + trial % 6;
        std::vector<std::array<int64_t, 2>> ring;
        for (int k = 0; k < spokes; ++k) {
            const double angle = 2 * std::numbers::pi * (k + 0.3 * (trial % 3)) / spokes;
            const double radius = 8.0 * (3 + coordinate(random) % 10);
            ring.push_back({cx + 8 * std::llround(radius * std::cos(angle) / 8),
                            cy + 8 * std::llround(radius * std::sin(angle) / 8)});
        }
        std::vector<ShadeTriangle> fan;
        for (int k = 0; k < spokes; ++k) {
            ShadeTriangle t{};
            const auto& a = ring[static_cast<std::size_t>(k)];
            const auto& b = ring[static_cast<std::size_t>((k + 1) % spokes)];
            t.x = {cx, b[0], a[0]};
            t.y = {cy, b[1], a[1]};
            // Wound so that the inside is positive, as the scene winds them.
            if (ReferenceEdge(t.x[0], t.y[0], t.x[1], t.y[1], t.x[2], t.y[2]) < 0) {
                std::swap(t.x[1], t.x[2]);
                std::swap(t.y[1], t.y[2]);
            }
            if (ReferenceEdge(t.x[0], t.y[0], t.x[1], t.y[1], t.x[2], t.y[2]) == 0)
                continue;
            fan.push_back(t);
        }
        // Only a fan whose ring turns one way all round covers its inside once.
        bool convexOrder = fan.size() == static_cast<std::size_t>(spokes);
        if (!convexOrder)
            continue;
        for (int sy = 0; sy < 50; ++sy)
            for (int sx = 0; sx < 50; ++sx) {
                int count = 0;
                ShadeEdges edges;
                for (const ShadeTriangle& t : fan)
                    count += ShadeCovers(t, sx, sy, edges) ? 1 : 0;
                ASSERT_LE(count, 1) << "trial " << trial << " sample " << sx << ", " << sy;
                // A sample strictly inside the ring's hull is covered.
                if (count == 0) {
                    bool inside = true;
                    for (int k = 0; k < spokes && inside; ++k) {
                        const auto& a = ring[static_cast<std::size_t>(k)];
                        const auto& b = ring[static_cast<std::size_t>((k + 1) % spokes)];
                        inside = ReferenceEdge(b[0], b[1], a[0], a[1], sx * 16LL + 8, sy * 16LL + 8) *
                                     ReferenceEdge(b[0], b[1], a[0], a[1], cx, cy) >
                                 0;
                    }
                    ASSERT_FALSE(inside) << "trial " << trial << " hole at " << sx << ", " << sy;
                }
            }
    }
}

// The edge functions at a sample, as the covering test and the light take
// them, are the plain ones: over triangles with corners anywhere a scene
// keeps them (below 2^25 samples from the origin either way) and samples
// anywhere in the largest picture at four samples a pixel.
TEST(ShadeEdgeFunctions, AtASampleTheyAreThePlainOnes)
{
    std::mt19937_64 random(7);
    const int64_t corner = int64_t{1} << 29;  // sub-pixels
    std::uniform_int_distribution<int64_t> anywhere(-corner + 1, corner - 1), near(-64, 64);
    std::uniform_int_distribution<int> sample(0, 8192 * 4 - 1);
    for (int trial = 0; trial < 20000; ++trial) {
        ShadeTriangle t{};
        const int sx = sample(random), sy = sample(random);
        for (std::size_t k = 0; k < 3; ++k) {
            // Most triangles small and about the sample, some from far away.
            const bool far = trial % 4 == 0;
            t.x[k] = far ? anywhere(random) : sx * 16LL + near(random);
            t.y[k] = far ? anywhere(random) : sy * 16LL + near(random);
        }
        const ShadeEdges edges = ShadeEdgesAt(t, sx, sy);
        for (std::size_t k = 0; k < 3; ++k) {
            const std::size_t from = (k + 1) % 3, to = (k + 2) % 3;
            ASSERT_EQ(edges.e[k], ReferenceEdge(t.x[from], t.y[from], t.x[to], t.y[to], sx * 16LL + 8, sy * 16LL + 8))
                << "trial " << trial << " edge " << k;
        }
    }
}

// ---------------------------------------------------------------- the light

// A sphere seen straight on, uniform colour: every pixel's light, in linear
// terms, is the lighting of the sphere's true normal there, within two levels.
// Where the vertices' normals cancel out at a sample, the sample is lit by
// the plane of its triangle, turned to the side the triangle shows.
TEST(ShadeFallbackNormal, ASampleWhoseNormalsCancelIsLitByItsTrianglesPlane)
{
    const float half = static_cast<float>(std::sqrt(0.5));
    struct Case {
        const char* label;
        std::array<float, 3> second;  // the second vertex's view position
        bool back;
        std::array<float, 3> normal;
    } cases[] = {
        {"level, front", {1, 0, 0}, false, {0, 0, 1}},
        {"level, back", {1, 0, 0}, true, {0, 0, -1}},
        {"tilted, front", {1, 0, 1}, false, {-half, 0, half}},
        {"tilted, back", {1, 0, 1}, true, {half, 0, -half}},
        {"on one line", {0, 2, 0}, false, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        ShadeScene scene;
        scene.colourByHeight = false;
        scene.lighting = ShadeLightingFor(-30, 35);
        scene.vertices.resize(3);
        scene.vertices[0].normal = {1, 0, 0};
        scene.vertices[1].normal = {-1, 0, 0};
        scene.vertices[2].normal = {0, 1, 0};
        scene.vertices[0].view = {0, 0, 0};
        scene.vertices[1].view = c.second;
        scene.vertices[2].view = {0, 1, 0};
        ShadeTriangle t{};
        t.back = c.back;
        // A triangle seen from its back is wound the other way.
        t.vertex = c.back ? std::array<int32_t, 3>{0, 2, 1} : std::array<int32_t, 3>{0, 1, 2};
        t.inverseArea = 0.5;
        // Equal weights on the first two vertices, none on the third.
        ShadeEdges edges{};
        edges.e[0] = 1;
        edges.e[c.back ? 2u : 1u] = 1;
        const ShadeLinear colour = c.back ? ShadeBackColour() : ShadeFrontColour(false, 0);
        const ShadeLinear want = ShadeLight(c.normal, scene.lighting, colour);
        const ShadeLinear got = ShadeSampleColour(scene, t, edges);
        EXPECT_NEAR(got.r, want.r, 1e-6) << c.label;
        EXPECT_NEAR(got.g, want.g, 1e-6) << c.label;
        EXPECT_NEAR(got.b, want.b, 1e-6) << c.label;
    }
}

TEST_F(ShadeTest, ASpheresBrightnessFollowsTheCosineToTheLight)
{
    const Surface sphere("sphere", {"0.7*cos(u)*cos(v)", "0.7*sin(u)*cos(v)", "0.7*sin(v)"},
                         SamplingSettings{0.0, 6.283185307179586, -1.5707963267948966, 1.5707963267948966, 200, 10, 0});
    ShadeGrid grid;
    ShadeSampleGrid(sphere.trees, sphere.settings, 200, 200, grid);
    Matrix4 view;
    MatIdentity(view);
    const ShadeFrame frame = Frame(400, 400, view);
    ShadeLook look;
    look.colourByHeight = false;
    look.lightAzimuth = 25;
    look.lightElevation = 40;
    ShadePicture picture;
    ShadeRender(grid, frame, look, picture);
    const ShadeProjected centre = ShadeProject(frame, 0, 0, 0);
    const ShadeProjected right = ShadeProject(frame, 0.7, 0, 0);
    const ShadeProjected top = ShadeProject(frame, 0, 0.7, 0);
    const double rx = right.px - centre.px, ry = centre.py - top.py;
    const ShadeLighting light = ShadeLightingFor(25, 40);
    const ShadeLinear colour = ShadeFrontColour(false, 0);
    int checked = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const double nx = (x + 0.5 - centre.px) / rx, ny = (centre.py - y - 0.5) / ry;
            const double r2 = nx * nx + ny * ny;
            if (r2 > 0.9)  // the rim's pixels are part background
                continue;
            const std::array<float, 3> n{static_cast<float>(nx), static_cast<float>(ny),
                                         static_cast<float>(std::sqrt(1 - r2))};
            const ShadeLinear want = ShadeLight(n, light, colour);
            const ShadeRgba got = picture.At(x, y);
            ASSERT_NEAR(got.r, ShadeToSrgb(want.r), 2) << x << ", " << y;
            ASSERT_NEAR(got.g, ShadeToSrgb(want.g), 2) << x << ", " << y;
            ASSERT_NEAR(got.b, ShadeToSrgb(want.b), 2) << x << ", " << y;
            ++checked;
        }
    EXPECT_GT(checked, 50000);
}

// ---------------------------------------------------------------- hidden lines

// The share of a set of lines' pixels that the depth buffer lets through.
double ShownShare(const ShadePicture& depthPicture, const ShadeFrame& frame,
                  const std::vector<std::vector<IsoSample>>& lines)
{
    ShadePicture drawn = depthPicture;
    ShadeLook look;
    look.lineColour = {255, 0, 0, 255};
    ShadeDrawLines(Spans(lines), frame, look, drawn);
    // All the pixels the lines cross, shown or not: the same lines over no surface.
    ShadePicture open = depthPicture;
    std::fill(open.depth.begin(), open.depth.end(), std::numeric_limits<float>::infinity());
    ShadeDrawLines(Spans(lines), frame, look, open);
    int shown = 0, all = 0;
    for (std::size_t p = 0; p < open.pixels.size(); ++p)
        if (open.pixels[p].r == 255 && open.pixels[p].g == 0) {
            ++all;
            shown += drawn.pixels[p].r == 255 && drawn.pixels[p].g == 0 ? 1 : 0;
        }
    return all > 0 ? static_cast<double>(shown) / all : -1.0;
}

// Lines of constant u of the surface over part of the u range.
std::vector<std::vector<IsoSample>> Meridians(const Surface& s, double uFrom, double uTo, double vFrom, double vTo)
{
    std::vector<std::vector<IsoSample>> lines;
    for (int q = 0; q < 12; ++q) {
        std::vector<IsoSample> line;
        for (int i = 0; i <= 200; ++i) {
            ExprSetParam(uFrom + (uTo - uFrom) * q / 11.0, ExprParamU);
            ExprSetParam(vFrom + (vTo - vFrom) * i / 200.0, ExprParamV);
            line.push_back({static_cast<float>(ExprEval(s.trees[0])), static_cast<float>(ExprEval(s.trees[1])),
                            static_cast<float>(ExprEval(s.trees[2]))});
        }
        lines.push_back(line);
    }
    return lines;
}

TEST_F(ShadeTest, TheBackHalfOfASpheresLinesIsHiddenAndTheFrontHalfShown)
{
    // Poles left and right, u round the x axis: z > 0 (towards the viewer of
    // the plain view) for u in 0..pi. The lines stop short of the rim, where
    // front and back meet.
    const Surface sphere("sphere", {"0.7*sin(v)", "0.7*cos(v)*cos(u)", "0.7*cos(v)*sin(u)"},
                         SamplingSettings{0.0, 6.283185307179586, -1.5707963267948966, 1.5707963267948966, 60, 10, 0});
    ShadeGrid grid;
    ShadeSampleGrid(sphere.trees, sphere.settings, 60, 60, grid);
    Matrix4 view;
    MatIdentity(view);
    const ShadeFrame frame = Frame(300, 300, view);
    ShadeLook look;
    look.style = ShadeHidden;
    ShadePicture picture;
    ShadeRender(grid, frame, look, picture);
    const double margin = 0.35;
    EXPECT_GT(ShownShare(picture, frame, Meridians(sphere, margin, std::numbers::pi - margin, -1.1, 1.1)), 0.97);
    EXPECT_LT(ShownShare(picture, frame, Meridians(sphere, std::numbers::pi + margin, 2 * std::numbers::pi - margin, -1.1, 1.1)),
              0.02);
}

TEST_F(ShadeTest, TheTorussFarInnerRingIsHiddenBehindItsNearSide)
{
    const Surface torus("torus", {"(0.5+0.25*cos(v))*cos(u)", "(0.5+0.25*cos(v))*sin(u)", "0.25*sin(v)"},
                        SamplingSettings{0.0, 6.283185307179586, 0.0, 6.283185307179586, 120, 10, 0});
    ShadeGrid grid;
    ShadeSampleGrid(torus.trees, torus.settings, 120, 60, grid);
    // Seen from 15 degrees above its plane, from the side of negative y.
    Matrix4 view;
    MatRotX(-(90.0 - 15.0) * std::numbers::pi / 180.0, view);
    const ShadeFrame frame = Frame(400, 300, view);
    ShadeLook look;
    look.style = ShadeHidden;
    ShadePicture picture;
    ShadeRender(grid, frame, look, picture);
    // The rings along u at the inner equator (v = pi) and the outer one (v = 0),
    // on the far side (u from 0.2 to pi - 0.2: positive y) and the near side.
    const auto ring = [&](double v, double uFrom, double uTo) {
        std::vector<std::vector<IsoSample>> lines(1);
        for (int i = 0; i <= 400; ++i) {
            ExprSetParam(uFrom + (uTo - uFrom) * i / 400.0, ExprParamU);
            ExprSetParam(v, ExprParamV);
            lines[0].push_back({static_cast<float>(ExprEval(torus.trees[0])), static_cast<float>(ExprEval(torus.trees[1])),
                                static_cast<float>(ExprEval(torus.trees[2]))});
        }
        return lines;
    };
    const double pi = std::numbers::pi;
    // At 15 degrees the near tube covers the far inner equator (its tube
    // rises higher in the picture than the far inner ring does).
    EXPECT_LT(ShownShare(picture, frame, ring(pi, 0.6, pi - 0.6)), 0.02);
    EXPECT_GT(ShownShare(picture, frame, ring(0.0, pi + 0.2, 2 * pi - 0.2)), 0.97);
    EXPECT_GT(ShownShare(picture, frame, ring(pi / 2, 0.0, 2 * pi)), 0.97);
}

// The exact normals where they can be made, the neighbours' where not: a
// cone's apex and a sphere's poles get a normal, and a surface whose
// derivative cannot be made (min) is lit all the same.
TEST_F(ShadeTest, EveryGoodPointGetsAUnitNormal)
{
    const struct {
        std::array<std::string, 3> sources;
    } cases[] = {
        {{"(v+1.5707963267948966)*cos(u)", "(v+1.5707963267948966)*sin(u)", "v"}},  // apex at the first row
        {{"0.7*cos(u)*cos(v)", "0.7*sin(u)*cos(v)", "0.7*sin(v)"}},     // poles
        {{"u", "v", "u min v"}},                                        // no derivative of min
        {{"10^30*u", "10^30*v", "10^30*u*v"}},                          // huge
    };
    for (const auto& c : cases) {
        const Surface s("case", c.sources, SamplingSettings{-1.5707963267948966, 1.5707963267948966, -1.5707963267948966,
                                                            1.5707963267948966, 20, 10, 0});
        ShadeGrid grid;
        ShadeSampleGrid(s.trees, s.settings, 21, 21, grid);
        for (const ShadePoint& p : grid.points) {
            ASSERT_TRUE(p.good) << c.sources[2];
            EXPECT_NEAR(std::sqrt(p.nx * p.nx + p.ny * p.ny + p.nz * p.nz), 1.0, 1e-5) << c.sources[2];
        }
        EXPECT_EQ(FpeTakeMessage(), nullptr);
        EXPECT_EQ(ExprEvalError(), 0);
    }
}

}  // namespace
