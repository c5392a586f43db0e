// The mesh of a sampled grid, made from the grid alone: seams where a
// direction's last row meets its first, one point where a row or column
// collapses (a pole, an apex), and nothing joined because it merely lies
// close. Then its edges, orientation and normals.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

#include "io/mesh_internal.h"

namespace {

// Two rows meet, and a row collapses, when its points stay within this part
// of the spacing to the neighbouring row: far above the rounding of the
// samples and of bounds typed to six decimals, far below a grid step.
constexpr double MeshJoinTolerance = 1e-2;

// The distance of two points divided by scale, worked out on the divided
// points so that far-out surfaces do not overflow it.
double MeshDistance(const Vec3& a, const Vec3& b, double scale)
{
    const double dx = a[0] / scale - b[0] / scale, dy = a[1] / scale - b[1] / scale;
    const double dz = a[2] / scale - b[2] / scale;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The largest magnitude of any coordinate, to divide by before products.
double MeshScale(const std::vector<Vec3>& points)
{
    double scale = 0.0;
    for (const Vec3& p : points)
        for (const double x : p)
            scale = std::max(scale, std::fabs(x));
    return scale > 0.0 ? scale : 1.0;
}

// The other index k after the seam, for a direction of count points that is
// closed (indexes taken modulo count) or open.
int MeshSeamIndex(const MeshSeam& seam, int k, int count, bool closed)
{
    const int mapped = seam.shift + seam.sign * k;
    return closed ? ((mapped % count) + count) % count : mapped;
}

// The points of a line of the grid: line `line` of `lines` lines, each of
// `length` points; along u when rows is set.
struct MeshLines {
    const std::vector<Vec3>& points;
    int stride;   // sampled points per row
    bool rows;    // lines are rows (fixed i); else columns (fixed j)
    double scale; // distances are measured divided by it

    const Vec3& At(int line, int k) const
    {
        return rows ? points[static_cast<std::size_t>(line) * stride + k]
                    : points[static_cast<std::size_t>(k) * stride + line];
    }
    // The mean distance between the corresponding points of two lines.
    double Spacing(int first, int second, int length) const
    {
        double total = 0.0;
        for (int k = 0; k < length; ++k)
            total += MeshDistance(At(first, k), At(second, k), scale);
        return total / length;
    }
};

// The seam that takes line `last` onto line 0 within the tolerance, trying
// the plain continuation first, then the turned one, then every shift of a
// closed other direction; false when none does.
bool MeshMatchSeam(const MeshLines& lines, int last, int length, bool otherClosed, MeshSeam& seam)
{
    const double limit = MeshJoinTolerance * lines.Spacing(last, last - 1, length);
    std::vector<MeshSeam> candidates{{0, 1}, {otherClosed ? 0 : length - 1, -1}};
    if (otherClosed)
        for (int shift = 1; shift < length; ++shift) {
            candidates.push_back({shift, 1});
            candidates.push_back({shift, -1});
        }
    for (const MeshSeam& candidate : candidates) {
        bool meets = true;
        for (int k = 0; k < length && meets; ++k)
            meets = MeshDistance(lines.At(last, k), lines.At(0, MeshSeamIndex(candidate, k, length, otherClosed)),
                                 lines.scale) <= limit;
        if (meets) {
            seam = candidate;
            return true;
        }
    }
    return false;
}

// Union-find over the grid's points, each group named by its lowest member.
class MeshGroups {
public:
    explicit MeshGroups(std::size_t count) : parent_(count) { std::iota(parent_.begin(), parent_.end(), 0); }
    int Find(int k)
    {
        while (parent_[static_cast<std::size_t>(k)] != k) {
            int& up = parent_[static_cast<std::size_t>(k)];
            up = parent_[static_cast<std::size_t>(up)];
            k = up;
        }
        return k;
    }
    void Join(int a, int b)
    {
        a = Find(a);
        b = Find(b);
        if (a != b)
            parent_[static_cast<std::size_t>(std::max(a, b))] = std::min(a, b);
    }

private:
    std::vector<int> parent_;
};

// Marks the lines of the grid that collapse to a point and joins their points.
void MeshJoinCollapsed(const MeshGrid& grid, bool rows, MeshGroups& groups)
{
    const MeshLines lines{grid.points, grid.nv, rows, MeshScale(grid.points)};
    const int count = rows ? grid.nu : grid.nv;
    const int length = rows ? grid.nv : grid.nu;
    for (int line = 0; line < count; ++line) {
        double extent = 0.0;
        for (int k = 1; k < length; ++k)
            extent = std::max(extent, MeshDistance(lines.At(line, k), lines.At(line, 0), lines.scale));
        double spacing = 0.0;
        for (const int neighbour : {line - 1, line + 1})
            if (neighbour >= 0 && neighbour < count)
                spacing = std::max(spacing, lines.Spacing(line, neighbour, length));
        if (extent > MeshJoinTolerance * spacing)
            continue;
        for (int k = 1; k < length; ++k) {
            const int i = rows ? line : k, j = rows ? k : line;
            const int i0 = rows ? line : 0, j0 = rows ? 0 : line;
            groups.Join(i0 * grid.nv + j0, i * grid.nv + j);
        }
    }
}

// The cross product of (b - a) and (c - a) on the points divided by scale.
Vec3 MeshCross(const Vec3& a, const Vec3& b, const Vec3& c, double scale)
{
    const Vec3 e{(b[0] - a[0]) / scale, (b[1] - a[1]) / scale, (b[2] - a[2]) / scale};
    const Vec3 f{(c[0] - a[0]) / scale, (c[1] - a[1]) / scale, (c[2] - a[2]) / scale};
    return {e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]};
}

bool MeshUnit(Vec3& n)
{
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(length > 0.0) || !std::isfinite(length))
        return false;
    for (double& x : n)
        x /= length;
    return true;
}

