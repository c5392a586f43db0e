// The steps of the mesh export, one below MeshExport: the grid sampled, the
// mesh built from it, thickened and sized, and the writers of each format.
// Only src/io/ and the io tests include this.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "io/save_internal.h"

// ---------------------------------------------------------------- the grid

// Said for a fault whose own message was not recorded (it still ends the
// export), and for a division by zero.
constexpr char MeshUnnamedFault[] = "Math fault";
constexpr char MeshDivByZero[] = "Div by zero";

// How a closed direction continues past its last row: the row after it is
// row 0, with the other index k taken to (shift + sign * k), modulo the other
// direction's count when that one is closed too. sign -1 turns the surface's
// side over (a Moebius band's seam).
struct MeshSeam {
    int shift = 0;
    int sign = 1;
};

// The surface sampled for a mesh: nu x nv points, row i at u_i, point j of a
// row at v_j. A closed direction has nu (nv) distinct rows spread over the
// whole period, the last one linked to the first through its seam.
struct MeshGrid {
    int nu = 0, nv = 0;
    bool closedU = false, closedV = false;
    MeshSeam seamU, seamV;
    std::vector<Vec3> points;   // nu * nv, row after row
    std::vector<Vec3> normals;  // unit normals Xu x Xv; empty when none are asked or they failed
    std::vector<uint8_t> normalUsable;  // 0 where the cross product is zero or not finite
    std::vector<double> u, v;   // the parameters of the rows and of the points of a row
};

// What the sampling met: a fault in X, Y or Z ends it (status 3); a fault in a
// derivative only costs the exact normals.
struct MeshSampleFault {
    bool fault = false;          // in X, Y or Z: nothing can be written
    std::string message;         // its message
    double u = 0.0, v = 0.0;     // where
    bool derivativeFault = false;  // the normals are the faces' instead
    std::string derivativeMessage;
    double derivativeU = 0.0, derivativeV = 0.0;
};

// Samples the surface on the grid the options ask for: a closed direction
// gets its distinct rows and one more at the end of its bounds, to find its
// seam; an open one its counted rows from bound to bound. When the last row
// of an open direction is the first one again (a sphere's seam typed without
// --closed), the direction is taken as closed. derivatives null: no normals.
// False with fault set when X, Y or Z faulted.
bool MeshSampleGrid(const ExprTrees& trees, const SaveDerivatives* derivatives, const SamplingSettings& settings,
                    int nu, int nv, bool closedU, bool closedV, MeshGrid& grid, MeshSampleFault& fault,
                    std::vector<std::string>& warnings);
// Finds the seams of a grid sampled sampledU x sampledV (points, normals and
// the parameters row-major, with one extra row or column at the end of each
// direction asked closed), then keeps only the distinct rows and columns: the
// extra ones go, and an open direction whose last row meets its first
// becomes closed with one row fewer. A direction asked closed that does not
// meet itself stays open, extra row and all, with a warning. Exposed for the
// tests.
void MeshFindSeams(MeshGrid& grid, int sampledU, int sampledV, bool askedU, bool askedV,
                   std::vector<std::string>& warnings);

// ---------------------------------------------------------------- the mesh

// A triangle mesh with one unit normal per point, or none when none are
// wanted. A triangle's corner whose flag bit k is set sees its point's normal
// reversed: it lies across a seam that turns the surface's side over.
struct MeshModel {
    std::vector<Vec3> points;
    std::vector<Vec3> normals;
    std::vector<std::array<int, 3>> triangles;
    std::vector<uint8_t> flips;  // per triangle, bit k for corner k
    bool closed = false;         // every edge in two triangles
    bool orientable = true;      // and the two run it in opposite directions
};

// Builds the mesh of the grid: its rows and columns that collapse to a point
// (a pole, an apex) made one point, the seams linked, triangles that lose a
// corner or have no area left out, points used by no triangle dropped. The
// normals are the grid's where usable, else the normalised mean of the
// neighbouring faces' normals; without normals there are none (nothing
// that is to use the mesh writes or offsets along them). A closed orientable
// result is wound so that its signed volume is positive.
MeshModel MeshBuild(MeshGrid grid, bool normals = true);

// Reverses the winding and the normals.
void MeshFlip(MeshModel& mesh);
// The signed volume, worked out around the box's centre on points scaled to
// at most 1 and scaled back, so that it neither overflows nor cancels.
double MeshSignedVolume(const MeshModel& mesh);
// What the uses of a mesh's edges say about it.
struct MeshEdgeUse {
    bool closed = true;      // every edge in two triangles
    bool orientable = true;  // and the two run it in opposite directions
};
// The uses of the mesh's edges; the boundary edges (used once) go to boundary
// when asked, as (triangle, corner) of the edge's first point, in the order of
// the triangles. The edges are listed for a range of points at a time, of
// about rangeEdges edges, so that beside a large mesh the lists stay small.
constexpr std::size_t MeshEdgeRange = std::size_t{1} << 20;
MeshEdgeUse MeshEdges(const MeshModel& mesh, std::vector<std::array<int, 2>>* boundary,
                      std::size_t rangeEdges = MeshEdgeRange);
// The normal of every point as the normalised mean of its faces' unit normals.
void MeshFaceNormals(MeshModel& mesh);

// The sides --thicken offsets the surface to.
enum MeshSide {
    MeshSideBoth,  // T / 2 along the normal and T / 2 against it
    MeshSideOut,   // T along the normal
    MeshSideIn,    // T against it
};
// The solid of the surface offset along its unit normals: two walls, joined
// along the boundary by a band of quads when the surface is open. folded
// counts the triangles of the walls that the offset turns over (T beyond the
// local radius of curvature). False with message when it cannot be made.
bool MeshThicken(const MeshModel& surface, double thickness, MeshSide side, MeshModel& solid, int& folded,
                 std::string& message);

// ---------------------------------------------------------------- the writers

// Bytes for a file, gathered into blocks: numbers are stored least
// significant byte first, as the binary formats all want them.
class MeshBytes {
public:
    explicit MeshBytes(std::FILE* file);
    ~MeshBytes();  // writes what is left
    MeshBytes(const MeshBytes&) = delete;
    MeshBytes& operator=(const MeshBytes&) = delete;
    void Text(std::string_view text);
    void U32(uint32_t value);
    void F32(double value);  // rounded to float
    void U8(uint8_t value);
    void Flush();

private:
    static constexpr std::size_t BlockSize = 1 << 20;
    std::FILE* file_;
    std::vector<uint8_t> bytes_;
};

// What a writer writes besides the points and triangles.
struct MeshWriteOptions {
    bool normals = false;
    bool colours = false;      // by height
    Vec3 origin{0, 0, 0};      // glTF: where the stored points' zero lies
};

// The colour by height of each point: blue at the lowest z through green to
// red at the highest, as 0..1 values.
std::vector<std::array<float, 3>> MeshHeightColours(const MeshModel& mesh);

void MeshWriteObj(std::FILE* file, const MeshModel& mesh, const MeshWriteOptions& options);
void MeshWriteStl(std::FILE* file, const MeshModel& mesh, const MeshWriteOptions& options);
void MeshWritePly(std::FILE* file, const MeshModel& mesh, const MeshWriteOptions& options);
void MeshWriteGlb(std::FILE* file, const MeshModel& mesh, const MeshWriteOptions& options);
// 3MF is a zip package; false with message when it cannot be made.
bool MeshWrite3mf(std::FILE* file, const MeshModel& mesh, std::string& message);

// The shortest decimal text of value that reads back as the same double.
std::string MeshShortest(double value);
