// The scene: grid points through the view matrix and the view window's
// mapping into the picture, with their normals turned into view space, and
// the triangles set up for the rasteriser, each in the slot of its quad and
// counted in the bands of rows it reaches, in two rounds of pieces of the
// grid's rows on the cores.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "shade/shade.h"
#include "shade/shade_internal.h"
#include "ui/ui.h"

namespace {

// Positions beyond this many samples from the picture's origin are left out:
// their fixed-point edge functions would no longer fit in 64 bits.
constexpr double ShadeLargestSample = 1 << 25;

using ShadeVector = std::array<double, 3>;
using ShadeCofactors = std::array<ShadeVector, 3>;

// The cofactors of the Jacobian of the view's projective map at the point p:
// they carry a surface's normal as the Jacobian carries its tangents
// (positive scale factors dropped).
ShadeCofactors ShadeViewCofactors(const Matrix4& M, const ShadeVector& p)
{
    const auto& m = M.m;
    double w = m[3][3];
    ShadeVector r{};
    for (std::size_t i = 0; i < 3; ++i) {
        r[i] = m[3][i];
        for (std::size_t j = 0; j < 3; ++j)
            r[i] += m[j][i] * p[j];
        w += p[i] * m[i][3];
    }
    double J[3][3];
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            J[i][j] = m[j][i] * w - r[i] * m[j][3];
    return {{
        {J[1][1] * J[2][2] - J[1][2] * J[2][1], J[1][2] * J[2][0] - J[1][0] * J[2][2], J[1][0] * J[2][1] - J[1][1] * J[2][0]},
        {J[0][2] * J[2][1] - J[0][1] * J[2][2], J[0][0] * J[2][2] - J[0][2] * J[2][0], J[0][1] * J[2][0] - J[0][0] * J[2][1]},
        {J[0][1] * J[1][2] - J[0][2] * J[1][1], J[0][2] * J[1][0] - J[0][0] * J[1][2], J[0][0] * J[1][1] - J[0][1] * J[1][0]},
    }};
}

// Whether the cofactors are the same doubles at every point whose
// transformation is finite (the origin among them): with MatKeepsW, w is 1
// there (1 plus zeros), so that J[i][j] = m[j][i] * 1 - r[i] * m[j][3] is
// m[j][i] less a zero (r being finite), which is m[j][i] itself unless that
// is -0 (-0 - -0 is +0).
bool ShadeCofactorsAreConstant(const Matrix4& M)
{
    if (!MatKeepsW(M))
        return false;
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            if (M.m[j][i] == 0.0 && std::signbit(M.m[j][i]))
                return false;
    return true;
}

double ShadeSquareRoot(double value)
{
    return std::sqrt(value);
}

ShadeDouble2 ShadeSquareRoot(ShadeDouble2 value)
{
    return ShadeDouble2{std::sqrt(value[0]), std::sqrt(value[1])};
}

// The unit normal n through the view by the cofactors C, zero where it
// vanishes or its length is not finite: of one point (T = double), or of
// two side by side with their cofactors (T = ShadeDouble2).
template <class T>
std::array<T, 3> ShadeViewNormal(const std::array<std::array<T, 3>, 3>& C, const std::array<T, 3>& n)
{
    std::array<T, 3> out{};
    for (std::size_t i = 0; i < 3; ++i)
        out[i] = C[i][0] * n[0] + C[i][1] * n[1] + C[i][2] * n[2];
    const T length = ShadeSquareRoot(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    const auto unit = (length > 0.0) & (length < std::numeric_limits<double>::infinity());
    for (std::size_t i = 0; i < 3; ++i) {
        const T quotient = out[i] / length;
        out[i] = unit ? quotient : T{};
    }
    return out;
}

int64_t ShadeFloorDiv(int64_t a, int64_t b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// A vertex's position in fixed-point samples, usable when the vertex is good
// and near enough to the picture for the edge functions.
struct ShadeFixedPoint {
    int64_t x, y;
    bool usable;
};

// floor(value) of a value below 2^63 in size, without the call: the
// truncation towards zero, one less where that went up.
int64_t ShadeFloor(double value)
{
    const int64_t truncated = static_cast<int64_t>(value);
    return truncated - (static_cast<double>(truncated) > value ? 1 : 0);
}

ShadeFixedPoint ShadeFixedAt(const ShadeVertex& v, int antiAlias)
{
    if (!v.good)
        return {0, 0, false};
    const double sx = v.px * antiAlias;
    const double sy = v.py * antiAlias;
    if (!(std::fabs(sx) < ShadeLargestSample && std::fabs(sy) < ShadeLargestSample))
        return {0, 0, false};
    return {ShadeFloor(sx * ShadeSubPixels + 0.5), ShadeFloor(sy * ShadeSubPixels + 0.5), true};
}

// The triangle of grid points a, b, c (in the order that turns with Pu x Pv),
// or false when it covers nothing of the picture.
bool ShadeSetUp(const ShadeScene& scene, const ShadeFixedPoint* fixed, int32_t a, int32_t b, int32_t c,
                ShadeTriangle& t)
{
    const std::array<int32_t, 3> index{a, b, c};
    for (std::size_t k = 0; k < 3; ++k) {
        const ShadeFixedPoint& f = fixed[index[k]];
        if (!f.usable)
            return false;
        t.x[k] = f.x;
        t.y[k] = f.y;
        t.vertex[k] = index[k];
    }
    const int64_t area = ShadeEdgeAt(t.x[0], t.y[0], t.x[1], t.y[1], t.x[2], t.y[2]);
    if (area == 0)
        return false;
    // Seen from the front the grid's order winds one way in the picture
    // (whose y grows downwards); a triangle seen from its back is turned.
    t.back = area < 0;
    if (t.back) {
        std::swap(t.x[1], t.x[2]);
        std::swap(t.y[1], t.y[2]);
        std::swap(t.vertex[1], t.vertex[2]);
    }
    const int64_t half = ShadeSubPixels / 2;
    const int64_t minX = std::min({t.x[0], t.x[1], t.x[2]}), maxX = std::max({t.x[0], t.x[1], t.x[2]});
    const int64_t minY = std::min({t.y[0], t.y[1], t.y[2]}), maxY = std::max({t.y[0], t.y[1], t.y[2]});
    t.minX = static_cast<int>(std::max<int64_t>(0, -ShadeFloorDiv(-(minX - half), ShadeSubPixels)));
    t.minY = static_cast<int>(std::max<int64_t>(0, -ShadeFloorDiv(-(minY - half), ShadeSubPixels)));
    t.maxX = static_cast<int>(std::min<int64_t>(scene.samplesWide - 1, ShadeFloorDiv(maxX - half, ShadeSubPixels)));
    t.maxY = static_cast<int>(std::min<int64_t>(scene.samplesHigh - 1, ShadeFloorDiv(maxY - half, ShadeSubPixels)));
    if (t.minX > t.maxX || t.minY > t.maxY)
        return false;
    t.narrowGroups = ShadeNarrowGroupsOf(maxX - minX, maxY - minY, t.minX, t.maxX, scene.samplesWide);
    t.inverseArea = 1.0 / static_cast<double>(t.back ? -area : area);

    // The depth's change per picture pixel, from the edge functions' steps.
    std::array<double, 3> d{};
    for (std::size_t k = 0; k < 3; ++k)
        d[k] = scene.vertices[static_cast<std::size_t>(t.vertex[k])].depth;
    const double perX = ((t.y[2] - t.y[1]) * d[0] + (t.y[0] - t.y[2]) * d[1] + (t.y[1] - t.y[0]) * d[2]) * t.inverseArea;
    const double perY = ((t.x[1] - t.x[2]) * d[0] + (t.x[2] - t.x[0]) * d[1] + (t.x[0] - t.x[1]) * d[2]) * t.inverseArea;
    t.slope = static_cast<float>((std::fabs(perX) + std::fabs(perY)) * ShadeSubPixels * scene.antiAlias);
    // The plane through the first vertex, as it stands at the centre of sample (0, 0).
    const double half0 = ShadeSubPixels / 2;
    t.depthOrigin = d[0] + perX * (half0 - static_cast<double>(t.x[0])) + perY * (half0 - static_cast<double>(t.y[0]));
    t.depthStepX = perX * ShadeSubPixels;
    t.depthStepY = perY * ShadeSubPixels;
    return true;
}

// The picture position and distance of a point through the view matrix at
// z, whose x and y the view window puts at pixel.
ShadeProjected ShadePictureAt(const ShadeFrame& frame, const GrExactPoint& pixel, double z)
{
    ShadeProjected out{(pixel.x - frame.windowLeft) * frame.scaleX + frame.left,
                       (pixel.y - frame.windowTop) * frame.scaleY + frame.top, -z, true};
    out.good = std::isfinite(out.px) && std::isfinite(out.py);
    return out;
}

// What the vertices of a picture share: the frame, and when the cofactors
// are the same at every point, those made once at the origin, each in both
// lanes of a pair.
struct ShadeVertexMaker {
    const ShadeFrame& frame;
    bool constantCofactors;
    std::array<std::array<ShadeDouble2, 3>, 3> cofactors{};
    explicit ShadeVertexMaker(const ShadeFrame& f) : frame(f), constantCofactors(ShadeCofactorsAreConstant(f.view))
    {
        const ShadeCofactors C = ShadeViewCofactors(f.view, {0.0, 0.0, 0.0});
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t j = 0; j < 3; ++j)
                cofactors[i][j] = ShadeDouble2{C[i][j], C[i][j]};
    }
};

// Two doubles from values, and back.
ShadeDouble2 ShadeLoad2(const double* values)
{
    ShadeDouble2 pair;
    std::memcpy(&pair, values, sizeof pair);
    return pair;
}

void ShadeStore2(double* values, ShadeDouble2 pair)
{
    std::memcpy(values, &pair, sizeof pair);
}

// A grid point whose transformation faults is left out, as the point on its
// own through MatTransformPoint is: that raises the fault, and its message
// is taken.
void ShadeLeaveOutFault(const Matrix4& view, const ShadePoint& p)
{
    Vec3 point{p.x, p.y, p.z};
    try {
        MatTransformPoint(point, point, view);
    } catch (const MainJumpPoint&) {
        FpeTakeMessage();
    }
}

// The least and largest of some values, kept as a scan in order keeps them:
// of equal ones (0 and -0) the first.
struct ShadeRange {
    float least = std::numeric_limits<float>::infinity();
    float largest = -std::numeric_limits<float>::infinity();
    void Add(float value)
    {
        least = std::min(least, value);
        largest = std::max(largest, value);
    }
    void Add(const ShadeRange& later)
    {
        least = std::min(least, later.least);
        largest = std::max(largest, later.largest);
    }
};

// What a piece of the grid's rows finds out beside its vertices.
struct ShadePieceRanges {
    ShadeRange z;      // of the good points' heights
    ShadeRange depth;  // of the good vertices' distances
};

// Grid points go through the view matrix and the view window this many at a time.
constexpr int ShadeVertexBatch = 64;

// The vertices of the count grid points from points on, all but their
// heights (which need every point's), their fixed-point positions, and the
// ranges of their heights and distances added to ranges. A batch at a time:
// the points through the view matrix and the view window, their normals
// through the view, then each vertex from those.
void ShadeMakeVertices(const ShadeVertexMaker& maker, int antiAlias, const ShadePoint* points, std::size_t count,
                       ShadeVertex* vertices, ShadeFixedPoint* fixed, ShadePieceRanges& ranges)
{
    constexpr int size = ShadeVertexBatch;  // even: the normals go in pairs
    double x[size], y[size], z[size], nx[size], ny[size], nz[size];
    double viewX[size], viewY[size], viewZ[size], pixelX[size], pixelY[size];
    bool faults[size];
    for (std::size_t start = 0; start < count; start += size) {
        const int n = static_cast<int>(std::min<std::size_t>(count - start, size));
        const ShadePoint* batch = points + start;
        // Points left out go through as the origin: they need no fault of their own.
        for (int i = 0; i < n; ++i) {
            const ShadePoint& p = batch[i];
            x[i] = p.good ? p.x : 0.0;
            y[i] = p.good ? p.y : 0.0;
            z[i] = p.good ? p.z : 0.0;
            nx[i] = p.nx;
            ny[i] = p.ny;
            nz[i] = p.nz;
            faults[i] = false;
        }
        // The second of the last pair, when it has no point, is made of zeros.
        if (n % 2 != 0)
            nx[n] = ny[n] = nz[n] = 0.0;
        // Past a point that would fault the batch goes on after it.
        for (int done = 0; done < n;) {
            done += MatTransformPoints(maker.frame.view, ViewLinePoints{x + done, y + done, z + done}, n - done,
                                       viewX + done, viewY + done, viewZ + done);
            if (done < n)
                faults[done++] = true;
        }
        GrViewExactPixels(viewX, viewY, n, pixelX, pixelY);
        // The normals through the view, in place; those of points that are
        // left out are made and not used.
        if (maker.constantCofactors) {
            for (int i = 0; i < n; i += 2) {
                const std::array<ShadeDouble2, 3> unit =
                    ShadeViewNormal(maker.cofactors, {ShadeLoad2(nx + i), ShadeLoad2(ny + i), ShadeLoad2(nz + i)});
                ShadeStore2(nx + i, unit[0]);
                ShadeStore2(ny + i, unit[1]);
                ShadeStore2(nz + i, unit[2]);
            }
        } else {
            for (int i = 0; i < n; ++i) {
                const ShadeVector unit =
                    ShadeViewNormal(ShadeViewCofactors(maker.frame.view, {x[i], y[i], z[i]}), {nx[i], ny[i], nz[i]});
                nx[i] = unit[0];
                ny[i] = unit[1];
                nz[i] = unit[2];
            }
        }
        for (int i = 0; i < n; ++i) {
            const ShadePoint& p = batch[i];
            ShadeVertex& v = vertices[start + static_cast<std::size_t>(i)];
            const ShadeProjected at = ShadePictureAt(maker.frame, {pixelX[i], pixelY[i]}, viewZ[i]);
            if (p.good && faults[i])
                ShadeLeaveOutFault(maker.frame.view, p);
            if (p.good && !faults[i] && at.good)
                v = ShadeVertex{{static_cast<float>(nx[i]), static_cast<float>(ny[i]), static_cast<float>(nz[i])},
                                0.0f,
                                at.px,
                                at.py,
                                {ShadeToFloat(viewX[i]), ShadeToFloat(viewY[i]), ShadeToFloat(viewZ[i])},
                                ShadeToFloat(at.depth),
                                true};
            else
                v = ShadeVertex{};
            fixed[start + static_cast<std::size_t>(i)] = ShadeFixedAt(v, antiAlias);
            if (p.good)
                ranges.z.Add(p.z);
            if (v.good)
                ranges.depth.Add(v.depth);
        }
    }
}

// What the scene is built with besides itself, kept from one picture to the
// next on the thread that asks for them.
struct ShadeSceneWork {
    std::vector<ShadeFixedPoint> fixed;    // per vertex
    std::vector<ShadePieceRanges> ranges;  // per piece
};
thread_local ShadeSceneWork sceneWork;

}  // namespace

double ShadeFitScale(int width, int height, double tall)
{
    const GrPixelRect window = GrViewWindowPixels();
    const int windowWidth = window.right - window.left + 1;
    const int windowHeight = window.bottom - window.top + 1;
    return std::min(static_cast<double>(width) / windowWidth, static_cast<double>(height) / (windowHeight * tall));
}

void ShadeWindowSize(double scaleX, double scaleY, int& width, int& height)
{
    const GrPixelRect window = GrViewWindowPixels();
    width = static_cast<int>(std::ceil((window.right - window.left + 1) * scaleX - 1e-9));
    height = static_cast<int>(std::ceil((window.bottom - window.top + 1) * scaleY - 1e-9));
}

ShadeFrame ShadeFrameForView(const Matrix4& view, double scaleX, double scaleY, int width, int height)
{
    const GrPixelRect window = GrViewWindowPixels();
    ShadeFrame frame;
    frame.view = view;
    frame.scaleX = scaleX;
    frame.scaleY = scaleY;
    frame.width = width;
    frame.height = height;
    frame.windowLeft = window.left;
    frame.windowTop = window.top;
    frame.windowWidth = window.right - window.left + 1;
    frame.windowHeight = window.bottom - window.top + 1;
    frame.left = (width - frame.windowWidth * scaleX) / 2;
    frame.top = (height - frame.windowHeight * scaleY) / 2;
    return frame;
}

ShadeProjected ShadeProject(const ShadeFrame& frame, double x, double y, double z)
{
    Vec3 p{x, y, z};
    try {
        MatTransformPoint(p, p, frame.view);
    } catch (const MainJumpPoint&) {
        FpeTakeMessage();
        return {0.0, 0.0, 0.0, false};
    }
    return ShadePictureAt(frame, GrViewExactPixel(p[0], p[1]), p[2]);
}

int ShadeSlots::SlotStart(int piece, int nu) const
{
    const int row = std::max(0, std::min(ShadePieceStart(rows, pieces, piece), rows - 1));
    return 2 * std::max(nu - 1, 0) * row;
}

void ShadeBuildSlots(const ShadeGrid& grid, const ShadeFrame& frame, const ShadeLook& look, ShadeScene& scene,
                     ShadeSlots& slots)
{
    scene.antiAlias = look.antiAlias;
    scene.samplesWide = frame.width * look.antiAlias;
    scene.samplesHigh = frame.height * look.antiAlias;
    scene.lit = look.style == ShadeShaded || look.style == ShadeShadedWire;
    scene.colourByHeight = look.colourByHeight;
    scene.lighting = ShadeLightingFor(look.lightAzimuth, look.lightElevation);

    // Pieces of the grid's rows on the cores: first their vertices, and the
    // ranges of heights and distances; then their heights, and the
    // triangles of the quads below them, set up in their slots and counted
    // in each band they reach.
    const int threads = look.threads;
    const int pieces = ShadePieceCount(threads, grid.nv);
    const std::size_t nu = static_cast<std::size_t>(grid.nu);
    const int quadRows = std::max(grid.nv - 1, 0);
    const int bandSamples = ShadeBandRows * scene.antiAlias;
    // The band of a row of samples: a shift where the bands are a power of
    // two samples high, as at 1, 2 and 4 samples a pixel, else a division.
    const bool bandShifts = std::has_single_bit(static_cast<unsigned>(bandSamples));
    const int bandShift = std::countr_zero(static_cast<unsigned>(bandSamples));
    const auto bandOf = [&](int row) { return bandShifts ? row >> bandShift : row / bandSamples; };
    slots.rows = grid.nv;
    slots.pieces = pieces;
    slots.bandCount = (frame.height + ShadeBandRows - 1) / ShadeBandRows;
    slots.counts.assign(static_cast<std::size_t>(pieces) * slots.bandCount, 0);
    slots.bands.resize(2 * static_cast<std::size_t>(std::max(grid.nu - 1, 0)) * quadRows);
    scene.vertices.resize(grid.points.size());
    scene.triangles.resize(slots.bands.size());
    ShadeSceneWork& kept = sceneWork;  // the helpers see this thread's through the reference
    kept.fixed.resize(grid.points.size());
    kept.ranges.assign(static_cast<std::size_t>(pieces), ShadePieceRanges{});

    const ShadeVertexMaker maker(frame);
    ShadeInParallel(threads, pieces, [&](int piece, int) {
        ShadePieceRanges ranges;  // here, not beside the other pieces' on a shared cache line
        const std::size_t first = static_cast<std::size_t>(ShadePieceStart(grid.nv, pieces, piece)) * nu;
        const std::size_t end = static_cast<std::size_t>(ShadePieceStart(grid.nv, pieces, piece + 1)) * nu;
        ShadeMakeVertices(maker, scene.antiAlias, grid.points.data() + first, end - first, scene.vertices.data() + first,
                          kept.fixed.data() + first, ranges);
        kept.ranges[static_cast<std::size_t>(piece)] = ranges;
    });
    ShadePieceRanges all;
    for (const ShadePieceRanges& ranges : kept.ranges) {
        all.z.Add(ranges.z);
        all.depth.Add(ranges.depth);
    }
    const float zMin = all.z.least;
    const double zSpan = static_cast<double>(all.z.largest) - zMin;
    scene.depthSpan = all.depth.largest >= all.depth.least ? all.depth.largest - all.depth.least : 0.0f;

    ShadeInParallel(threads, pieces, [&](int piece, int) {
        const int first = ShadePieceStart(grid.nv, pieces, piece), end = ShadePieceStart(grid.nv, pieces, piece + 1);
        for (std::size_t k = static_cast<std::size_t>(first) * nu; k < static_cast<std::size_t>(end) * nu; ++k) {
            ShadeVertex& v = scene.vertices[k];
            if (v.good)
                v.height = zSpan > 0.0 ? static_cast<float>((static_cast<double>(grid.points[k].z) - zMin) / zSpan) : 0.5f;
        }
        int32_t* counts = slots.counts.data() + static_cast<std::size_t>(piece) * slots.bandCount;
        std::size_t slot = static_cast<std::size_t>(slots.SlotStart(piece, grid.nu));
        const auto setUp = [&](int32_t a, int32_t b, int32_t c) {
            ShadeTriangle& t = scene.triangles[slot];
            ShadeSlotBands& bands = slots.bands[slot];
            ++slot;
            if (!ShadeSetUp(scene, kept.fixed.data(), a, b, c, t)) {
                bands = {0, -1};
                return;
            }
            bands = {bandOf(t.minY), bandOf(t.maxY)};
            for (int band = bands.first; band <= bands.last; ++band)
                ++counts[band];
        };
        for (int j = first; j < std::min(end, quadRows); ++j)
            for (int i = 0; i + 1 < grid.nu; ++i) {
                const int32_t a = j * grid.nu + i, b = a + 1, c = a + grid.nu + 1, d = a + grid.nu;
                setUp(a, b, c);
                setUp(a, c, d);
            }
    });
}

void ShadeBuildScene(const ShadeGrid& grid, const ShadeFrame& frame, const ShadeLook& look, ShadeScene& scene)
{
    ShadeSlots slots;
    ShadeBuildSlots(grid, frame, look, scene, slots);
    std::size_t drawn = 0;
    for (std::size_t slot = 0; slot < slots.bands.size(); ++slot)
        if (slots.bands[slot].first <= slots.bands[slot].last)
            scene.triangles[drawn++] = scene.triangles[slot];
    scene.triangles.resize(drawn);
}
