// The mesh as OBJ text, binary STL and binary little-endian PLY. The caller
// has already rounded the points of the single-precision formats to float, so
// what STL's face normals are worked out from is what the file holds.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "io/mesh_internal.h"

namespace {

// The title goes into all three formats: after "# " in OBJ, in the STL header and after "comment "
// in PLY. It has to stay a single line, or its second line would be read as data in OBJ and as a
// header keyword in PLY, and it must fit in StlHeaderBytes.
constexpr char MeshTitle[] = "Varilume surface mesh";

// An STL file starts with 80 bytes of free text; it must not begin with
// "solid", which marks the text form.
constexpr std::size_t StlHeaderBytes = 80;

}  // namespace

MeshBytes::MeshBytes(std::FILE* file) : file_(file)
{
    bytes_.reserve(BlockSize);
}

// The last partial block reaches the file only here, so a writer's output is complete once its
// MeshBytes has gone out of scope. The FILE must still be open then; it is not closed here.
MeshBytes::~MeshBytes()
{
    Flush();
}

void MeshBytes::Flush()
{
    if (!bytes_.empty())
        std::fwrite(bytes_.data(), 1, bytes_.size(), file_);
    bytes_.clear();
}

void MeshBytes::Text(std::string_view text)
{
    // The size is checked after the whole text is in, so the buffer can grow past BlockSize by the
    // length of one text.
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    if (bytes_.size() >= BlockSize)
        Flush();
}

// Shifting takes the low byte first whatever the byte order of the machine: 0x01020304 goes out as
// 04 03 02 01. STL and PLY both rely on this.
void MeshBytes::U32(uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes_.push_back(static_cast<uint8_t>(value >> shift));
    if (bytes_.size() >= BlockSize)
        Flush();
}

void MeshBytes::F32(double value)
{
    const float single = static_cast<float>(value);
    // The bits of the float are copied unchanged into an integer, so 1.0 becomes 0x3F800000 and is
    // written as 00 00 80 3F.
    uint32_t bits = 0;
    std::memcpy(&bits, &single, sizeof bits);
    U32(bits);
}

// There is no flush check here: the byte waits for the next Text or U32 to test the size, or for
// the destructor.
void MeshBytes::U8(uint8_t value)
{
    bytes_.push_back(value);
}

// Without a precision, to_chars gives the shortest text that reads back as the same double, with a
// point as decimal mark in any locale: 0.1 gives "0.1". The longest such text has 24 characters,
// and as no terminator is written, result.ptr marks the end.
std::string MeshShortest(double value)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::vector<std::array<float, 3>> MeshHeightColours(const MeshModel& mesh)
{
    double low = 0.0, high = 0.0;
    for (std::size_t p = 0; p < mesh.points.size(); ++p) {
        // The first point sets both bounds; starting from 0 would stretch the range of a mesh that
        // lies wholly above or below zero.
        low = p == 0 ? mesh.points[p][2] : std::min(low, mesh.points[p][2]);
        high = p == 0 ? mesh.points[p][2] : std::max(high, mesh.points[p][2]);
    }
    // Blue, cyan, green, yellow, red: four equal steps of the height.
    constexpr std::array<std::array<float, 3>, 5> ramp{
        {{0, 0, 1}, {0, 1, 1}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}};
    std::vector<std::array<float, 3>> colours;
    colours.reserve(mesh.points.size());
    for (const Vec3& p : mesh.points) {
        const double span = high / 4 - low / 4;
        const double at = span > 0.0 ? std::clamp((p[2] / 4 - low / 4) / span, 0.0, 4.0) : 0.0;
        const int step = std::min(static_cast<int>(at), 3);
        const auto part = static_cast<float>(at - step);
        std::array<float, 3> colour{};
        for (int c = 0; c < 3; ++c)
            colour[static_cast<std::size_t>(c)] =
                ramp[static_cast<std::size_t>(step)][static_cast<std::size_t>(c)] * (1 - part) +
                ramp[static_cast<std::size_t>(step + 1)][static_cast<std::size_t>(c)] * part;
        // One colour is added for each point, in the order of mesh.points, because MeshWritePly
        // looks them up by vertex number.
        colours.push_back(colour);
    }
    return colours;
}

