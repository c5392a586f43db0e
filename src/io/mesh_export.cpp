// The surface as a mesh for other tools: the grid sampled once, the mesh
// built from it, thickened and sized when asked, checked against what the
// format can hold, then written beside the old file and put in its place only
// when whole. Nothing is written after a fault in X, Y or Z.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "io/mesh_internal.h"

namespace {

constexpr char MeshNoNormals[] = "No normals: no deriv.";
constexpr char MeshNoDerivativeOffset[] = "no derivatives: the offset follows the faces' normals";
constexpr char MeshOneSided[] = "the surface is one-sided (not orientable): written as it is";
constexpr char MeshNoTriangle[] =
    "nothing to write: no triangle has an area on this grid (the surface is a point, a curve or too thin)";

std::string MeshPlace(double u, double v)
{
    char text[80];
    std::snprintf(text, sizeof text, " at u = %.9g, v = %.9g", u, v);
    return text;
}

// The polygon file of Save Function, as the menu writes it.
MeshExportResult MeshExportPolygonFile(const SurfaceState& surface, const SamplingSettings& settings,
                                       const MeshExportOptions& options, const std::string& path,
                                       std::string& message, std::vector<std::string>& warnings)
{
    // Declared before the file, so that the file is closed first and the
    // trees released after it, on every way out.
    SaveDerivatives derivatives;
    SavePlyOptions ply;
    ply.nu = options.nu;
    ply.nv = options.nv;
    ply.closedU = options.closedU && options.nu > 2;
    ply.closedV = options.closedV && options.nv > 2;
    if (options.normals) {
        ply.sign = options.flip ? -1.0 : 1.0;
        if (SaveMakeDerivatives(surface.Trees, derivatives))
            ply.derivatives = &derivatives;
        else
            warnings.push_back(MeshNoNormals);
    }
    ExprEvalError();
    // Written beside the old files and put in their places only when whole;
    // the polygon file and its matrix file replace theirs together, or neither.
    DosReplacingFile file(path, "w");
    if (!file) {
        message = path + ": " + SaveCreateFailed;
        return MeshNotWritten;
    }
    const std::string matPath = IoReplaceExtension(path, ".mat");
    DosReplacingFile matrix(matPath, "w");
    if (!matrix) {
        message = matPath + ": Cannt open Mat. file";
        return MeshNotWritten;
    }
    try {
        SaveWritePly(file.get(), surface.Trees, settings, ply);
    } catch (const MainJumpPoint&) {
        // The temporaries go with the files; the old files stay.
        const char* fault = FpeTakeMessage();
        message = fault != nullptr ? fault : MeshUnnamedFault;
        return MeshMathFault;
    }
    if (ExprEvalError() == EvalErrDivByZero) {
        message = MeshDivByZero;
        return MeshMathFault;
    }
    MatWriteStream(matrix.get(), surface.ViewMat);
    const DosReplacingFile* failed = DosCommitTogether(file, matrix);
    if (failed != nullptr) {
        message = failed == &file ? path + ": " + SaveCreateFailed : matPath + ": Cannt open Mat. file";
        return MeshNotWritten;
    }
    return MeshWritten;
}

// The points' box.
void MeshBox(const std::vector<Vec3>& points, Vec3& low, Vec3& high)
{
    low = points[0];
    high = points[0];
    for (const Vec3& p : points)
        for (int c = 0; c < 3; ++c) {
            low[c] = std::min(low[c], p[c]);
            high[c] = std::max(high[c], p[c]);
        }
}

// The longest side of the points' box, halved parts added so that nothing overflows.
double MeshLongestSide(const std::vector<Vec3>& points)
{
    Vec3 low{}, high{};
    MeshBox(points, low, high);
    double longest = 0.0;
    for (int c = 0; c < 3; ++c)
        longest = std::max(longest, high[c] / 2 - low[c] / 2);
    return 2 * longest;
}

// Rounds the points to float, as the binary formats store them, and leaves
// out the triangles that rounding takes the area from. False when a
// coordinate does not fit.
bool MeshToSingle(MeshModel& mesh, int& lost)
{
    for (Vec3& p : mesh.points)
        for (double& x : p) {
            x = static_cast<float>(x);
            if (!std::isfinite(x))
                return false;
        }
    std::size_t kept = 0;
    lost = 0;
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        const std::array<int, 3>& tri = mesh.triangles[t];
        const Vec3& a = mesh.points[static_cast<std::size_t>(tri[0])];
        const Vec3& b = mesh.points[static_cast<std::size_t>(tri[1])];
        const Vec3& c = mesh.points[static_cast<std::size_t>(tri[2])];
        if (a == b || b == c || a == c) {
            ++lost;
            continue;
        }
        mesh.triangles[kept] = tri;
        mesh.flips[kept++] = mesh.flips[t];
    }
    mesh.triangles.resize(kept);
    mesh.flips.resize(kept);
    return true;
}

}  // namespace

