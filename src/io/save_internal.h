// The Save Function writers, one step below SaveMenu: the save-name rule and
// the writers the menu calls. Only src/io/ and the io tests include this.
#pragma once

#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gif/gif.h"
#include "platform/platform.h"
#include "io/io.h"
#include "view/view.h"

// ---------------------------------------------------------------- save names

// Longest name the user can type (the name buffer holds 128 characters).
constexpr std::size_t SaveNameSize = 128;

// True when typed is one of the seven device names (exact spelling).
bool SaveIsDeviceName(const std::string& typed);
// The file name for typed: a device name unchanged; otherwise cut at the first
// "." and extension appended. Empty for an empty name.
std::string SaveFileName(const std::string& typed, const char* extension);
// The polygon writer's variant: cut only when fewer than 4 characters start at
// the first ".", and ".ply" appended in every case.
std::string SavePolyFileName(const std::string& typed);
// Asks "Enter File Name:" on the keyboard; the typed text (empty: give up).
std::string SaveAskName();

// ---------------------------------------------------------------- writers

// Asks a name and writes the function file, then the matrix file.
void SaveFunFile(const SurfaceState& surface, const SamplingSettings& settings);
// Writes the matrix file for name (its extension replaced by ".mat"); nothing for "".
void SaveMatFile(const std::string& name, const Matrix4& viewMat);
// The file name, once its writer's questions are answered: write fills it,
// the matrix file for name goes beside it, and both replace their old files
// together, or neither does. A failure (a file that cannot be made or
// written, memory short) is shown with its writer's message; a fault in
// write unwinds with neither saved.
void SaveWithMatrix(const std::string& name, const Matrix4& viewMat,
                    const std::function<void(std::FILE*)>& write);
// Asks a name and the counts, writes the sample grid, then the matrix file.
void SaveRowFile(const SurfaceState& surface, const SamplingSettings& settings);
// Asks a name and its questions, writes the polygon mesh, then the matrix file.
void SavePlyFile(const SurfaceState& surface, const SamplingSettings& settings);
// Asks a name and dumps the screen as a GIF file; the outcome is told by tones.
void SaveGifFile();

// ---------------------------------------------------------------- helpers of the writers

using SaveFile = DosFile;

// Said by the sample and polygon writers when their file cannot be created
// or written to the end.
constexpr char SaveCreateFailed[] = "Cannt create file";

// A derivative tree owned by the polygon writer.
struct SaveTreeDeleter {
    void operator()(ExprTree* tree) const { ExprFree(tree); }
};
using SaveTree = std::unique_ptr<ExprTree, SaveTreeDeleter>;

// The six partial derivatives of X, Y, Z: by u in du, by v in dv.
struct SaveDerivatives {
    std::array<SaveTree, 3> du;
    std::array<SaveTree, 3> dv;
};

// Makes the six derivative trees (X, Y, Z; by u then by v each); false, with
// none kept, when one of the expressions has no derivative.
bool SaveMakeDerivatives(const ExprTrees& trees, SaveDerivatives& derivatives);
// Evaluates the derivatives at the current parameters into the unit normal.
void SaveUnitNormal(const SaveDerivatives& derivatives, Vec3& normal);
// The unit normal from the values of the derivatives in SaveUnitNormal's order
// (X by u, X by v, Y by u, Y by v, Z by u, Z by v), with its fault checks.
void SaveNormalFromDerivatives(const std::array<double, 6>& d, Vec3& normal);

// Receives grid point j of a row, with its unit normal when there are derivatives.
using SaveGridVisitor = std::function<void(int j, const Vec3& point, const Vec3* normal)>;

// The points of an ni x nj grid, row after row, with their unit normals when
// derivatives are given: the values, faults and division flag of SaveGridPoint
// and SaveUnitNormal point by point, from one compiled program over each row.
class SaveGridRows {
public:
    SaveGridRows(const ExprTrees& trees, const SaveDerivatives* derivatives,
                 const SamplingSettings& settings, int ni, int nj);
    // Hands the points j = 0 .. nj - 1 of row i to visit, in order; rows are
    // visited in order, each once. A fault unwinds at the point where the walk
    // would raise it, after the points before.
    void Visit(int i, const SaveGridVisitor& visit);

private:
    void WalkPoint(int i, int j, Vec3& point, Vec3& normal) const;

    const ExprTrees& trees_;
    const SaveDerivatives* derivatives_;
    const SamplingSettings& settings_;
    int ni_, nj_;
    std::vector<double> v_;  // the v of each point of a row, up to the first not finite
    std::optional<ExprLinesAhead> rows_;  // none when the trees are walked
};

// Asks prompt (formatted with 100) until the answer is a count from 2 to 100.
int SaveAskCount(const char* promptFormat);

// Writes the polygon mesh into file (already open); the answers already given.
// Points are sampled from trees; normals (scaled by sign) when derivatives is set.
struct SavePlyOptions {
    int nu = 2, nv = 2;              // the user's counts, 2..100
    bool closedU = false, closedV = false;
    const SaveDerivatives* derivatives = nullptr;  // none: no normals
    double sign = 1.0;               // -1 when the normals are flipped
};
void SaveWritePly(std::FILE* file, const ExprTrees& trees, const SamplingSettings& settings,
                  const SavePlyOptions& options);
// The vertex numbers of the corners of grid cell (i, j), 0 <= i <= nu - 2 and
// 0 <= j <= nv - 2, as the polygon writer joins them: a at (i, j), b the next
// along v, c the next along u, d the next along both, a closed direction
// wrapping to its first row. The cell's triangles are (b, a, c) and (c, d, b).
struct SaveCell {
    int a, b, c, d;
};
SaveCell SaveGridCell(const SavePlyOptions& options, int i, int j);

// Writes the sample grid of nu x nv points over the settings' bounds into file (already open).
void SaveWriteRows(std::FILE* file, const ExprTrees& trees, const SamplingSettings& settings,
                   int nu, int nv);

// ---------------------------------------------------------------- GIF dump steps

// Width, height and bits per pixel of a dump.
struct GifDumpSize {
    int width, height, bitsPerPixel;
};
// Chooses the geometry and row source for driver and mode, for the rows that
// GifDumpRow reads next; false when the adapter cannot be dumped.
bool GifDumpSelect(int driver, int mode, GifDumpSize& size);
// Fills buffer with the pixel values of screen row r, for the adapter chosen
// by GifDumpSelect (GifDumpScreen selects before its first row).
void GifDumpRow(uint8_t* buffer, int row);
// After a failed step: takes the error code, finishes the writer if there is
// one, and returns the code taken first.
int GifDumpEnd(GifWriter* writer);
