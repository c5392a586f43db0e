// The mesh made from the parameter grid: which rows collapse (relative to
// their neighbours, not to the box), which seams are found and how they link,
// the winding by volume, and the solid of a thickened surface.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <vector>

#include "io/mesh_internal.h"

namespace {

using Surface = std::function<Vec3(double u, double v)>;
constexpr double Pi = std::numbers::pi;

// Samples the surface as the export does: a closed direction spread over its
// period with one more row at its end, then the seams found.
MeshGrid Sample(const Surface& surface, int nu, int nv, double u0, double u1, double v0, double v1, bool closedU,
                bool closedV, std::vector<std::string>* warnings = nullptr)
{
    MeshGrid grid;
    const int rows = closedU ? nu + 1 : nu, columns = closedV ? nv + 1 : nv;
    for (int i = 0; i < rows; ++i)
        grid.u.push_back(u0 + (u1 - u0) * i / (closedU ? nu : nu - 1));
    for (int j = 0; j < columns; ++j)
        grid.v.push_back(v0 + (v1 - v0) * j / (closedV ? nv : nv - 1));
    for (const double u : grid.u)
        for (const double v : grid.v)
            grid.points.push_back(surface(u, v));
    grid.nu = nu;
    grid.nv = nv;
    std::vector<std::string> said;
    MeshFindSeams(grid, rows, columns, closedU, closedV, warnings != nullptr ? *warnings : said);
    return grid;
}

Vec3 Torus(double u, double v)
{
    return {(1 + 0.4 * std::cos(v)) * std::cos(u), (1 + 0.4 * std::cos(v)) * std::sin(u), 0.4 * std::sin(v)};
}

TEST(MeshBuild, SeamsLinkTheLastRowToTheFirstAsTheSurfaceContinues)
{
    struct Case {
        const char* name;
        Surface surface;
        bool closedV;
        MeshSeam seamU;
        bool orientable;
    };
    const Case cases[] = {
        {"torus", Torus, true, {0, 1}, true},
        // The tube turns half a turn while it goes round: row 0 meets the end shifted.
        {"twisted torus", [](double u, double v) { return Torus(u, v + u / 2); }, true, {4, 1}, true},
        // A band turned over: the end meets row 0 reversed across v.
        {"moebius",
         [](double u, double v) {
             return Vec3{(1 + v * std::cos(u / 2)) * std::cos(u), (1 + v * std::cos(u / 2)) * std::sin(u),
                         v * std::sin(u / 2)};
         },
         false, {4, -1}, false},
    };
    for (const Case& c : cases) {
        const MeshGrid grid = Sample(c.surface, 12, c.closedV ? 8 : 5, 0, 2 * Pi, c.closedV ? 0 : -0.3,
                                     c.closedV ? 2 * Pi : 0.3, true, c.closedV);
        EXPECT_TRUE(grid.closedU) << c.name;
        EXPECT_EQ(grid.seamU.shift, c.seamU.shift) << c.name;
        EXPECT_EQ(grid.seamU.sign, c.seamU.sign) << c.name;
        ASSERT_EQ(grid.points.size(), 12u * grid.nv) << c.name;
        const MeshModel mesh = MeshBuild(grid);
        EXPECT_EQ(mesh.points.size(), grid.points.size()) << c.name;
        EXPECT_EQ(mesh.closed, c.closedV) << c.name;
        EXPECT_EQ(mesh.orientable, c.orientable) << c.name;
        if (c.closedV) {
            EXPECT_GT(MeshSignedVolume(mesh), 0.0) << c.name;
        }
    }
}

TEST(MeshBuild, ADirectionClosedOnlyByNamePassesItsWordAndStaysOpen)
{
    std::vector<std::string> warnings;
    const MeshGrid grid =
        Sample([](double u, double v) { return Vec3{u, v, u * v}; }, 5, 4, 0, 1, 0, 1, true, false, &warnings);
    EXPECT_FALSE(grid.closedU);
    EXPECT_EQ(grid.nu, 6);  // the five rows and the one at the bound
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "--closed u: the surface does not meet itself at the ends of u; left open");
}