// The normals of the points flagged in pending as the normalised mean of
// their faces' unit normals, each seen from the point's side.
void MeshAverageNormals(MeshModel& mesh, std::vector<uint8_t> pending)
{
    if (std::find(pending.begin(), pending.end(), 1) == pending.end())
        return;
    // The pending normals are zero and add up their faces' in place. Where
    // the sum vanishes (faces that cancel), the first face's normal is taken
    // in a second pass.
    const double scale = MeshScale(mesh.points);
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
            const std::array<int, 3>& tri = mesh.triangles[t];
            if (!pending[static_cast<std::size_t>(tri[0])] && !pending[static_cast<std::size_t>(tri[1])] &&
                !pending[static_cast<std::size_t>(tri[2])])
                continue;
            Vec3 face = MeshCross(mesh.points[static_cast<std::size_t>(tri[0])],
                                  mesh.points[static_cast<std::size_t>(tri[1])],
                                  mesh.points[static_cast<std::size_t>(tri[2])], scale);
            if (!MeshUnit(face))
                continue;
            for (int k = 0; k < 3; ++k) {
                const auto p = static_cast<std::size_t>(tri[static_cast<std::size_t>(k)]);
                if (!pending[p])
                    continue;
                const double sign = (mesh.flips[t] >> k) & 1 ? -1.0 : 1.0;
                for (int c = 0; c < 3; ++c)
                    mesh.normals[p][c] += sign * face[c];
                if (pass == 1)
                    pending[p] = 0;
            }
        }
        bool vanished = false;
        for (std::size_t p = 0; p < mesh.points.size(); ++p) {
            if (!pending[p])
                continue;
            if (MeshUnit(mesh.normals[p])) {
                pending[p] = 0;
            } else {
                mesh.normals[p] = Vec3{0, 0, 0};
                vanished = true;
            }
        }
        if (!vanished)
            return;
    }
    // No face with an area at all: any unit vector will do.
    for (std::size_t p = 0; p < mesh.points.size(); ++p)
        if (pending[p])
            mesh.normals[p] = Vec3{0, 0, 1};
}

}  // namespace

