// The surface as a mesh for other tools: the grid of the polygon writer,
// sampled once, then written as OBJ or binary STL with its points joined, or
// as the polygon file itself. Nothing is written unless the whole grid was
// sampled without a fault.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "io/save_internal.h"

namespace {

constexpr char MeshTitle[] = "Varilume surface mesh";
constexpr char MeshNoNormals[] = "No normals: no deriv.";
constexpr char MeshDivByZero[] = "Div by zero";
// A fault whose message was not recorded still ends the writer.
constexpr char MeshUnnamedFault[] = "Math fault";

// An STL file starts with 80 bytes of free text; it must not begin with
// "solid", which marks the text form.
constexpr std::size_t StlHeaderBytes = 80;

// The grid's points (and normals, when asked) in vertex-number order.
struct MeshSamples {
    std::vector<Vec3> points;
    std::vector<Vec3> normals;
};

// Samples the grid as the polygon writer does, row by row, so that the same
// values (and the same first fault) come out. A fault unwinds.
void MeshSample(const ExprTrees& trees, const SamplingSettings& settings, const SavePlyOptions& options,
                MeshSamples& samples)
{
    const int gridU = options.closedU ? options.nu - 1 : options.nu;
    const int gridV = options.closedV ? options.nv - 1 : options.nv;
    samples.points.reserve(static_cast<std::size_t>(gridU) * gridV);
    SaveGridRows grid(trees, options.derivatives, settings, gridU, gridV);
    for (int i = 0; i < gridU; ++i) {
        grid.Visit(i, [&](int, const Vec3& point, const Vec3* normal) {
            samples.points.push_back(point);
            if (normal != nullptr)
                samples.normals.push_back({(*normal)[0] * options.sign, (*normal)[1] * options.sign,
                                           (*normal)[2] * options.sign});
        });
    }
}

// The polygon writer's triangles, reversed when flipped.
std::vector<std::array<int, 3>> MeshGridTriangles(const SavePlyOptions& options, bool flip)
{
    std::vector<std::array<int, 3>> triangles;
    triangles.reserve(2 * static_cast<std::size_t>(options.nu - 1) * (options.nv - 1));
    for (int i = 0; i <= options.nu - 2; ++i) {
        for (int j = 0; j <= options.nv - 2; ++j) {
            const SaveCell cell = SaveGridCell(options, i, j);
            triangles.push_back(flip ? std::array<int, 3>{cell.b, cell.c, cell.a}
                                     : std::array<int, 3>{cell.b, cell.a, cell.c});
            triangles.push_back(flip ? std::array<int, 3>{cell.c, cell.b, cell.d}
                                     : std::array<int, 3>{cell.c, cell.d, cell.b});
        }
    }
    return triangles;
}

void MeshWriteObj(std::FILE* file, const MeshWelded& mesh, const MeshSamples& samples)
{
    std::fprintf(file, "# %s\n", MeshTitle);
    for (const Vec3& p : mesh.points)
        std::fprintf(file, "v %.9g %.9g %.9g\n", p[0], p[1], p[2]);
    const bool normals = !samples.normals.empty();
    if (normals)
        for (const int n : mesh.gridIndex) {
            const Vec3& normal = samples.normals[static_cast<std::size_t>(n)];
            std::fprintf(file, "vn %.9g %.9g %.9g\n", normal[0], normal[1], normal[2]);
        }
    // A point and its normal share their number.
    for (const std::array<int, 3>& t : mesh.triangles) {
        if (normals)
            std::fprintf(file, "f %d//%d %d//%d %d//%d\n", t[0] + 1, t[0] + 1, t[1] + 1, t[1] + 1, t[2] + 1,
                         t[2] + 1);
        else
            std::fprintf(file, "f %d %d %d\n", t[0] + 1, t[1] + 1, t[2] + 1);
    }
}

// Appends value as 4 bytes, least significant first, as STL stores numbers.
void StlPut(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void StlPutFloat(std::vector<uint8_t>& out, double value)
{
    const float single = static_cast<float>(value);
    uint32_t bits = 0;
    std::memcpy(&bits, &single, sizeof bits);
    StlPut(out, bits);
}

// The unit normal of the triangle by its winding, worked out on the points
// divided by their largest coordinate so that nothing overflows.
Vec3 FaceNormal(const Vec3& a, const Vec3& b, const Vec3& c)
{
    double scale = 0.0;
    for (const Vec3* p : {&a, &b, &c})
        for (const double x : *p)
            scale = std::max(scale, std::fabs(x));
    const Vec3 e{(b[0] - a[0]) / scale, (b[1] - a[1]) / scale, (b[2] - a[2]) / scale};
    const Vec3 f{(c[0] - a[0]) / scale, (c[1] - a[1]) / scale, (c[2] - a[2]) / scale};
    Vec3 n{e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length > 0.0)
        for (double& x : n)
            x /= length;
    return n;
}

void MeshWriteStl(std::FILE* file, const MeshWelded& mesh)
{
    std::vector<uint8_t> out(StlHeaderBytes, 0);
    std::memcpy(out.data(), MeshTitle, sizeof MeshTitle - 1);
    StlPut(out, static_cast<uint32_t>(mesh.triangles.size()));
    for (const std::array<int, 3>& t : mesh.triangles) {
        const Vec3& a = mesh.points[static_cast<std::size_t>(t[0])];
        const Vec3& b = mesh.points[static_cast<std::size_t>(t[1])];
        const Vec3& c = mesh.points[static_cast<std::size_t>(t[2])];
        for (const double x : FaceNormal(a, b, c))
            StlPutFloat(out, x);
        for (const Vec3* p : {&a, &b, &c})
            for (const double x : *p)
                StlPutFloat(out, x);
        out.push_back(0);  // the attribute byte count
        out.push_back(0);
    }
    std::fwrite(out.data(), 1, out.size(), file);
}

}  // namespace

SaveCell SaveGridCell(const SavePlyOptions& options, int i, int j)
{
    const int gridV = options.closedV ? options.nv - 1 : options.nv;
    const int nextJ = (options.closedV && j == options.nv - 2) ? 0 : j + 1;
    const int nextI = (options.closedU && i == options.nu - 2) ? 0 : i + 1;
    return {i * gridV + j, i * gridV + nextJ, nextI * gridV + j, nextI * gridV + nextJ};
}

MeshExportResult MeshExport(const SurfaceState& surface, const SamplingSettings& settings,
                            const MeshExportOptions& options, const std::string& path, std::string& message,
                            std::string& warning)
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
        // The polygon file flips only its normals; the other formats turn the
        // winding round as well, so the normals and faces agree.
        ply.sign = options.flip ? -1.0 : 1.0;
        if (SaveMakeDerivatives(surface.Trees, derivatives))
            ply.derivatives = &derivatives;
        else
            warning = MeshNoNormals;
    }

    MeshSamples samples;
    ExprEvalError();
    try {
        MeshSample(surface.Trees, settings, ply, samples);
    } catch (const MainJumpPoint&) {
        const char* fault = FpeTakeMessage();
        message = fault != nullptr ? fault : MeshUnnamedFault;
        return MeshMathFault;
    }
    if (ExprEvalError() == EvalErrDivByZero) {
        message = MeshDivByZero;
        return MeshMathFault;
    }

    MeshWelded mesh;
    if (options.format != MeshPly)
        mesh = MeshWeld(samples.points, MeshGridTriangles(ply, options.flip));

    // Written beside the old file and put in its place only when whole; the
    // polygon file and its matrix file replace theirs together, or neither.
    DosReplacingFile file(path, options.format == MeshObj ? "w" : "wb");
    if (!file) {
        message = path + ": " + SaveCreateFailed;
        return MeshNotWritten;
    }
    const std::string matPath = IoReplaceExtension(path, ".mat");
    std::optional<DosReplacingFile> matrix;
    if (options.format == MeshPly) {
        matrix.emplace(matPath, "w");
        if (!*matrix) {
            message = matPath + ": Cannt open Mat. file";
            return MeshNotWritten;
        }
    }
    try {
        switch (options.format) {
        case MeshObj: MeshWriteObj(file.get(), mesh, samples); break;
        case MeshStl: MeshWriteStl(file.get(), mesh); break;
        // The same sampling again, so it gives the same values without a fault.
        case MeshPly: SaveWritePly(file.get(), surface.Trees, settings, ply); break;
        }
    } catch (const MainJumpPoint&) {
        // Not reached after the sampling above; should it be, the old
        // file stays and the temporary goes with file.
        const char* fault = FpeTakeMessage();
        message = fault != nullptr ? fault : MeshUnnamedFault;
        return MeshMathFault;
    }
    if (!matrix) {
        if (file.Commit())
            return MeshWritten;
        message = path + ": " + SaveCreateFailed;
        return MeshNotWritten;
    }
    MatWriteStream(matrix->get(), surface.ViewMat);
    const DosReplacingFile* failed = DosCommitTogether(file, *matrix);
    if (failed == nullptr)
        return MeshWritten;
    message = failed == &file ? path + ": " + SaveCreateFailed : matPath + ": Cannt open Mat. file";
    return MeshNotWritten;
}
