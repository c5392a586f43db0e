// The scene's vertices against the plain way of making them, kept here as the
// reference: each grid point through MatTransformPoint on its own (a point
// whose transformation faults is left out), the view window's mapping of
// GrViewExactPixel, the normal turned by the cofactors of the view's Jacobian
// at the point, the height from the range of the good points' heights, and
// the fixed-point positions the triangles take from the vertices. Bit for
// bit, over views that keep w at 1 and views that do not, with zeros of
// either sign among their entries, and over points that fault part way
// through a batch, points far beyond the picture and points left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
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

float ReferenceToFloat(double value)
{
    return static_cast<float>(std::clamp(value, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

using Vector = std::array<double, 3>;

// The normal n through the derivative of the view's projective map at p:
// the cofactors of its Jacobian, made at every point.
Vector ReferenceViewNormal(const Matrix4& M, const Vector& p, const Vector& n)
{
    const auto& m = M.m;
    double w = m[3][3];
    Vector r{};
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
    const double C[3][3] = {
        {J[1][1] * J[2][2] - J[1][2] * J[2][1], J[1][2] * J[2][0] - J[1][0] * J[2][2], J[1][0] * J[2][1] - J[1][1] * J[2][0]},
        {J[0][2] * J[2][1] - J[0][1] * J[2][2], J[0][0] * J[2][2] - J[0][2] * J[2][0], J[0][1] * J[2][0] - J[0][0] * J[2][1]},
        {J[0][1] * J[1][2] - J[0][2] * J[1][1], J[0][2] * J[1][0] - J[0][0] * J[1][2], J[0][0] * J[1][1] - J[0][1] * J[1][0]},
    };
    Vector out{};
    for (std::size_t i = 0; i < 3; ++i)
        out[i] = C[i][0] * n[0] + C[i][1] * n[1] + C[i][2] * n[2];
    const double length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    if (!(length > 0.0) || !std::isfinite(length))
        return {0.0, 0.0, 0.0};
    return {out[0] / length, out[1] / length, out[2] / length};
}

// The vertex of a grid point, all but its height.
ShadeVertex ReferenceVertex(const ShadeFrame& frame, const ShadePoint& p)
{
    ShadeVertex v{};
    if (!p.good)
        return v;
    Vec3 view{p.x, p.y, p.z};
    try {
        MatTransformPoint(view, view, frame.view);
    } catch (const MainJumpPoint&) {
        FpeTakeMessage();
        return v;
    }
    const GrExactPoint pixel = GrViewExactPixel(view[0], view[1]);
    const double px = (pixel.x - frame.windowLeft) * frame.scaleX + frame.left;
    const double py = (pixel.y - frame.windowTop) * frame.scaleY + frame.top;
    if (!std::isfinite(px) || !std::isfinite(py))
        return v;
    v.good = true;
    v.px = px;
    v.py = py;
    v.depth = ReferenceToFloat(-view[2]);
    v.view = {ReferenceToFloat(view[0]), ReferenceToFloat(view[1]), ReferenceToFloat(view[2])};
    const Vector n = ReferenceViewNormal(frame.view, {p.x, p.y, p.z}, {p.nx, p.ny, p.nz});
    v.normal = {static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2])};
    return v;
}

// A vertex's position in sixteenths of a sample, when it has one the
// triangles can use.
struct ReferenceFixed {
    int64_t x, y;
    bool usable;
};

ReferenceFixed ReferenceFixedAt(const ShadeVertex& v, int antiAlias)
{
    const double sx = v.px * antiAlias, sy = v.py * antiAlias;
    if (!v.good || !(std::fabs(sx) < (1 << 25) && std::fabs(sy) < (1 << 25)))
        return {0, 0, false};
    return {static_cast<int64_t>(std::floor(sx * 16 + 0.5)), static_cast<int64_t>(std::floor(sy * 16 + 0.5)), true};
}

// Every vertex of the grid, heights made from the good points' range of z
// as one scan in order keeps it; and the span of the good vertices' distances.
std::vector<ShadeVertex> ReferenceVertices(const ShadeGrid& grid, const ShadeFrame& frame, float& depthSpan)
{
    std::vector<ShadeVertex> vertices;
    float zLeast = std::numeric_limits<float>::infinity(), zLargest = -zLeast;
    float depthLeast = zLeast, depthLargest = zLargest;
    for (const ShadePoint& p : grid.points) {
        vertices.push_back(ReferenceVertex(frame, p));
        if (p.good) {
            zLeast = std::min(zLeast, p.z);
            zLargest = std::max(zLargest, p.z);
        }
        if (vertices.back().good) {
            depthLeast = std::min(depthLeast, vertices.back().depth);
            depthLargest = std::max(depthLargest, vertices.back().depth);
        }
    }
    const double zSpan = static_cast<double>(zLargest) - zLeast;
    for (std::size_t k = 0; k < vertices.size(); ++k)
        if (vertices[k].good)
            vertices[k].height =
                zSpan > 0.0 ? static_cast<float>((static_cast<double>(grid.points[k].z) - zLeast) / zSpan) : 0.5f;
    depthSpan = depthLargest >= depthLeast ? depthLargest - depthLeast : 0.0f;
    return vertices;
}

// ---------------------------------------------------------------- cases

bool SameBits(const void* a, const void* b, std::size_t size)
{
    return std::memcmp(a, b, size) == 0;
}

// The scene's vertices are the reference's, field by field and bit by bit,
// and each triangle's corners sit where the reference's fixed points are.
void ExpectReferenceScene(const ShadeGrid& grid, const ShadeFrame& frame, const ShadeLook& look, const std::string& label)
{
    ShadeScene scene;
    ShadeBuildScene(grid, frame, look, scene);
    // Every fault's message was taken.
    EXPECT_EQ(FpeTakeMessage(), nullptr) << label;
    float depthSpan = 0;
    const std::vector<ShadeVertex> want = ReferenceVertices(grid, frame, depthSpan);
    ASSERT_EQ(scene.vertices.size(), want.size()) << label;
    EXPECT_TRUE(SameBits(&scene.depthSpan, &depthSpan, sizeof depthSpan)) << label;
    for (std::size_t k = 0; k < want.size(); ++k) {
        const ShadeVertex& a = want[k];
        const ShadeVertex& b = scene.vertices[k];
        ASSERT_EQ(a.good, b.good) << label << " vertex " << k;
        const bool same = SameBits(&a.normal, &b.normal, sizeof a.normal) && SameBits(&a.height, &b.height, sizeof a.height) &&
                          SameBits(&a.px, &b.px, sizeof a.px) && SameBits(&a.py, &b.py, sizeof a.py) &&
                          SameBits(&a.view, &b.view, sizeof a.view) && SameBits(&a.depth, &b.depth, sizeof a.depth);
        ASSERT_TRUE(same) << label << " vertex " << k << ": px " << a.px << " / " << b.px << ", normal " << a.normal[0]
                          << " " << a.normal[1] << " " << a.normal[2] << " / " << b.normal[0] << " " << b.normal[1]
                          << " " << b.normal[2];
    }
    for (const ShadeTriangle& t : scene.triangles)
        for (std::size_t k = 0; k < 3; ++k) {
            const ReferenceFixed f = ReferenceFixedAt(want[static_cast<std::size_t>(t.vertex[k])], look.antiAlias);
            ASSERT_TRUE(f.usable) << label << " vertex " << t.vertex[k];
            ASSERT_EQ(t.x[k], f.x) << label << " vertex " << t.vertex[k];
            ASSERT_EQ(t.y[k], f.y) << label << " vertex " << t.vertex[k];
        }
}

class ShadeSceneTest : public shadetest::GraphicsSuite {};

constexpr float Infinity = std::numeric_limits<float>::infinity();

// A torus-like sheet of nu x nv points within about a unit of the origin,
// with normals of every size and along the axes, and among them points that fault (not
// finite, or huge for the scaled views), points left out (some holding
// values that would fault) and points far from the others, in the rows
// where they cross the batches of the vertex round.
ShadeGrid SheetGrid(int nu, int nv, std::mt19937& random)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> percent(0, 99);
    const float odd[] = {Infinity, -Infinity, std::nanf(""), 3e38f, -1e30f, 1e12f, 4e6f, -2e5f, 1e5f, 1e-40f, -0.0f};
    const float normalSizes[] = {0.0f, 1e-30f, 1e-3f, 1.0f, 1e20f, 3e38f};
    ShadeGrid grid;
    grid.nu = nu;
    grid.nv = nv;
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            const float u = 6.2831853f * i / (nu - 1), v = 6.2831853f * j / (nv - 1);
            ShadePoint p{};
            p.x = (0.5f + 0.25f * std::cos(v)) * std::cos(u);
            p.y = (0.5f + 0.25f * std::cos(v)) * std::sin(u);
            p.z = 0.25f * std::sin(v);
            const float size = normalSizes[static_cast<std::size_t>(percent(random)) % std::size(normalSizes)];
            p.nx = unit(random) * size;
            p.ny = unit(random) * size;
            p.nz = unit(random) * size;
            // Normals along the axes, whose zeros keep their signs through the view.
            if (percent(random) < 20) {
                const float sign = percent(random) < 50 ? 1.0f : -1.0f;
                const int axis = percent(random) % 3;
                p.nx = axis == 0 ? sign : 0.0f * sign;
                p.ny = axis == 1 ? sign : 0.0f * -sign;
                p.nz = axis == 2 ? sign : 0.0f;
            }
            p.good = true;
            const int roll = percent(random);
            if (roll < 6)
                (roll % 3 == 0 ? p.x : roll % 3 == 1 ? p.y : p.z) = odd[static_cast<std::size_t>(percent(random)) % std::size(odd)];
            else if (roll < 9) {
                p.good = false;
                p.x = roll == 6 ? std::nanf("") : p.x;
            }
            grid.points.push_back(p);
        }
    return grid;
}

