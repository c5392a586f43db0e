// The mesh as 3MF, the slicers' own package, in millimetres: the model's XML,
// made as libzip reads it, and the two small parts every package has, zipped
// in memory and copied to the file. Each coordinate is the shortest text of its float,
// so that the package holds exactly the points the other binary formats do.
// Left out of the page's build, which has no libzip.
#ifndef VARILUME_WEB
#include <zip.h>
#endif

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <string>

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

// The longest triangle line: three numbers of at most 10 digits and their words.
constexpr std::size_t Mesh3mfTriangleLine = 40 + 3 * 10;

// The model's XML, made a block of lines at a time as the zip reads it, so
// that the whole text never stands in memory beside the mesh.
class Mesh3mfModelText {
public:
    explicit Mesh3mfModelText(const MeshModel& mesh) : mesh_(mesh) { zip_error_init(&error_); }
    ~Mesh3mfModelText() { zip_error_fini(&error_); }
    Mesh3mfModelText(const Mesh3mfModelText&) = delete;
    Mesh3mfModelText& operator=(const Mesh3mfModelText&) = delete;

    // libzip's calls of a source it reads.
    static zip_int64_t Source(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        Mesh3mfModelText& text = *static_cast<Mesh3mfModelText*>(state);
        switch (command) {
        case ZIP_SOURCE_OPEN: text.Rewind(); return 0;
        case ZIP_SOURCE_READ: return static_cast<zip_int64_t>(text.Read(static_cast<char*>(data), length));
        case ZIP_SOURCE_CLOSE: return 0;
        case ZIP_SOURCE_STAT: {
            // The size told ahead keeps the package in the plain zip form
            // (without it the entry is marked as one that may pass 4 GB).
            auto* stat = static_cast<zip_stat_t*>(data);
            zip_stat_init(stat);
            stat->size = text.Size();
            stat->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR: return zip_error_to_data(&text.error_, data, length);
        case ZIP_SOURCE_FREE: return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default: zip_error_set(&text.error_, ZIP_ER_OPNOTSUPP, 0); return -1;
        }
    }

private:
    // The parts of the text, in order.
    enum Part { Start, Vertices, Middle, Triangles, End, Done };
    static constexpr std::size_t Block = 1 << 16;

    // Where the making of the text stands.
    struct Place {
        Part part = Start;
        std::size_t next = 0;  // the next point or triangle of the part
    };

    void Rewind()
    {
        place_ = Place{};
        lines_.clear();
        taken_ = 0;
    }

    // The length of the whole text, made once on its own to count it.
    zip_uint64_t Size()
    {
        if (!sized_) {
            Place place;
            std::string lines;
            size_ = 0;
            while (More(place, lines))
                size_ += lines.size();
            sized_ = true;
        }
        return size_;
    }

    // Copies up to size bytes of the text, making more lines as they run out;
    // 0 at its end.
    std::size_t Read(char* data, std::size_t size)
    {
        std::size_t copied = 0;
        while (copied < size) {
            if (taken_ == lines_.size()) {
                taken_ = 0;
                if (!More(place_, lines_))
                    break;
            }
            const std::size_t part = std::min(size - copied, lines_.size() - taken_);
            lines_.copy(data + copied, part, taken_);
            taken_ += part;
            copied += part;
        }
        return copied;
    }

    // The block of lines after place, moving it on; false at the end.
    bool More(Place& place, std::string& lines) const
    {
        lines.clear();
        while (lines.size() < Block && place.part != Done) {
            switch (place.part) {
            case Start:
                lines += Mesh3mfModelStart;
                place.part = Vertices;
                break;
            case Vertices:
                if (place.next == mesh_.points.size()) {
                    place.part = Middle;
                    place.next = 0;
                    break;
                }
                lines += "     <vertex x=\"";
                Mesh3mfFloat(lines, mesh_.points[place.next][0]);
                lines += "\" y=\"";
                Mesh3mfFloat(lines, mesh_.points[place.next][1]);
                lines += "\" z=\"";
                Mesh3mfFloat(lines, mesh_.points[place.next][2]);
                lines += "\"/>\n";
                ++place.next;
                break;
            case Middle:
                lines += Mesh3mfModelMiddle;
                place.part = Triangles;
                break;
            case Triangles: {
                if (place.next == mesh_.triangles.size()) {
                    place.part = End;
                    break;
                }
                const std::array<int, 3>& t = mesh_.triangles[place.next++];
                char line[Mesh3mfTriangleLine];
                const int length = std::snprintf(line, sizeof line, "     <triangle v1=\"%d\" v2=\"%d\" v3=\"%d\"/>\n",
                                                 t[0], t[1], t[2]);
                lines.append(line, static_cast<std::size_t>(length));
                break;
            }
            case End:
                lines += Mesh3mfModelEnd;
                place.part = Done;
                break;
            case Done: break;
            }
        }
        return !lines.empty();
    }

    const MeshModel& mesh_;
    zip_error_t error_;
    Place place_;
    std::string lines_;     // the block of lines being read
    std::size_t taken_ = 0; // how much of it
    bool sized_ = false;
    zip_uint64_t size_ = 0;
};

struct Mesh3mfSourceFree {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using Mesh3mfSource = std::unique_ptr<zip_source_t, Mesh3mfSourceFree>;

// The package's parts zipped into memory and copied to the file; false when
// libzip refuses.
bool Mesh3mfZip(std::FILE* file, const MeshModel& mesh)
{
    zip_error_t error;
    zip_error_init(&error);
    Mesh3mfSource target(zip_source_buffer_create(nullptr, 0, 0, &error));
    zip_error_fini(&error);
    if (!target)
        return false;
    zip_t* archive = zip_open_from_source(target.get(), ZIP_TRUNCATE, nullptr);
    if (archive == nullptr)
        return false;
    // The archive takes the source over; it must outlive the archive's closing.
    zip_source_keep(target.get());
    // Read by the archive when it closes.
    Mesh3mfModelText model(mesh);
    const struct {
        const char* name;
        const char* data;  // null: the model's text
        std::size_t size;
    } parts[] = {
        {"[Content_Types].xml", Mesh3mfContentTypes, sizeof Mesh3mfContentTypes - 1},
        {"_rels/.rels", Mesh3mfRelationships, sizeof Mesh3mfRelationships - 1},
        {"3D/3dmodel.model", nullptr, 0},
    };
    bool added = true;
    for (const auto& part : parts) {
        zip_source_t* source = part.data != nullptr
                                   ? zip_source_buffer(archive, part.data, part.size, 0)
                                   : zip_source_function(archive, Mesh3mfModelText::Source, &model);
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
        return false;
    }
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        return false;
    }
    if (zip_source_open(target.get()) != 0)
        return false;
    char block[1 << 16];
    zip_int64_t read = 0;
    while ((read = zip_source_read(target.get(), block, sizeof block)) > 0)
        std::fwrite(block, 1, static_cast<std::size_t>(read), file);
    zip_source_close(target.get());
    return read == 0;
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
    if (!Mesh3mfZip(file, mesh)) {
        message = "the 3MF package could not be made";
        return false;
    }
    return true;
#endif
}
