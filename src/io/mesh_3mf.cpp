// The mesh as 3MF, the slicers' own package, in millimetres: the model's XML
// and the two small parts every package has, zipped with libzip in memory
// and written to the file. Each coordinate is the shortest text of its float,
// so that the package holds exactly the points the other binary formats do.
// Left out of the page's build, which has no libzip.
#ifndef VARILUME_WEB
#include <zip.h>
#endif

#include <charconv>
#include <cstdio>
#include <memory>

#include "io/mesh_internal.h"

#ifndef VARILUME_WEB
namespace {

constexpr char Mesh3mfContentTypes[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\n"
    " <Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>\n"
    " <Default Extension=\"model\" ContentType=\"application/vnd.ms-package.3dmanufacturing-3dmodel+xml\"/>\n"
    "</Types>\n";
constexpr char Mesh3mfRelationships[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n"
    " <Relationship Target=\"/3D/3dmodel.model\" Id=\"rel0\" "
    "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/>\n"
    "</Relationships>\n";
constexpr char Mesh3mfModelStart[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<model unit=\"millimeter\" xml:lang=\"en-US\" "
    "xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\">\n"
    " <resources>\n  <object id=\"1\" name=\"surface\" type=\"model\">\n   <mesh>\n    <vertices>\n";
constexpr char Mesh3mfModelMiddle[] = "    </vertices>\n    <triangles>\n";
constexpr char Mesh3mfModelEnd[] =
    "    </triangles>\n   </mesh>\n  </object>\n </resources>\n <build>\n  <item objectid=\"1\"/>\n </build>\n"
    "</model>\n";

void Mesh3mfFloat(std::string& out, double value)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, static_cast<float>(value));
    out.append(text, result.ptr);
}

// The longest vertex and triangle lines: three floats of at most 15
// characters, three numbers of at most 10 digits, and their words.
constexpr std::size_t Mesh3mfVertexLine = 32 + 3 * 15, Mesh3mfTriangleLine = 40 + 3 * 10;

std::string Mesh3mfModel(const MeshModel& mesh)
{
    std::string model = Mesh3mfModelStart;
    model.reserve(sizeof Mesh3mfModelStart + sizeof Mesh3mfModelMiddle + sizeof Mesh3mfModelEnd +
                  Mesh3mfVertexLine * mesh.points.size() + Mesh3mfTriangleLine * mesh.triangles.size());
    for (const Vec3& p : mesh.points) {
        model += "     <vertex x=\"";
        Mesh3mfFloat(model, p[0]);
        model += "\" y=\"";
        Mesh3mfFloat(model, p[1]);
        model += "\" z=\"";
        Mesh3mfFloat(model, p[2]);
        model += "\"/>\n";
    }
    model += Mesh3mfModelMiddle;
    for (const std::array<int, 3>& t : mesh.triangles) {
        char line[Mesh3mfTriangleLine];
        const int length = std::snprintf(line, sizeof line, "     <triangle v1=\"%d\" v2=\"%d\" v3=\"%d\"/>\n", t[0],
                                         t[1], t[2]);
        model.append(line, static_cast<std::size_t>(length));
    }
    model += Mesh3mfModelEnd;
    return model;
}

struct Mesh3mfSourceFree {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using Mesh3mfSource = std::unique_ptr<zip_source_t, Mesh3mfSourceFree>;

// The package's parts zipped into memory; empty when libzip refuses.
std::string Mesh3mfZip(const std::string& model)
{
    zip_error_t error;
    zip_error_init(&error);
    Mesh3mfSource target(zip_source_buffer_create(nullptr, 0, 0, &error));
    zip_error_fini(&error);
    if (!target)
        return {};
    zip_t* archive = zip_open_from_source(target.get(), ZIP_TRUNCATE, nullptr);
    if (archive == nullptr)
        return {};
    // The archive takes the source over; it must outlive the archive's closing.
    zip_source_keep(target.get());
    const struct {
        const char* name;
        const char* data;
        std::size_t size;
    } parts[] = {
        {"[Content_Types].xml", Mesh3mfContentTypes, sizeof Mesh3mfContentTypes - 1},
        {"_rels/.rels", Mesh3mfRelationships, sizeof Mesh3mfRelationships - 1},
        {"3D/3dmodel.model", model.data(), model.size()},
    };
    bool added = true;
    for (const auto& part : parts) {
        zip_source_t* source = zip_source_buffer(archive, part.data, part.size, 0);
        const zip_int64_t index = source == nullptr ? -1 : zip_file_add(archive, part.name, source, ZIP_FL_ENC_UTF_8);
        if (index < 0)
            zip_source_free(source);  // still ours: the archive did not take it
        // The fastest deflate: a model of numbers packs nearly as small, in a
        // fraction of the time.
        added = index >= 0 &&
                zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1) == 0;
        if (!added)
            break;
    }
    if (!added) {
        zip_discard(archive);
        return {};
    }
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        return {};
    }
    std::string bytes;
    if (zip_source_open(target.get()) != 0)
        return {};
    char block[1 << 16];
    zip_int64_t read = 0;
    while ((read = zip_source_read(target.get(), block, sizeof block)) > 0)
        bytes.append(block, static_cast<std::size_t>(read));
    zip_source_close(target.get());
    return read < 0 ? std::string() : bytes;
}

}  // namespace
#endif

bool MeshWrite3mf(std::FILE* file, const MeshModel& mesh, std::string& message)
{
#ifdef VARILUME_WEB
    (void)file;
    (void)mesh;
    message = "3MF is not written in this build";
    return false;
#else
    const std::string bytes = Mesh3mfZip(Mesh3mfModel(mesh));
    if (bytes.empty()) {
        message = "the 3MF package could not be made";
        return false;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    return true;
#endif
}