TEST_F(ShadeSceneTest, TheVerticesAreThoseOfThePlainTransformationOfEachPoint)
{
    Matrix4 plain{};
    MatDefaultView(plain);
    // Turned off the axes, so that no entry is zero.
    Matrix4 turned = plain, turn{};
    MatRotY(0.3, turn);
    MatMultiply(turned, turned, turn);
    // Negative zeros: a turn by no angle, and a last column of -0.
    Matrix4 negativeZeros{};
    MatRotX(0.0, negativeZeros);
    Matrix4 zeroColumn = turned;
    zeroColumn.m[0][3] = -0.0;
    zeroColumn.m[2][3] = -0.0;
    // Scaled up until points of a few units overflow, or leave the picture.
    Matrix4 huge = plain, scale{};
    MatScale(1e300, 1e300, 1e300, scale);
    MatMultiply(huge, huge, scale);
    Matrix4 far = plain;
    MatScale(4e5, 4e5, 4e5, scale);
    MatMultiply(far, far, scale);
    // Views that do not keep w: w growing with z (0 at z = -2), and w = 2.
    Matrix4 perspective = turned;
    perspective.m[2][3] = 0.5;
    Matrix4 halved = negativeZeros;
    halved.m[3][3] = 2.0;
    const struct {
        const char* name;
        const Matrix4& view;
    } views[] = {{"default", plain},     {"turned", turned},         {"negative zeros", negativeZeros},
                 {"-0 column", zeroColumn}, {"huge", huge},           {"far", far},
                 {"perspective", perspective}, {"w = 2", halved}};
    std::mt19937 random(11);
    ShadeGrid grid = SheetGrid(83, 29, random);
    // Points on the plane where the perspective's w is 0.
    for (std::size_t k = 40; k < grid.points.size(); k += 97)
        grid.points[k].z = -2.0f;
    for (const auto& view : views)
        for (const int threads : {1, 3})
            for (const int antiAlias : {1, 4}) {
                ShadeLook look;
                look.threads = threads;
                look.antiAlias = antiAlias;
                const double scale = ShadeFitScale(300, 200, 1.0);
                const ShadeFrame frame = ShadeFrameForView(view.view, scale, scale, 300, 200);
                ExpectReferenceScene(grid, frame, look,
                                     std::string(view.name) + " on " + std::to_string(threads) + " aa " +
                                         std::to_string(antiAlias));
                if (HasFatalFailure())
                    return;
            }
}