void MeshFindSeams(MeshGrid& grid, int sampledU, int sampledV, bool askedU, bool askedV,
                   std::vector<std::string>& warnings)
{
    // The lines of a direction that take part in the other's comparison:
    // without the extra line of a closed direction.
    const int lengthV = askedV ? sampledV - 1 : sampledV;
    const double scale = MeshScale(grid.points);
    const MeshLines rows{grid.points, sampledV, true, scale};
    int distinctU = sampledU;
    if ((askedU || sampledU >= 4) && MeshMatchSeam(rows, sampledU - 1, lengthV, askedV, grid.seamU)) {
        grid.closedU = true;
        distinctU = sampledU - 1;
    } else if (askedU) {
        warnings.push_back("--closed u: the surface does not meet itself at the ends of u; left open");
    }

    const MeshLines columns{grid.points, sampledV, false, scale};
    int distinctV = sampledV;
    if ((askedV || sampledV >= 4) && MeshMatchSeam(columns, sampledV - 1, distinctU, grid.closedU, grid.seamV)) {
        grid.closedV = true;
        distinctV = sampledV - 1;
    } else if (askedV) {
        warnings.push_back("--closed v: the surface does not meet itself at the ends of v; left open");
    }

    // Keep the distinct rows and columns only.
    const bool withNormals = !grid.normals.empty();
    std::size_t out = 0;
    for (int i = 0; i < distinctU; ++i)
        for (int j = 0; j < distinctV; ++j, ++out) {
            const std::size_t in = static_cast<std::size_t>(i) * sampledV + j;
            grid.points[out] = grid.points[in];
            if (withNormals) {
                grid.normals[out] = grid.normals[in];
                grid.normalUsable[out] = grid.normalUsable[in];
            }
        }
    grid.points.resize(out);
    if (withNormals) {
        grid.normals.resize(out);
        grid.normalUsable.resize(out);
    }
    grid.nu = distinctU;
    grid.nv = distinctV;
    grid.u.resize(static_cast<std::size_t>(distinctU));
    grid.v.resize(static_cast<std::size_t>(distinctV));
}

