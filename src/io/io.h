// Function input (the Get Function menu and the function file) and output
// (the Save Function menu and its writers).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "view/view.h"

// ---------------------------------------------------------------- function input

// Runs the Get Function menu until Exit; loads, sets Loaded and redraws.
void FunGetMenu(SurfaceState& surface, SamplingSettings& settings);
// Loads the trees, texts and matrix of a surface and the bounds (and counts)
// of the settings from name.fun (and name.mat), or from the keyboard when
// name is empty; true when the three expressions and the four bounds were obtained.
bool FunLoad(SurfaceState& surface, SamplingSettings& settings, const char* name);
// What ended a strict reading of a function file: the line (from 1; 0 for
// the file as a whole) and the message.
struct FunFileFault {
    int line = 0;
    std::string message;
};
// Loads the surface and the bounds (and counts) from the function file at
// path, and the matrix file beside it (path's extension replaced by ".mat"),
// as Get Function reads them, but without the menus: a file that cannot be
// read, an expression line that gives no tree or a file that ends before the
// four bounds stops the reading; false with fault filled in.
bool FunLoadStrictly(SurfaceState& surface, SamplingSettings& settings, const std::string& path,
                     FunFileFault& fault);
// path with the extension of its last part (from its last ".") replaced by
// extension, or extension appended when it has none.
std::string IoReplaceExtension(const std::string& path, const char* extension);
// Replaces the surface's texts by the canonical form of its trees, so that
// captions and saved files show what the program understood; a text whose
// printed form would not read back as the same tree stays as it was given.
void FunCanonicalTexts(SurfaceState& surface);

// ---------------------------------------------------------------- output

// Runs the Save Function menu until Exit.
void SaveMenu(const SurfaceState& surface, const SamplingSettings& settings);
// Sets u and v for grid point (i, j) of ni x nj over the settings' bounds and
// evaluates X, Y, Z into point.
void SaveGridPoint(const ExprTrees& trees, int i, int j, int ni, int nj,
                   const SamplingSettings& settings, Vec3& point);
// Writes the screen as a GIF file: 0, -1 for an unsupported adapter, or the encoder's code.
int GifDumpScreen(const char* name, int driver, int mode);

// ---------------------------------------------------------------- meshes for other tools

// The formats of MeshExport.
enum MeshFormat {
    MeshObj,          // text: v, vn when asked, f with shared vertex numbers
    MeshStl,          // binary: each triangle with its face normal
    MeshPly,          // binary little-endian PLY: points, normals and colours when asked, faces
    MeshGlb,          // glTF 2.0 binary
    Mesh3mf,          // 3MF package, in millimetres
    MeshPolygonFile,  // the polygon file of Save Function, and its matrix file
};
// The sides --thicken offsets the surface to: half to each, all along the
// normal, or all against it.
enum MeshThickenSide {
    MeshThickenBoth,
    MeshThickenOut,
    MeshThickenIn,
};
// What to write: the grid and its answers.
struct MeshExportOptions {
    MeshFormat format = MeshObj;
    int nu = 50, nv = 50;                   // grid counts, 2..1000 each
    bool closedU = false, closedV = false;  // a closed direction needs a count of 3 or more
    bool normals = false;                   // the unit normals (vn lines, the polygon file's NORMAL)
    bool flip = false;                      // normals reversed, and but for the polygon file the winding
    bool colourHeight = false;              // vertex colours by height (PLY, glTF)
    double thicken = 0.0;                   // > 0: a solid of this thickness
    MeshThickenSide thickenSide = MeshThickenBoth;
    bool strict = false;                    // refuse a thickening that folds over itself
    double fitMm = 0.0;                     // > 0: the longest side of the box in millimetres
};
// How MeshExport ended.
enum MeshExportResult {
    MeshWritten,      // the file (and for the polygon file its matrix file) written
    MeshNotWritten,   // a file could not be created or written; message says which
    MeshMathFault,    // a fault or a division by zero while sampling; message; nothing written
    MeshRefused,      // nothing worth writing (no triangle, a coordinate beyond the format); message
};
// Samples the surface and writes it to path. The polygon file is Save
// Function's, with its matrix file beside it (path's extension replaced by
// ".mat"). The other formats are built from the parameter grid: seams joined
// where a direction's last row meets its first (all of a closed direction's
// rows are distinct), rows and columns that collapse to a point made one
// point, triangles without area left out, a closed orientable surface wound
// outward; a fault in X, Y or Z names the (u, v) where it happened. Lines
// the user should read although the file is written go to warnings.
MeshExportResult MeshExport(const SurfaceState& surface, const SamplingSettings& settings,
                            const MeshExportOptions& options, const std::string& path, std::string& message,
                            std::vector<std::string>& warnings);
