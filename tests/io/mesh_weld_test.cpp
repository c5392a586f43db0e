// The joining of grid points for the mesh exports: what counts as one point,
// which triangles are left out, and that far-out surfaces join the same way.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "io/save_internal.h"

namespace {

using Triangles = std::vector<std::array<int, 3>>;

TEST(MeshWeld, PointsWithinAMillionthOfTheDiagonalAreOneAndKeepTheFirst)
{
    // The box runs from 0 to 1 on x: its diagonal is 1.
    struct Case {
        double offset;
        bool joined;
    };
    const Case cases[] = {{0.0, true}, {4e-7, true}, {9.9e-7, true}, {1.01e-6, false}, {3e-6, false}};
    for (const Case& c : cases) {
        const std::vector<Vec3> points{{0, 0, 0}, {1, 0, 0}, {0.5, 0, 0}, {0.5 + c.offset, 0, 0}};
        const MeshWelded mesh = MeshWeld(points, {});
        ASSERT_EQ(mesh.points.size(), c.joined ? 3u : 4u) << c.offset;
        EXPECT_EQ(mesh.gridIndex[2], 2);
        EXPECT_EQ(mesh.points[2][0], 0.5);
    }
}

TEST(MeshWeld, APolarRingBecomesOnePointAndItsTrianglesGo)
{
    // A fan of three grid points around a pole of radius 2e-7, and the
    // ring beyond them at a real distance.
    std::vector<Vec3> points;
    for (int k = 0; k < 3; ++k)
        points.push_back({2e-7 * std::cos(2.1 * k), 2e-7 * std::sin(2.1 * k), -1.0});
    for (int k = 0; k < 3; ++k)
        points.push_back({0.5 * std::cos(2.1 * k), 0.5 * std::sin(2.1 * k), -0.8});
    const Triangles triangles{{0, 1, 3}, {1, 4, 3}, {1, 2, 4}, {2, 5, 4}};
    const MeshWelded mesh = MeshWeld(points, triangles);
    ASSERT_EQ(mesh.points.size(), 4u);
    EXPECT_EQ(mesh.gridIndex, (std::vector<int>{0, 3, 4, 5}));
    // (0, 1, 3) and (1, 2, 4) lose a corner; the others keep their winding.
    EXPECT_EQ(mesh.triangles, (Triangles{{0, 2, 1}, {0, 3, 2}}));
}

TEST(MeshWeld, TrianglesWithoutAreaAreLeftOutEvenWithThreePoints)
{
    const std::vector<Vec3> points{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 1, 0}};
    const MeshWelded mesh = MeshWeld(points, {{0, 1, 2}, {0, 1, 3}});
    EXPECT_EQ(mesh.triangles, (Triangles{{0, 1, 3}}));
}

TEST(MeshWeld, ASurfaceThatIsOnePointHasNoTriangle)
{
    const std::vector<Vec3> points(4, Vec3{3.0, -2.0, 1.0});
    const MeshWelded mesh = MeshWeld(points, {{0, 1, 2}, {2, 3, 1}});
    EXPECT_EQ(mesh.points.size(), 1u);
    EXPECT_TRUE(mesh.triangles.empty());
    EXPECT_TRUE(MeshWeld({}, {}).points.empty());
}

TEST(MeshWeld, FarOutSurfacesJoinAsSmallOnesDo)
{
    // The box's diagonal would overflow a double if worked out as it is.
    const double far = 1e308;
    const std::vector<Vec3> points{{-far, -far, -far}, {far, far, far}, {0, 0, 0}, {far * 1e-7, 0, 0},
                                   {far * 1e-5, 0, 0}};
    const MeshWelded mesh = MeshWeld(points, {{0, 1, 4}, {0, 2, 3}});
    EXPECT_EQ(mesh.gridIndex, (std::vector<int>{0, 1, 2, 4}));
    EXPECT_EQ(mesh.triangles, (Triangles{{0, 1, 3}}));
}

}  // namespace