namespace {

// The mesh of the grid's points and cells, before its normals and edges:
// pending marks the points whose normals are to be their faces' (none
// without normals). Its work arrays go when it returns, before the edges are
// listed.
MeshModel MeshJoinGrid(MeshGrid& grid, bool normals, std::vector<uint8_t>& pending)
{
    MeshModel mesh;
    const int nu = grid.nu, nv = grid.nv;
    const std::size_t count = grid.points.size();
    const bool withNormals = !grid.normals.empty();
    // Each point's group, named by its lowest member: the only array beside
    // the triangles while they are made, and then each point's new number.
    std::vector<int> root(count);
    // A group of several points stands at their mean, worked out here from
    // the points as sampled and put in place once the triangles are made,
    // added up as a running mean so that far-out points cannot overflow it.
    struct Joined {
        Vec3 mean;
        int seen = 0;
    };
    std::unordered_map<int, Joined> joined;
    {
        MeshGroups groups(count);
        MeshJoinCollapsed(grid, true, groups);
        MeshJoinCollapsed(grid, false, groups);
        for (std::size_t k = 0; k < count; ++k) {
            const int r = groups.Find(static_cast<int>(k));
            root[k] = r;
            if (static_cast<std::size_t>(r) == k)
                continue;
            Joined& group = joined.try_emplace(r, Joined{grid.points[static_cast<std::size_t>(r)]}).first->second;
            const double weight = 1.0 / (++group.seen + 1);
            for (int c = 0; c < 3; ++c)
                group.mean[c] += (grid.points[k][c] - group.mean[c]) * weight;
        }
    }
    // A joined point's normal is its faces'.
    if (withNormals)
        for (const auto& [r, group] : joined)
            grid.normalUsable[static_cast<std::size_t>(r)] = 0;

    // A corner (i, j) of a cell, where i may be nu and j may be nv past a seam;
    // its grid point, and whether the seam turned the side over.
    auto corner = [&](int i, int j, bool& flipped) {
        flipped = false;
        if (i == nu) {
            i = 0;
            j = MeshSeamIndex(grid.seamU, j, nv, grid.closedV);
            flipped = grid.seamU.sign < 0;
        }
        if (j == nv) {
            j = 0;
            i = MeshSeamIndex(grid.seamV, i, nu, grid.closedU);
            flipped = flipped != (grid.seamV.sign < 0);
        }
        return root[static_cast<std::size_t>(i) * nv + j];
    };

    const double scale = MeshScale(grid.points);
    std::vector<std::array<int, 3>> triangles;
    std::vector<uint8_t> flips;
    const int cellsU = grid.closedU ? nu : nu - 1, cellsV = grid.closedV ? nv : nv - 1;
    triangles.reserve(2 * static_cast<std::size_t>(std::max(cellsU, 0)) * std::max(cellsV, 0));
    flips.reserve(triangles.capacity());
    for (int i = 0; i < cellsU; ++i) {
        for (int j = 0; j < cellsV; ++j) {
            bool fa = false, fb = false, fc = false, fd = false;
            const int a = corner(i, j, fa), b = corner(i, j + 1, fb);
            const int c = corner(i + 1, j, fc), d = corner(i + 1, j + 1, fd);
            // Counter-clockwise seen from where Xu x Xv points.
            const std::array<std::array<int, 3>, 2> cell{{{b, a, c}, {c, d, b}}};
            const std::array<uint8_t, 2> cellFlips{static_cast<uint8_t>(fb | fa << 1 | fc << 2),
                                                   static_cast<uint8_t>(fc | fd << 1 | fb << 2)};
            for (int t = 0; t < 2; ++t) {
                const std::array<int, 3>& tri = cell[static_cast<std::size_t>(t)];
                if (tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2])
                    continue;
                const Vec3 n = MeshCross(grid.points[static_cast<std::size_t>(tri[0])],
                                         grid.points[static_cast<std::size_t>(tri[1])],
                                         grid.points[static_cast<std::size_t>(tri[2])], scale);
                if (n[0] == 0.0 && n[1] == 0.0 && n[2] == 0.0)
                    continue;
                triangles.push_back(tri);
                flips.push_back(cellFlips[static_cast<std::size_t>(t)]);
            }
        }
    }

    for (const auto& [r, group] : joined)
        grid.points[static_cast<std::size_t>(r)] = group.mean;

    // The points the triangles use, in grid order, moved down in place.
    std::vector<int>& number = root;
    std::fill(number.begin(), number.end(), -1);
    for (const std::array<int, 3>& tri : triangles)
        for (const int p : tri)
            number[static_cast<std::size_t>(p)] = 0;
    mesh.points = std::move(grid.points);
    if (normals) {
        mesh.normals = std::move(grid.normals);
        mesh.normals.resize(count);
    }
    std::size_t kept = 0;
    for (std::size_t k = 0; k < count; ++k) {
        if (number[k] < 0)
            continue;
        number[k] = static_cast<int>(kept);
        const bool exact = withNormals && grid.normalUsable[k];
        mesh.points[kept] = mesh.points[k];
        if (normals) {
            mesh.normals[kept] = exact ? mesh.normals[k] : Vec3{0, 0, 0};
            pending.push_back(exact ? 0 : 1);
        }
        ++kept;
    }
    // Kept in their capacity: a copy to fit would need both at once.
    mesh.points.resize(kept);
    if (normals)
        mesh.normals.resize(kept);
    for (std::array<int, 3>& tri : triangles)
        for (int& p : tri)
            p = number[static_cast<std::size_t>(p)];
    mesh.triangles = std::move(triangles);
    mesh.flips = std::move(flips);
    return mesh;
}


}  // namespace