// A grid whose points all fault, or are all left out, makes no vertex and
// no triangle, and leaves no message; one of a single good point among
// them makes that one.
TEST_F(ShadeSceneTest, GridsOfFaultsAndPointsLeftOutMakeNoVertex)
{
    Matrix4 view{};
    MatDefaultView(view);
    const double scale = ShadeFitScale(64, 64, 1.0);
    const ShadeFrame frame = ShadeFrameForView(view, scale, scale, 64, 64);
    for (const bool good : {true, false}) {
        ShadeGrid grid;
        grid.nu = 70;
        grid.nv = 3;
        grid.points.assign(210, ShadePoint{Infinity, 0.5f, 0.5f, 0, 0, 1, good});
        grid.points[137] = ShadePoint{0.25f, 0.5f, -0.5f, 0, 0, 1, true};
        ShadeLook look;
        look.threads = 1;
        ExpectReferenceScene(grid, frame, look, good ? "faults" : "left out");
        ShadeScene scene;
        ShadeBuildScene(grid, frame, look, scene);
        EXPECT_TRUE(scene.triangles.empty());
        for (std::size_t k = 0; k < scene.vertices.size(); ++k)
            EXPECT_EQ(scene.vertices[k].good, k == 137) << k;
    }
}

}  // namespace
