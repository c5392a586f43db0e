// The mesh as glTF 2.0 binary (.glb): one buffer with the positions, the
// normals and the colours when asked, and 32-bit indices; one mesh of one
// primitive with a double-sided material, so that an open surface shows both
// of its sides.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "io/mesh_internal.h"

namespace {

// Lays a finished mesh out as a binary glTF stream. The byte ranges of the arrays are fixed first,
// then a JSON text is built that describes them, and only then are header, text and arrays written
// in one pass. Nothing is patched afterwards, so the sizes computed at the start must equal the
// bytes written at the end, array by array and in the same order.
constexpr uint32_t GlbMagic = 0x46546C67;  // "glTF"
constexpr uint32_t GlbVersion = 2;
constexpr uint32_t GlbJsonChunk = 0x4E4F534A;  // "JSON"
constexpr uint32_t GlbBinChunk = 0x004E4942;   // "BIN\0"
// OpenGL's numeric codes, which glTF reuses for component types and buffer targets.
constexpr int GlbFloat = 5126, GlbUnsignedInt = 5125;
constexpr int GlbArrayBuffer = 34962, GlbElementArrayBuffer = 34963;

// The shortest text of a float (in %g's form) that reads back as the same
// float, as the positions' bounds must match the stored values. Worked out
// by printf and strtof, which every library the program builds with has.
std::string GlbFloatText(float value)
{
    char text[32];
    // Nine significant digits are enough for any float, so the loop ends there even for a NaN,
    // which equals nothing. 0.1f stops at one digit, while the float nearest 1/3 needs eight:
    // 0.33333334.
    for (int digits = 1;; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value || digits == 9)
            return text;
    }
}

// A byte range of the binary chunk, with the offset counted from the start of the chunk's data.
struct GlbView {
    std::size_t offset, length;
    int target;
};

}  // namespace

void MeshWriteGlb(std::FILE* file, const MeshModel& mesh, const MeshWriteOptions& options)
{
    // Also the count of the normals and colours, so mesh.normals must hold one entry per point
    // when normals are asked.
    const std::size_t points = mesh.points.size();
    const std::size_t vec3Bytes = 12 * points;
    // Each view starts where the one before ends. With 4 points, 2 triangles and normals only,
    // positions take bytes 0 to 47, normals 48 to 95 and indices 96 to 119, so binBytes is 120.
    std::vector<GlbView> views{{0, vec3Bytes, GlbArrayBuffer}};
    if (options.normals)
        views.push_back({views.back().offset + views.back().length, vec3Bytes, GlbArrayBuffer});
    if (options.colours)
        views.push_back({views.back().offset + views.back().length, vec3Bytes, GlbArrayBuffer});
    views.push_back({views.back().offset + views.back().length, 12 * mesh.triangles.size(),
                     GlbElementArrayBuffer});
    const std::size_t binBytes = views.back().offset + views.back().length;

    std::array<float, 3> low{}, high{};
    for (std::size_t p = 0; p < points; ++p)
        for (std::size_t c = 0; c < 3; ++c) {
            // Narrowed before comparing, so that the bounds are those of the floats stored, not of
            // the doubles.
            const auto x = static_cast<float>(mesh.points[p][c]);
            low[c] = p == 0 ? x : std::min(low[c], x);
            high[c] = p == 0 ? x : std::max(high[c], x);
        }
    auto triple = [](const std::array<float, 3>& v) {
        std::string text = "[";
        text += GlbFloatText(v[0]) + "," + GlbFloatText(v[1]) + "," + GlbFloatText(v[2]) + "]";
        return text;
    };

    std::string attributes = "\"POSITION\":0";
    // Accessor k reads view k, so these numbers must follow the order in which the views were
    // pushed. The indices take the next free number: 1 with positions alone, 3 with both extras.
    int accessor = 1;
    if (options.normals)
        attributes += ",\"NORMAL\":" + std::to_string(accessor++);
    if (options.colours)
        attributes += ",\"COLOR_0\":" + std::to_string(accessor++);
    const int indices = accessor;
    const Vec3& origin = options.origin;
    // The caller has already subtracted origin from the points; the node's translation puts them
    // back in place.
    const std::string translation =
        origin == Vec3{0, 0, 0} ? std::string()
                                : ",\"translation\":[" + MeshShortest(origin[0]) + "," + MeshShortest(origin[1]) +
                                      "," + MeshShortest(origin[2]) + "]";

    std::string json = "{\"asset\":{\"version\":\"2.0\",\"generator\":\"Varilume\"},\"scene\":0,"
                       "\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0,\"name\":\"surface\"" +
                       translation + "}],\"meshes\":[{\"primitives\":[{\"attributes\":{" +
                       attributes + "},\"indices\":" + std::to_string(indices) +
                       ",\"material\":0,\"mode\":4}]}],"
                       "\"materials\":[{\"pbrMetallicRoughness\":{\"baseColorFactor\":[0.8,0.8,0.8,1],"
                       "\"metallicFactor\":0,\"roughnessFactor\":0.7},\"doubleSided\":true}],"
                       "\"buffers\":[{\"byteLength\":" +
                       std::to_string(binBytes) + "}],\"bufferViews\":[";
    for (std::size_t k = 0; k < views.size(); ++k)
        json += std::string(k > 0 ? "," : "") + "{\"buffer\":0,\"byteOffset\":" + std::to_string(views[k].offset) +
                ",\"byteLength\":" + std::to_string(views[k].length) +
                ",\"target\":" + std::to_string(views[k].target) + "}";
    json += "],\"accessors\":[";
    const std::string count = std::to_string(points);
    json += "{\"bufferView\":0,\"componentType\":" + std::to_string(GlbFloat) + ",\"count\":" + count +
            ",\"type\":\"VEC3\",\"min\":" + triple(low) + ",\"max\":" + triple(high) + "}";
    for (int view = 1; view < indices; ++view)
        json += ",{\"bufferView\":" + std::to_string(view) + ",\"componentType\":" + std::to_string(GlbFloat) +
                ",\"count\":" + count + ",\"type\":\"VEC3\"}";
    json += ",{\"bufferView\":" + std::to_string(indices) + ",\"componentType\":" +
            std::to_string(GlbUnsignedInt) + ",\"count\":" + std::to_string(3 * mesh.triangles.size()) +
            ",\"type\":\"SCALAR\"}]}";
    // Chunks are padded to four bytes: the text with blanks.
    json.append((4 - json.size() % 4) % 4, ' ');

    // Its destructor writes the last block, so the bytes have left it before the caller commits
    // the file.
    MeshBytes out(file);
    out.U32(GlbMagic);
    out.U32(GlbVersion);
    // The whole file: a 12-byte header, then two chunks, each with 8 bytes of length and type
    // before its data.
    out.U32(static_cast<uint32_t>(12 + 8 + json.size() + 8 + binBytes));
    out.U32(static_cast<uint32_t>(json.size()));
    out.U32(GlbJsonChunk);
    out.Text(json);
    out.U32(static_cast<uint32_t>(binBytes));
    out.U32(GlbBinChunk);
    for (const Vec3& p : mesh.points)
        for (const double x : p)
            out.F32(x);
    if (options.normals)
        for (const Vec3& n : mesh.normals)
            for (const double x : n)
                out.F32(x);
    if (options.colours)
        for (const std::array<float, 3>& colour : MeshHeightColours(mesh))
            for (const float x : colour)
                out.F32(x);
    for (const std::array<int, 3>& t : mesh.triangles)
        for (const int p : t)
            out.U32(static_cast<uint32_t>(p));
}