MeshModel MeshBuild(MeshGrid grid, bool normals)
{
    std::vector<uint8_t> pending;
    MeshModel mesh = MeshJoinGrid(grid, normals, pending);
    MeshAverageNormals(mesh, std::move(pending));
    const MeshEdgeUse use = MeshEdges(mesh, nullptr);
    mesh.closed = use.closed;
    mesh.orientable = use.orientable;
    if (mesh.closed && mesh.orientable && MeshSignedVolume(mesh) < 0.0)
        MeshFlip(mesh);
    return mesh;
}

void MeshFlip(MeshModel& mesh)
{
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        std::swap(mesh.triangles[t][1], mesh.triangles[t][2]);
        const uint8_t f = mesh.flips[t];
        mesh.flips[t] = static_cast<uint8_t>((f & 1) | (f >> 1 & 1) << 2 | (f >> 2 & 1) << 1);
    }
    for (Vec3& n : mesh.normals)
        for (double& x : n)
            x = -x;
}

double MeshSignedVolume(const MeshModel& mesh)
{
    if (mesh.points.empty())
        return 0.0;
    Vec3 low = mesh.points[0], high = mesh.points[0];
    for (const Vec3& p : mesh.points)
        for (int c = 0; c < 3; ++c) {
            low[c] = std::min(low[c], p[c]);
            high[c] = std::max(high[c], p[c]);
        }
    const Vec3 centre{low[0] / 2 + high[0] / 2, low[1] / 2 + high[1] / 2, low[2] / 2 + high[2] / 2};
    double scale = 0.0;
    for (int c = 0; c < 3; ++c)
        scale = std::max(scale, high[c] / 2 - low[c] / 2);
    if (!(scale > 0.0))
        return 0.0;
    auto local = [&](int p) {
        const Vec3& q = mesh.points[static_cast<std::size_t>(p)];
        return Vec3{(q[0] - centre[0]) / scale, (q[1] - centre[1]) / scale, (q[2] - centre[2]) / scale};
    };
    double total = 0.0;
    for (const std::array<int, 3>& tri : mesh.triangles) {
        const Vec3 a = local(tri[0]), b = local(tri[1]), c = local(tri[2]);
        total += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                 a[2] * (b[0] * c[1] - b[1] * c[0]);
    }
    return total / 6.0 * scale * scale * scale;
}