TEST(MeshBuild, ARowCollapsesWithinAHundredthOfItsSpacingWhateverTheBox)
{
    // A cone whose apex is a ring of the given radius: the next row lies at
    // about 1 from it. Scaled by a millionth, or set a million out, the
    // answer is the same.
    struct Case {
        double radius, scale, offset;
        bool joined;
    };
    const Case cases[] = {
        {0.0, 1, 0, true},   {2e-6, 1, 0, true},     {4e-3, 1, 0, true},     {1e-2, 1, 0, false},
        {0.05, 1, 0, false}, {2e-6, 1e-6, 0, true},  {1e-2, 1e-6, 0, false}, {4e-3, 1, 1e6, true},
        {1e-2, 1, 1e6, false},
    };
    for (const Case& c : cases) {
        const Surface cone = [&](double u, double v) {
            const double r = c.radius + v;
            return Vec3{c.offset + c.scale * r * std::cos(u), c.scale * r * std::sin(u), c.scale * v};
        };
        const MeshGrid grid = Sample(cone, 10, 3, 0, 2 * Pi, 0, 2, true, false);
        const MeshModel mesh = MeshBuild(grid);
        EXPECT_EQ(mesh.points.size(), c.joined ? 21u : 30u) << c.radius << " x" << c.scale << " +" << c.offset;
        EXPECT_EQ(mesh.triangles.size(), c.joined ? 30u : 40u) << c.radius;
    }
}

TEST(MeshBuild, AnInsideOutSphereIsWoundOutward)
{
    // u as latitude: Xu x Xv points inward.
    const Surface sphere = [](double u, double v) {
        return Vec3{std::cos(u) * std::cos(v), std::cos(u) * std::sin(v), std::sin(u)};
    };
    MeshGrid grid = Sample(sphere, 9, 12, -Pi / 2, Pi / 2, 0, 2 * Pi, false, true);
    grid.normals.resize(grid.points.size());
    grid.normalUsable.assign(grid.points.size(), 0);
    MeshModel mesh = MeshBuild(grid);
    EXPECT_TRUE(mesh.closed && mesh.orientable);
    EXPECT_EQ(mesh.points.size(), 7u * 12 + 2);
    EXPECT_NEAR(MeshSignedVolume(mesh), 4.0 / 3 * Pi, 0.6);
    // The poles' normals, from their fans, point out along the axis.
    for (std::size_t p = 0; p < mesh.points.size(); ++p)
        if (std::fabs(mesh.points[p][2]) > 0.999) {
            EXPECT_NEAR(mesh.normals[p][2], mesh.points[p][2], 1e-12);
        }
    MeshFlip(mesh);
    EXPECT_LT(MeshSignedVolume(mesh), 0.0);
}

// The uses of the edges counted plainly, by a map of every directed edge:
// the reference for MeshEdges, which lists them a range of points at a time.
MeshEdgeUse PlainEdges(const MeshModel& mesh, std::vector<std::array<int, 2>>& boundary)
{
    std::map<std::pair<int, int>, int> uses;
    for (const std::array<int, 3>& t : mesh.triangles)
        for (int k = 0; k < 3; ++k)
            ++uses[{t[static_cast<std::size_t>(k)], t[static_cast<std::size_t>((k + 1) % 3)]}];
    MeshEdgeUse use;
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t)
        for (int k = 0; k < 3; ++k) {
            const int a = mesh.triangles[t][static_cast<std::size_t>(k)];
            const int b = mesh.triangles[t][static_cast<std::size_t>((k + 1) % 3)];
            const int same = uses[{a, b}], opposite = uses.count({b, a}) ? uses[{b, a}] : 0;
            if (same + opposite != 2)
                use.closed = false;
            if (same + opposite == 2 && same == 2)
                use.orientable = false;
            if (same + opposite == 1)
                boundary.push_back({static_cast<int>(t), k});
        }
    return use;
}

