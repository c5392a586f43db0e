// A solid from a surface: the surface offset along its unit normals to two
// walls, joined along an open surface's boundary by a band of quads. Each
// triangle's outer wall lies on the side its normal points to and is wound
// the same way, the inner one is wound the other way, so the solid faces
// outward; across a seam that turns the side over (a Moebius band) the two
// walls trade places and join into one.
#include <cmath>

#include "io/mesh_internal.h"

namespace {

constexpr char MeshNoOutside[] =
    "the surface is one-sided and has no outside to thicken to: use --thicken-side both";

double MeshDot(const Vec3& a, const Vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vec3 MeshTriangleCross(const std::vector<Vec3>& points, int a, int b, int c)
{
    const Vec3& p = points[static_cast<std::size_t>(a)];
    const Vec3& q = points[static_cast<std::size_t>(b)];
    const Vec3& r = points[static_cast<std::size_t>(c)];
    const Vec3 e{q[0] - p[0], q[1] - p[1], q[2] - p[2]};
    const Vec3 f{r[0] - p[0], r[1] - p[1], r[2] - p[2]};
    return {e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]};
}

}  // namespace

bool MeshThicken(const MeshModel& surface, double thickness, MeshSide side, MeshModel& solid, int& folded,
                 std::string& message)
{
    if (!surface.orientable && side != MeshSideBoth) {
        message = MeshNoOutside;
        return false;
    }
    const double outside = side == MeshSideBoth ? thickness / 2 : side == MeshSideOut ? thickness : 0.0;
    const double inside = thickness - outside;

    // Point p of the surface is p on the outer wall and count + p on the inner.
    const std::size_t count = surface.points.size();
    solid = MeshModel{};
    solid.points.resize(2 * count);
    for (std::size_t p = 0; p < count; ++p) {
        const Vec3& at = surface.points[p];
        const Vec3& n = surface.normals[p];
        for (int c = 0; c < 3; ++c) {
            solid.points[p][c] = at[c] + outside * n[c];
            solid.points[count + p][c] = at[c] - inside * n[c];
        }
    }

    // The wall each corner of a triangle stands on, as seen by the triangle.
    auto outer = [&](std::size_t t, int k) {
        const int p = surface.triangles[t][static_cast<std::size_t>(k)];
        return (surface.flips[t] >> k) & 1 ? static_cast<int>(count) + p : p;
    };
    auto inner = [&](std::size_t t, int k) {
        const int p = surface.triangles[t][static_cast<std::size_t>(k)];
        return (surface.flips[t] >> k) & 1 ? p : static_cast<int>(count) + p;
    };

    std::vector<std::array<int, 2>> boundary;
    MeshEdges(surface, &boundary);
    solid.triangles.reserve(2 * surface.triangles.size() + 2 * boundary.size());
    folded = 0;
    for (std::size_t t = 0; t < surface.triangles.size(); ++t) {
        const std::array<int, 3>& tri = surface.triangles[t];
        const std::array<int, 3> top{outer(t, 0), outer(t, 1), outer(t, 2)};
        const std::array<int, 3> bottom{inner(t, 0), inner(t, 1), inner(t, 2)};
        solid.triangles.push_back(top);
        solid.triangles.push_back({bottom[0], bottom[2], bottom[1]});
        // A wall turned over where the offset passes the centre of curvature.
        const Vec3 face = MeshTriangleCross(surface.points, tri[0], tri[1], tri[2]);
        if (outside > 0.0 && MeshDot(face, MeshTriangleCross(solid.points, top[0], top[1], top[2])) <= 0.0)
            ++folded;
        if (inside > 0.0 &&
            MeshDot(face, MeshTriangleCross(solid.points, bottom[0], bottom[1], bottom[2])) <= 0.0)
            ++folded;
    }
    // The band along the boundary: edge a -> b of the outer wall meets the
    // inner wall's b -> a in the quad (a outer, a inner, b inner, b outer).
    for (const std::array<int, 2>& edge : boundary) {
        const auto t = static_cast<std::size_t>(edge[0]);
        const int k = edge[1], next = (k + 1) % 3;
        const int aOut = outer(t, k), aIn = inner(t, k), bOut = outer(t, next), bIn = inner(t, next);
        solid.triangles.push_back({aOut, aIn, bIn});
        solid.triangles.push_back({aOut, bIn, bOut});
    }
    solid.flips.assign(solid.triangles.size(), 0);
    MeshFaceNormals(solid);
    const MeshEdgeUse use = MeshEdges(solid, nullptr);
    solid.closed = use.closed;
    solid.orientable = use.orientable;
    return true;
}