MeshExportResult MeshExport(const SurfaceState& surface, const SamplingSettings& settings,
                            const MeshExportOptions& options, const std::string& path, std::string& message,
                            std::vector<std::string>& warnings)
{
    if (options.format == MeshPolygonFile)
        return MeshExportPolygonFile(surface, settings, options, path, message, warnings);

    const bool thicken = options.thicken > 0.0;
    SaveDerivatives derivatives;
    bool exact = false;
    if (options.normals || thicken) {
        exact = SaveMakeDerivatives(surface.Trees, derivatives);
        if (!exact)
            warnings.push_back(thicken ? MeshNoDerivativeOffset : MeshNoNormals);
    }
    // Normals are written when asked and there are derivatives to make them,
    // or the solid's own.
    const bool writeNormals = options.normals && (exact || thicken);

    MeshModel mesh;
    {
        MeshGrid grid;
        MeshSampleFault fault;
        ExprEvalError();
        if (!MeshSampleGrid(surface.Trees, exact ? &derivatives : nullptr, settings, options.nu, options.nv,
                            options.closedU, options.closedV, grid, fault, warnings)) {
            message = fault.message + MeshPlace(fault.u, fault.v);
            return MeshMathFault;
        }
        ExprEvalError();
        if (fault.derivativeFault)
            warnings.push_back("the normals are the faces' (" + fault.derivativeMessage + " in a derivative" +
                               MeshPlace(fault.derivativeU, fault.derivativeV) + ")");
        mesh = MeshBuild(std::move(grid), writeNormals || thicken);
    }
    if (mesh.triangles.empty()) {
        message = MeshNoTriangle;
        return MeshRefused;
    }
    // A thickened one-sided surface is a solid like any other.
    if (!mesh.orientable && !thicken)
        warnings.push_back(MeshOneSided);
    // Before thickening, the flip chooses the side; the solid faces outward.
    if (options.flip)
        MeshFlip(mesh);

    double scale = 1.0;
    if (options.fitMm > 0.0) {
        scale = options.fitMm / MeshLongestSide(mesh.points);
        for (Vec3& p : mesh.points)
            for (double& x : p)
                x *= scale;
    }
    if (thicken) {
        MeshModel solid;
        int folded = 0;
        if (!MeshThicken(mesh, options.thicken, static_cast<MeshSide>(options.thickenSide), solid, folded,
                         message))
            return MeshRefused;
        if (folded > 0) {
            const std::string fold = "the offset folds over itself in " + std::to_string(folded) +
                                     " triangles: the thickness is beyond the radius of curvature there";
            if (options.strict) {
                message = fold;
                return MeshRefused;
            }
            warnings.push_back(fold);
        }
        mesh = std::move(solid);
    }
    // glTF counts in metres, the slicers' formats in millimetres.
    if (options.format == MeshGlb && options.fitMm > 0.0)
        for (Vec3& p : mesh.points)
            for (double& x : p)
                x /= 1000.0;

    Vec3 origin{0, 0, 0};
    if (options.format == MeshObj) {
        for (const Vec3& p : mesh.points)
            for (const double x : p)
                if (!std::isfinite(x)) {
                    message = "a coordinate is not finite: nothing written";
                    return MeshRefused;
                }
    } else {
        // glTF places its mesh by the node: the points are stored from the
        // centre of their box, so that a surface far out keeps its shape in
        // single precision.
        if (options.format == MeshGlb) {
            Vec3 low{}, high{};
            MeshBox(mesh.points, low, high);
            for (int c = 0; c < 3; ++c)
                origin[c] = low[c] / 2 + high[c] / 2;
            for (Vec3& p : mesh.points)
                for (int c = 0; c < 3; ++c)
                    p[c] -= origin[c];
        }
        int lost = 0;
        if (!MeshToSingle(mesh, lost)) {
            message = "a coordinate is beyond single precision, which the format stores: nothing written";
            return MeshRefused;
        }
        if (mesh.triangles.empty()) {
            message = MeshNoTriangle;
            return MeshRefused;
        }
        if (lost > 0)
            warnings.push_back(std::to_string(lost) +
                               " triangles lose their area in single precision and are left out (the surface lies "
                               "far out for its size)");
    }

    const MeshWriteOptions write{writeNormals, options.colourHeight, origin};
    DosReplacingFile file(path, options.format == MeshObj ? "w" : "wb");
    if (!file) {
        message = path + ": " + SaveCreateFailed;
        return MeshNotWritten;
    }
    switch (options.format) {
    case MeshObj: MeshWriteObj(file.get(), mesh, write); break;
    case MeshStl: MeshWriteStl(file.get(), mesh, write); break;
    case MeshPly: MeshWritePly(file.get(), mesh, write); break;
    case MeshGlb: MeshWriteGlb(file.get(), mesh, write); break;
    case Mesh3mf:
        if (!MeshWrite3mf(file.get(), mesh, message)) {
            message = path + ": " + message;
            return MeshNotWritten;
        }
        break;
    case MeshPolygonFile: break;
    }
    if (!file.Commit()) {
        message = path + ": " + SaveCreateFailed;
        return MeshNotWritten;
    }
    return MeshWritten;
}