TEST(MeshBuild, TheEdgesAreCheckedAcrossTheRangesOfPointsTheyAreListedIn)
{
    // Ranges of about 50 edges: dozens of them, and the seam's triangles,
    // made last, have their edges in the first.
    constexpr std::size_t Range = 50;
    const MeshModel torus = MeshBuild(Sample(Torus, 20, 30, 0, 2 * Pi, 0, 2 * Pi, true, true));
    struct Case {
        const char* name;
        std::function<void(MeshModel&)> change;
    };
    const Case cases[] = {
        {"closed", [](MeshModel&) {}},
        // Holes in the first rows, in the last, and across the seam.
        {"holes",
         [](MeshModel& m) {
             for (const std::size_t t : {std::size_t{10}, m.triangles.size() / 2, m.triangles.size() - 3})
                 m.triangles.erase(m.triangles.begin() + static_cast<std::ptrdiff_t>(t));
         }},
        {"one turned over far from the start",
         [](MeshModel& m) {
             std::array<int, 3>& t = m.triangles[m.triangles.size() - 80];
             std::swap(t[1], t[2]);
         }},
        {"a triangle twice", [](MeshModel& m) { m.triangles.push_back(m.triangles[m.triangles.size() / 3]); }},
    };
    for (const Case& c : cases) {
        MeshModel mesh = torus;
        c.change(mesh);
        std::vector<std::array<int, 2>> boundary, expected;
        const MeshEdgeUse use = MeshEdges(mesh, &boundary, Range);
        const MeshEdgeUse plain = PlainEdges(mesh, expected);
        EXPECT_EQ(use.closed, plain.closed) << c.name;
        EXPECT_EQ(use.orientable, plain.orientable) << c.name;
        EXPECT_EQ(boundary, expected) << c.name;
    }
    // The first case must be what it says, or the comparison proves little.
    std::vector<std::array<int, 2>> none;
    EXPECT_TRUE(MeshEdges(torus, &none, Range).closed && none.empty());
}

TEST(MeshThicken, ASquareBecomesABoxAndABentSheetFolds)
{
    MeshGrid grid = Sample([](double u, double v) { return Vec3{u, v, 0}; }, 3, 3, 0, 2, 0, 1, false, false);
    grid.normals.assign(grid.points.size(), Vec3{0, 0, 1});
    grid.normalUsable.assign(grid.points.size(), 1);
    const MeshModel square = MeshBuild(grid);
    struct Case {
        MeshSide side;
        double low, high;
    };
    for (const Case& c : {Case{MeshSideBoth, -0.05, 0.05}, Case{MeshSideOut, 0, 0.1}, Case{MeshSideIn, -0.1, 0}}) {
        MeshModel solid;
        int folded = -1;
        std::string message;
        ASSERT_TRUE(MeshThicken(square, 0.1, c.side, solid, folded, message));
        EXPECT_EQ(folded, 0);
        EXPECT_TRUE(solid.closed && solid.orientable);
        EXPECT_NEAR(MeshSignedVolume(solid), 2 * 1 * 0.1, 1e-12);
        // Both walls and a band of two triangles along each of the 8 rim edges.
        EXPECT_EQ(solid.triangles.size(), 2 * 8u + 2 * 8u);
        for (const Vec3& p : solid.points)
            EXPECT_TRUE(std::fabs(p[2] - c.low) < 1e-15 || std::fabs(p[2] - c.high) < 1e-15);
    }

    // Half a cylinder of radius 0.2, thickened by 0.6: the inner wall passes the axis.
    MeshGrid tube = Sample([](double u, double v) { return Vec3{0.2 * std::cos(u), 0.2 * std::sin(u), v}; }, 9, 2,
                           0, Pi, 0, 1, false, false);
    for (const Vec3& p : tube.points)
        tube.normals.push_back({p[0] / 0.2, p[1] / 0.2, 0});
    tube.normalUsable.assign(tube.points.size(), 1);
    const MeshModel sheet = MeshBuild(tube);
    MeshModel solid;
    int folded = 0;
    std::string message;
    ASSERT_TRUE(MeshThicken(sheet, 0.6, MeshSideBoth, solid, folded, message));
    EXPECT_EQ(folded, static_cast<int>(sheet.triangles.size()));
    ASSERT_TRUE(MeshThicken(sheet, 0.3, MeshSideBoth, solid, folded, message));
    EXPECT_EQ(folded, 0);
}

}  // namespace