MeshEdgeUse MeshEdges(const MeshModel& mesh, std::vector<std::array<int, 2>>* boundary, std::size_t rangeEdges)
{
    // Each edge is listed at its lower point: the higher point, its top bit
    // set when the edge runs from the higher point down. The lists are made
    // for a range of lower points at a time: beside a large mesh they take a
    // few megabytes rather than a third of the mesh again.
    constexpr uint32_t Down = 0x80000000u, Point = ~Down;
    const std::size_t points = mesh.points.size();
    const std::size_t ranges =
        std::max<std::size_t>(1, 3 * mesh.triangles.size() / std::max<std::size_t>(rangeEdges, 1));
    const std::size_t rangePoints = std::max<std::size_t>(1, (points + ranges - 1) / ranges);
    auto lowerPoint = [](const std::array<int, 3>& tri, int k) {
        return static_cast<std::size_t>(
            std::min(tri[static_cast<std::size_t>(k)], tri[static_cast<std::size_t>((k + 1) % 3)]));
    };
    // The triangles from the first to the last with an edge in each range: in
    // a mesh made row by row from a grid, a narrow band of them for most.
    std::vector<std::array<std::size_t, 2>> spans(ranges, {mesh.triangles.size(), 0});
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t)
        for (int k = 0; k < 3; ++k) {
            std::array<std::size_t, 2>& span = spans[lowerPoint(mesh.triangles[t], k) / rangePoints];
            span = {std::min(span[0], t), t + 1};
        }
    MeshEdgeUse use;
    std::vector<uint32_t> start, edges;
    for (std::size_t r = 0; r < ranges; ++r) {
        const std::size_t low = r * rangePoints, high = std::min(points, low + rangePoints);
        if (low >= high)
            break;
        const auto first = mesh.triangles.begin() + static_cast<std::ptrdiff_t>(std::min(spans[r][0], spans[r][1]));
        const auto last = mesh.triangles.begin() + static_cast<std::ptrdiff_t>(spans[r][1]);
        // The edge from corner k of tri, as its list index (from low) and entry.
        auto edge = [&](const std::array<int, 3>& tri, int k, std::size_t& at, uint32_t& entry) {
            const std::size_t lower = lowerPoint(tri, k);
            if (lower < low || lower >= high)
                return false;
            const int from = tri[static_cast<std::size_t>(k)], to = tri[static_cast<std::size_t>((k + 1) % 3)];
            at = lower - low;
            entry = static_cast<uint32_t>(std::max(from, to)) | (from < to ? 0 : Down);
            return true;
        };
        start.assign(high - low + 1, 0);
        std::size_t at = 0;
        uint32_t entry = 0;
        for (auto tri = first; tri != last; ++tri)
            for (int k = 0; k < 3; ++k)
                if (edge(*tri, k, at, entry))
                    ++start[at + 1];
        for (std::size_t p = 0; p + 1 < start.size(); ++p)
            start[p + 1] += start[p];
        edges.resize(start.back());
        // Filled through start, which then holds the end of each point's
        // list, the start of the next one's.
        for (auto tri = first; tri != last; ++tri)
            for (int k = 0; k < 3; ++k)
                if (edge(*tri, k, at, entry))
                    edges[start[at]++] = entry;
        auto list = [&](std::size_t p) {
            return std::make_pair(edges.begin() + (p == 0 ? 0 : start[p - 1]), edges.begin() + start[p]);
        };
        // The uses of edge (low, high): how many, and whether two run the same way.
        bool open = false;
        for (std::size_t p = 0; p < high - low; ++p) {
            const auto [begin, end] = list(p);
            // By the higher point, then by direction.
            std::sort(begin, end, [](uint32_t a, uint32_t b) { return (a << 1 | a >> 31) < (b << 1 | b >> 31); });
            for (auto from = begin; from != end;) {
                auto to = from;
                while (to != end && (*to & Point) == (*from & Point))
                    ++to;
                if (to - from == 2 && (*from & Down) == (*(from + 1) & Down))
                    use.orientable = false;
                if (to - from != 2)
                    open = true;
                from = to;
            }
        }
        use.closed = use.closed && !open;
        if (boundary != nullptr && open)
            for (std::size_t t = spans[r][0]; t < spans[r][1]; ++t)
                for (int k = 0; k < 3; ++k) {
                    if (!edge(mesh.triangles[t], k, at, entry))
                        continue;
                    const auto [begin, end] = list(at);
                    const auto range = std::equal_range(begin, end, entry & Point, [](uint32_t a, uint32_t b) {
                        return (a & Point) < (b & Point);
                    });
                    if (range.second - range.first == 1)
                        boundary->push_back({static_cast<int>(t), k});
                }
    }
    // In the order of the triangles and their corners, whatever the ranges.
    if (boundary != nullptr)
        std::sort(boundary->begin(), boundary->end());
    return use;
}

void MeshFaceNormals(MeshModel& mesh)
{
    mesh.normals.assign(mesh.points.size(), Vec3{0, 0, 0});
    MeshAverageNormals(mesh, std::vector<uint8_t>(mesh.points.size(), 1));
}