void MeshWriteObj(std::FILE* file, const MeshModel& mesh, const MeshWriteOptions& options)
{
    MeshBytes out(file);
    out.Text("# ");
    out.Text(MeshTitle);
    out.Text("\n");
    // The second character tells the passes apart: a space for points, "n" for normals. All points
    // come before the first normal, and mesh.normals must run parallel to mesh.points for the
    // shared numbers below to hold.
    for (const char* kind : {"v ", "vn "}) {
        const bool normals = kind[1] == 'n';
        if (normals && !options.normals)
            break;
        for (const Vec3& p : normals ? mesh.normals : mesh.points) {
            out.Text(kind);
            for (int c = 0; c < 3; ++c) {
                if (c > 0)
                    out.Text(" ");
                out.Text(MeshShortest(p[c]));
            }
            out.Text("\n");
        }
    }
    // A point and its normal share their number.
    for (const std::array<int, 3>& t : mesh.triangles) {
        out.Text("f");
        for (const int p : t) {
            // OBJ counts from 1, so triangle (0, 1, 2) becomes "f 1 2 3", or "f 1//1 2//2 3//3"
            // with normals; the gap between the slashes is the texture coordinate left out.
            const std::string number = std::to_string(p + 1);
            out.Text(" ");
            out.Text(number);
            if (options.normals) {
                out.Text("//");
                out.Text(number);
            }
        }
        out.Text("\n");
    }
}

// The file is 84 bytes and then 50 for each triangle: twelve floats and two attribute bytes. A
// mesh of 12 triangles takes 684 bytes. The options go unused, as the format has a normal for each
// face and none for points.
void MeshWriteStl(std::FILE* file, const MeshModel& mesh, const MeshWriteOptions&)
{
    MeshBytes out(file);
    std::string header(StlHeaderBytes, '\0');
    // The terminator of the title is not copied; the rest of the 80 bytes stay zero.
    std::memcpy(header.data(), MeshTitle, sizeof MeshTitle - 1);
    out.Text(header);
    out.U32(static_cast<uint32_t>(mesh.triangles.size()));
    for (const std::array<int, 3>& t : mesh.triangles) {
        const Vec3& a = mesh.points[static_cast<std::size_t>(t[0])];
        const Vec3& b = mesh.points[static_cast<std::size_t>(t[1])];
        const Vec3& c = mesh.points[static_cast<std::size_t>(t[2])];
        // The unit normal of the winding, on the points divided by their
        // largest coordinate so that nothing overflows.
        double scale = 0.0;
        for (const Vec3* p : {&a, &b, &c})
            for (const double x : *p)
                scale = std::max(scale, std::fabs(x));
        // With all three corners at the origin the scale would be 0 and the divisions below would
        // give NaN.
        scale = scale > 0.0 ? scale : 1.0;
        const Vec3 e{(b[0] - a[0]) / scale, (b[1] - a[1]) / scale, (b[2] - a[2]) / scale};
        const Vec3 f{(c[0] - a[0]) / scale, (c[1] - a[1]) / scale, (c[2] - a[2]) / scale};
        Vec3 n{e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // A triangle without area has no direction, so its normal is written as 0 0 0 instead of
        // dividing by zero.
        for (double& x : n)
            out.F32(length > 0.0 ? x / length : 0.0);
        // The corners go out as they are stored; the scale serves the normal alone.
        for (const Vec3* p : {&a, &b, &c})
            for (const double x : *p)
                out.F32(x);
        out.U8(0);  // the attribute byte count
        out.U8(0);
    }
}

// The body has no field names, so the values of each vertex must follow the order the properties
// are declared in: position, normal, colour. With both options on, a vertex takes 12 + 12 + 3 = 27
// bytes.
void MeshWritePly(std::FILE* file, const MeshModel& mesh, const MeshWriteOptions& options)
{
    MeshBytes out(file);
    out.Text("ply\nformat binary_little_endian 1.0\ncomment ");
    out.Text(MeshTitle);
    out.Text("\nelement vertex " + std::to_string(mesh.points.size()) +
             "\nproperty float x\nproperty float y\nproperty float z\n");
    if (options.normals)
        out.Text("property float nx\nproperty float ny\nproperty float nz\n");
    if (options.colours)
        out.Text("property uchar red\nproperty uchar green\nproperty uchar blue\n");
    out.Text("element face " + std::to_string(mesh.triangles.size()) +
             "\nproperty list uchar uint vertex_indices\nend_header\n");
    const std::vector<std::array<float, 3>> colours =
        options.colours ? MeshHeightColours(mesh) : std::vector<std::array<float, 3>>{};
    for (std::size_t p = 0; p < mesh.points.size(); ++p) {
        for (const double x : mesh.points[p])
            out.F32(x);
        if (options.normals)
            for (const double x : mesh.normals[p])
                out.F32(x);
        // A channel from 0 to 1 is rounded to the nearest byte, so 0.5 gives 127.5 and is stored
        // as 128.
        if (options.colours)
            for (const float x : colours[p])
                out.U8(static_cast<uint8_t>(std::lround(x * 255.0f)));
    }
    for (const std::array<int, 3>& t : mesh.triangles) {
        // Each face is a one-byte corner count and three 32-bit indexes, 13 bytes in all. The
        // indexes start at 0 here, unlike in OBJ.
        out.U8(3);
        for (const int p : t)
            out.U32(static_cast<uint32_t>(p));
    }
}
