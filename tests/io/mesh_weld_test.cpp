// The joining of grid points for the mesh exports: what counts as one point,
// which triangles are left out, and that far-out surfaces join the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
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

// The plain joining: each point to the first point kept before it that lies
// within the tolerance, found by looking at every one of them.
std::vector<int> PlainJoin(const std::vector<Vec3>& points)
{
    double scale = 0.0;
    for (const Vec3& p : points)
        for (const double c : p)
            scale = std::max(scale, std::fabs(c));
    std::vector<Vec3> unit;
    Vec3 low = {1e300, 1e300, 1e300}, high = {-1e300, -1e300, -1e300};
    for (const Vec3& p : points) {
        unit.push_back({p[0] / scale, p[1] / scale, p[2] / scale});
        for (int k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], unit.back()[k]);
            high[k] = std::max(high[k], unit.back()[k]);
        }
    }
    const double d2 = (high[0] - low[0]) * (high[0] - low[0]) + (high[1] - low[1]) * (high[1] - low[1]) +
                      (high[2] - low[2]) * (high[2] - low[2]);
    const double tolerance = 1e-6 * std::sqrt(d2);
    std::vector<int> kept, joined;
    for (std::size_t n = 0; n < unit.size(); ++n) {
        int found = -1;
        for (std::size_t m = 0; m < kept.size() && found < 0; ++m) {
            const Vec3& q = unit[static_cast<std::size_t>(kept[m])];
            const double e2 = (q[0] - unit[n][0]) * (q[0] - unit[n][0]) + (q[1] - unit[n][1]) * (q[1] - unit[n][1]) +
                              (q[2] - unit[n][2]) * (q[2] - unit[n][2]);
            if (e2 < tolerance * tolerance)
                found = static_cast<int>(m);
        }
        if (found < 0) {
            found = static_cast<int>(kept.size());
            kept.push_back(static_cast<int>(n));
        }
        joined.push_back(found);
    }
    return joined;
}

TEST(MeshWeld, JoinsAsThePlainSearchOverEveryKeptPoint)
{
    // Clusters of points spread around the tolerance, in boxes of any size.
    std::mt19937_64 random(15);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int round = 0; round < 40; ++round) {
        const double size = std::pow(10.0, unit(random) * 200.0);
        const double spread = size * 1e-6 * std::pow(10.0, unit(random));
        std::vector<Vec3> centres(30), points;
        for (Vec3& c : centres)
            c = {unit(random) * size, unit(random) * size, unit(random) * size};
        for (int n = 0; n < 400; ++n) {
            const Vec3& c = centres[static_cast<std::size_t>(random() % centres.size())];
            points.push_back({c[0] + unit(random) * spread, c[1] + unit(random) * spread,
                              c[2] + unit(random) * spread});
        }
        // Each point's triangle with two far corners tells which point it became.
        points.push_back({2 * size, 0, 0});
        points.push_back({0, 2 * size, 0});
        const std::vector<int> expected = PlainJoin(points);
        std::vector<std::array<int, 3>> triangles;
        for (int n = 0; n < 400; ++n)
            triangles.push_back({n, 400, 401});
        const MeshWelded mesh = MeshWeld(points, triangles);
        ASSERT_EQ(mesh.triangles.size(), 400u) << round;
        for (int n = 0; n < 400; ++n)
            ASSERT_EQ(mesh.triangles[static_cast<std::size_t>(n)][0], expected[static_cast<std::size_t>(n)])
                << round << " " << n;
    }
}

}  // namespace
