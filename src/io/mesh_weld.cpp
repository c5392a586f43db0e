// The joining of grid points that fall on the same place (the seam of a
// closed surface, the ring of samples at a pole), so that the triangles of
// the grid share their points and a closed surface has no hole or seam.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "io/save_internal.h"

namespace {

// Points closer than this part of the bounding box's diagonal are one point:
// far above the rounding of the samples, far below any step of a grid.
constexpr double WeldTolerance = 1e-6;

// Cells twice the tolerance wide hold the points kept so far: a point near
// another lies in its own cell or in the next one on the side of the nearer
// cell wall, on each axis, so eight cells are looked at. Cell indexes stay
// below 2^21 (the box is at most 1e6 tolerances wide), so three make a key.
constexpr int CellBits = 21;

uint64_t CellKey(int64_t x, int64_t y, int64_t z)
{
    return (static_cast<uint64_t>(x) << (2 * CellBits)) | (static_cast<uint64_t>(y) << CellBits) |
           static_cast<uint64_t>(z);
}

double Distance2(const Vec3& a, const Vec3& b)
{
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

}  // namespace

MeshWelded MeshWeld(const std::vector<Vec3>& gridPoints, const std::vector<std::array<int, 3>>& gridTriangles)
{
    MeshWelded mesh;
    if (gridPoints.empty())
        return mesh;

    // The work is done on the points divided by their largest coordinate, so
    // that neither the box nor a cross product can overflow, however far out
    // the surface lies.
    double scale = 0.0;
    for (const Vec3& p : gridPoints)
        for (const double c : p)
            scale = std::max(scale, std::fabs(c));
    std::vector<Vec3> unit(gridPoints.size());
    Vec3 low{}, high{};
    for (std::size_t n = 0; n < gridPoints.size(); ++n) {
        for (int k = 0; k < 3; ++k) {
            unit[n][k] = scale > 0.0 ? gridPoints[n][k] / scale : 0.0;
            low[k] = n == 0 ? unit[n][k] : std::min(low[k], unit[n][k]);
            high[k] = n == 0 ? unit[n][k] : std::max(high[k], unit[n][k]);
        }
    }
    const double diagonal = std::sqrt(Distance2(low, high));
    const double tolerance = WeldTolerance * diagonal;

    std::vector<int> joined(gridPoints.size());
    std::vector<Vec3> unitPoints;
    // The first point kept in each cell, and for each point kept the next
    // one kept in its cell (-1 ends the chain).
    std::unordered_map<uint64_t, int> firstInCell;
    std::vector<int> nextInCell;
    firstInCell.reserve(gridPoints.size());
    const double cellSize = 2.0 * tolerance;
    for (std::size_t n = 0; n < gridPoints.size(); ++n) {
        // A surface that is a single point is one point.
        int64_t cell[3] = {0, 0, 0};
        int64_t side[3] = {0, 0, 0};
        if (tolerance > 0.0)
            for (int k = 0; k < 3; ++k) {
                const double position = (unit[n][k] - low[k]) / cellSize;
                cell[k] = static_cast<int64_t>(std::floor(position));
                side[k] = position - static_cast<double>(cell[k]) < 0.5 ? -1 : 1;
            }
        int found = -1;
        for (int corner = 0; corner < 8; ++corner) {
            int64_t at[3];
            for (int k = 0; k < 3; ++k)
                at[k] = cell[k] + ((corner >> k) & 1) * side[k];
            if (at[0] < 0 || at[1] < 0 || at[2] < 0)
                continue;
            const auto it = firstInCell.find(CellKey(at[0], at[1], at[2]));
            for (int kept = it == firstInCell.end() ? -1 : it->second; kept >= 0;
                 kept = nextInCell[static_cast<std::size_t>(kept)])
                if ((found < 0 || kept < found) &&
                    (tolerance == 0.0 ||
                     Distance2(unitPoints[static_cast<std::size_t>(kept)], unit[n]) < tolerance * tolerance))
                    found = kept;
        }
        if (found < 0) {
            found = static_cast<int>(mesh.points.size());
            mesh.points.push_back(gridPoints[n]);
            mesh.gridIndex.push_back(static_cast<int>(n));
            unitPoints.push_back(unit[n]);
            const auto [it, added] = firstInCell.try_emplace(CellKey(cell[0], cell[1], cell[2]), found);
            nextInCell.push_back(added ? -1 : it->second);
            it->second = found;
        }
        joined[n] = found;
    }

    for (const std::array<int, 3>& t : gridTriangles) {
        const std::array<int, 3> p{joined[static_cast<std::size_t>(t[0])], joined[static_cast<std::size_t>(t[1])],
                                   joined[static_cast<std::size_t>(t[2])]};
        if (p[0] == p[1] || p[1] == p[2] || p[0] == p[2])
            continue;
        const Vec3& a = unitPoints[static_cast<std::size_t>(p[0])];
        const Vec3& b = unitPoints[static_cast<std::size_t>(p[1])];
        const Vec3& c = unitPoints[static_cast<std::size_t>(p[2])];
        const Vec3 e{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const Vec3 f{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        if (e[1] * f[2] - e[2] * f[1] == 0.0 && e[2] * f[0] - e[0] * f[2] == 0.0 &&
            e[0] * f[1] - e[1] * f[0] == 0.0)
            continue;
        mesh.triangles.push_back(p);
    }
    return mesh;
}
