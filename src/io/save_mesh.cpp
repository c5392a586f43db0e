// The polygon mesh writer: a grid of vertices with optional unit normals from
// the symbolic partial derivatives, the triangles that join the grid (closed
// in u or v on request, for tubes and tori without a seam), and one object
// listing every triangle.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "config/config.h"
#include "io/save_internal.h"
#include "ui/ui.h"

namespace {

// Shown when an expression holds abs, min, max, "%" or a power whose exponent
// is not a number: those have no derivative, so the mesh goes without normals.
constexpr char SaveNoNormalsMessage[] = "No normals: no deriv.";

// Triangle names stand this many to a line in the object.
constexpr int SaveNamesPerLine = 12;

// The longest vertex line: its words, six numbers with their blanks, a number.
constexpr std::size_t SaveLineSize = 64 + 6 * (CfgRealTextMax + 1) + CfgIntTextMax;

// The size of the blocks the lines are gathered into.
constexpr std::size_t SaveBlockSize = 256 * 1024;

// The lines of the mesh, gathered into large blocks for the file: a call of
// the stream per line cost more than building the line, and the system takes
// a few large writes quicker than many small ones. What was gathered is
// written on every way out, a fault's unwinding included, so the file holds
// the same lines as if each had been written at once.
class SaveMeshOutput {
public:
    explicit SaveMeshOutput(std::FILE* file) : file_(file) {}
    ~SaveMeshOutput() { Flush(); }
    SaveMeshOutput(const SaveMeshOutput&) = delete;
    SaveMeshOutput& operator=(const SaveMeshOutput&) = delete;

    // Where the next line (of at most SaveLineSize characters) is built.
    char* Line()
    {
        if (used_ + SaveLineSize > SaveBlockSize) Flush();
        return block_.get() + used_;
    }
    // The line built from Line() ends at end.
    void Done(char* end) { used_ = static_cast<std::size_t>(end - block_.get()); }
    void Flush()
    {
        std::fwrite(block_.get(), 1, used_, file_);
        used_ = 0;
    }

private:
    std::FILE* file_;
    std::unique_ptr<char[]> block_{new char[SaveBlockSize]};  // not cleared: only what is built is written
    std::size_t used_ = 0;
};

// The characters of a literal text after out; its length is known when
// compiled, so the copy is a few moves.
template <std::size_t Size>
char* SaveAppend(char* out, const char (&text)[Size])
{
    std::memcpy(out, text, Size - 1);
    return out + Size - 1;
}

// "%10lf %10lf %10lf" of the three coordinates.
char* SaveAppendVec(char* out, const Vec3& value)
{
    out = CfgWriteReal(out, value[0]);
    *out++ = ' ';
    out = CfgWriteReal(out, value[1]);
    *out++ = ' ';
    return CfgWriteReal(out, value[2]);
}

// The lines are built by the number writers and written whole: printf's
// format parsing was most of the writer's time, and the bytes are the same.
// "[VERTEX V%-4d [NORMAL %10lf %10lf %10lf] %10lf %10lf %10lf]\n", or without the normal part.
void SaveWriteVertex(SaveMeshOutput& output, int vertex, const Vec3* normal, const Vec3& point)
{
    char* out = SaveAppend(output.Line(), "[VERTEX V");
    out = CfgWriteInt(out, vertex, 4);
    if (normal != nullptr) {
        out = SaveAppendVec(SaveAppend(out, " [NORMAL "), *normal);
        *out++ = ']';
    }
    *out++ = ' ';
    output.Done(SaveAppend(SaveAppendVec(out, point), "]\n"));
}

// The "%-4d" texts of the vertex numbers, each made once: a vertex stands in
// up to six triangles, and making the number's text was most of a triangle's
// cost.
class SaveVertexNames {
public:
    explicit SaveVertexNames(int count) : names_(static_cast<std::size_t>(count))
    {
        for (int vertex = 0; vertex < count; ++vertex) {
            Name& name = names_[static_cast<std::size_t>(vertex)];
            name.length = static_cast<int>(CfgWriteInt(name.text.data(), vertex, 4) - name.text.data());
        }
    }
    // " V" and the name of vertex after out. The whole field is copied (a
    // copy of known size is a few moves); what follows the name is written
    // over by the rest of the line, which has room for it.
    char* Append(char* out, int vertex) const
    {
        const Name& name = names_[static_cast<std::size_t>(vertex)];
        *out++ = ' ';
        *out++ = 'V';
        std::memcpy(out, name.text.data(), name.text.size());
        return out + name.length;
    }

private:
    struct Name {
        std::array<char, CfgIntTextMax> text;
        int length;
    };
    std::vector<Name> names_;
};

// "[POLYGON P%-4d V%-4d V%-4d V%-4d]\n"
void SaveWritePolygon(SaveMeshOutput& output, const SaveVertexNames& names, int triangle, int first,
                      int second, int third)
{
    char* out = CfgWriteInt(SaveAppend(output.Line(), "[POLYGON P"), triangle, 4);
    out = names.Append(out, first);
    out = names.Append(out, second);
    out = names.Append(out, third);
    output.Done(SaveAppend(out, "]\n"));
}

// A literal text of at most SaveLineSize characters as it stands.
template <std::size_t Size>
void SaveWriteText(SaveMeshOutput& output, const char (&text)[Size])
{
    output.Done(SaveAppend(output.Line(), text));
}

// " P%-4d" of a triangle in the object, after the line start its place needs.
void SaveWriteName(SaveMeshOutput& output, int triangle)
{
    char* out = output.Line();
    if (triangle % SaveNamesPerLine == 0) out = SaveAppend(out, "\n    ");
    output.Done(CfgWriteInt(SaveAppend(out, " P"), triangle, 4));
}

// Asks prompt with the edit line starting at start; true when the answer
// begins with y or Y. Only the first character counts.
bool SaveAskYes(const char* prompt, const char* start)
{
    std::array<char, SaveNameSize> answer{};
    std::snprintf(answer.data(), answer.size(), "%s", start);
    MsgReadLine(nullptr, true, prompt, answer.data(), answer.size());
    return answer[0] == 'y' || answer[0] == 'Y';
}

// Asks prompt (edit line starting empty) until the answer begins with Y, N,
// y or n; true for Y or y. A refused answer stays to be corrected.
bool SaveAskYesNo(const char* prompt)
{
    std::array<char, SaveNameSize> answer{};
    for (;;) {
        MsgReadLine(nullptr, true, prompt, answer.data(), answer.size());
        switch (answer[0]) {
        case 'Y':
        case 'y':
            return true;
        case 'N':
        case 'n':
            return false;
        default:
            break;
        }
    }
}

// Surfaces of fewer nodes than this are derived in well under a millisecond:
// starting threads for them would cost more than it saves.
constexpr int SaveThreadedDeriveNodes = 256;

int SaveNodeCount(const ExprTree* tree)
{
    return tree == nullptr ? 0 : 1 + SaveNodeCount(tree->Left) + SaveNodeCount(tree->Right);
}

// The six derivatives at once, each on a thread of its own: a long product
// takes a good part of a second for each, and they do not depend on each
// other. The set is taken only when every one came out without an error
// code, a fault or a division by zero in its constant folding; otherwise (or
// when threads cannot be had) nothing is kept and false says to make them
// one after the other, which gives the code, message and flag exactly as the
// plain order does. The error state is the thread's own, so the threads'
// leave the program's untouched.
bool SaveDeriveOnThreads(const ExprTrees& trees, SaveDerivatives& derivatives)
{
    struct Job {
        const ExprTree* tree;
        int index;
        SaveTree result;
        bool clean = false;
    };
    std::array<Job, 6> jobs{};
    for (int k = 0; k < 3; ++k) {
        jobs[static_cast<size_t>(2 * k)] = Job{trees[k], ExprParamU, nullptr};
        jobs[static_cast<size_t>(2 * k + 1)] = Job{trees[k], ExprParamV, nullptr};
    }
    std::vector<std::thread> threads;
    try {
        for (Job& job : jobs) {
            threads.emplace_back([&job] {
                try {
                    job.result.reset(ExprDerive(job.tree, job.index));
                    job.clean = job.result != nullptr && ExprDeriveError() == 0 &&
                                ExprEvalError() == 0;
                } catch (...) {
                    FpeTakeMessage();
                }
            });
        }
    } catch (const std::system_error&) {
    }
    for (std::thread& thread : threads)
        thread.join();
    bool clean = threads.size() == jobs.size();
    for (const Job& job : jobs)
        clean = clean && job.clean;
    if (!clean)
        return false;
    for (int k = 0; k < 3; ++k) {
        derivatives.du[k] = std::move(jobs[static_cast<size_t>(2 * k)].result);
        derivatives.dv[k] = std::move(jobs[static_cast<size_t>(2 * k + 1)].result);
    }
    return true;
}

}  // namespace

bool SaveMakeDerivatives(const ExprTrees& trees, SaveDerivatives& derivatives)
{
    ExprDeriveError();  // a code left by an earlier caller must not count here
    const int nodes = SaveNodeCount(trees[0]) + SaveNodeCount(trees[1]) + SaveNodeCount(trees[2]);
    if (nodes >= SaveThreadedDeriveNodes && SaveDeriveOnThreads(trees, derivatives))
        return true;
    for (int k = 0; k < 3; ++k) {
        derivatives.du[k].reset(ExprDerive(trees[k], ExprParamU));
        derivatives.dv[k].reset(ExprDerive(trees[k], ExprParamV));
    }
    for (int k = 0; k < 3; ++k) {
        if (!derivatives.du[k] || !derivatives.dv[k]) {
            // Half a set is of no use, and a missing tree must never reach
            // the evaluator: let go of all of them.
            for (int m = 0; m < 3; ++m) {
                derivatives.du[m].reset();
                derivatives.dv[m].reset();
            }
            ExprDeriveError();
            return false;
        }
    }
    return true;
}

void SaveUnitNormal(const SaveDerivatives& derivatives, Vec3& normal)
{
    std::array<double, 6> d{};
    for (int k = 0; k < 3; ++k) {
        d[static_cast<size_t>(2 * k)] = ExprEval(derivatives.du[k].get());
        d[static_cast<size_t>(2 * k + 1)] = ExprEval(derivatives.dv[k].get());
    }
    SaveNormalFromDerivatives(d, normal);
}

void SaveNormalFromDerivatives(const std::array<double, 6>& d, Vec3& normal)
{
    const double a0 = d[0], b0 = d[1], a1 = d[2], b1 = d[3], a2 = d[4], b2 = d[5];
    // The cross product of the two tangents. Where the surface has no tangent
    // plane (a pole, a fold) it is zero, and the division below is 0 / 0: an
    // invalid operation, which ends the writer like any other fault.
    const double n0 = FpeCheck(FpeCheck(a1 * b2) - FpeCheck(a2 * b1));
    const double n1 = FpeCheck(FpeCheck(a2 * b0) - FpeCheck(a0 * b2));
    const double n2 = FpeCheck(FpeCheck(a0 * b1) - FpeCheck(a1 * b0));
    const double length = std::sqrt(FpeCheck(FpeCheck(n1 * n1 + n0 * n0) + n2 * n2));
    normal[0] = FpeCheck(n0 / length);
    normal[1] = FpeCheck(n1 / length);
    normal[2] = FpeCheck(n2 / length);
}

SaveCell SaveGridCell(const SavePlyOptions& options, int i, int j)
{
    const int gridV = options.closedV ? options.nv - 1 : options.nv;
    const int nextJ = (options.closedV && j == options.nv - 2) ? 0 : j + 1;
    const int nextI = (options.closedU && i == options.nu - 2) ? 0 : i + 1;
    return {i * gridV + j, i * gridV + nextJ, nextI * gridV + j, nextI * gridV + nextJ};
}

void SaveWritePly(std::FILE* file, const ExprTrees& trees, const SamplingSettings& settings,
                  const SavePlyOptions& options)
{
    const int nu = options.nu;
    const int nv = options.nv;
    // A closed direction drops its last row of vertices: the first row takes
    // its place in the triangles.
    const int gridU = options.closedU ? nu - 1 : nu;
    const int gridV = options.closedV ? nv - 1 : nv;

    SaveMeshOutput output(file);
    SaveWriteText(output, "Varilume surface mesh\n\n");

    int vertex = 0;
    SaveGridRows grid(trees, options.derivatives, settings, gridU, gridV);
    for (int i = 0; i < gridU; ++i) {
        grid.Visit(i, [&](int, const Vec3& point, const Vec3* normal) {
            if (normal != nullptr) {
                const Vec3 signedNormal{(*normal)[0] * options.sign, (*normal)[1] * options.sign,
                                        (*normal)[2] * options.sign};
                SaveWriteVertex(output, vertex, &signedNormal, point);
            } else {
                SaveWriteVertex(output, vertex, nullptr, point);
            }
            ++vertex;
        });
    }

    const SaveVertexNames names(vertex);
    int triangle = 0;
    for (int i = 0; i <= nu - 2; ++i) {
        for (int j = 0; j <= nv - 2; ++j) {
            const SaveCell cell = SaveGridCell(options, i, j);
            // Counter-clockwise seen from where the unflipped normal points.
            SaveWritePolygon(output, names, triangle++, cell.b, cell.a, cell.c);
            SaveWritePolygon(output, names, triangle++, cell.c, cell.d, cell.b);
        }
    }

    SaveWriteText(output, "[OBJECT surface");
    for (int p = 0; p < triangle; ++p)
        SaveWriteName(output, p);
    SaveWriteText(output, "]\n");
}

void SavePlyFile(const SurfaceState& surface, const SamplingSettings& settings)
{
    const ExprTrees& trees = surface.Trees;
    const std::string name = SavePolyFileName(SaveAskName());
    if (name.empty()) return;
    // A name that cannot be written is refused before the questions; the
    // file itself is made only once they are answered, so that nothing is
    // left beside it when the program ends during them.
    if (!DosCanReplace(name)) {
        MsgWait(SaveCreateFailed);
        return;
    }
    SaveDerivatives derivatives;
    SavePlyOptions options;
    if (SaveAskYes("Save normals:", "n")) {
        options.sign = SaveAskYes("Flip normal dir:", "n") ? -1.0 : 1.0;
        bool made = false;
        try {
            made = SaveMakeDerivatives(trees, derivatives);
        } catch (const std::bad_alloc&) {
            MsgWait(SaveCreateFailed);
            return;
        }
        if (made)
            options.derivatives = &derivatives;
        else
            MsgWait(SaveNoNormalsMessage);
    }
    options.nu = SaveAskCount("#USamples [2..%d]:");
    options.nv = SaveAskCount("#VSamples [2..%d]:");
    if (options.nu > 2) options.closedU = SaveAskYesNo("Closed In U [Y/N]");
    if (options.nv > 2) options.closedV = SaveAskYesNo("Closed In V [Y/N]");
    SaveWithMatrix(name, surface.ViewMat,
                   [&](std::FILE* file) { SaveWritePly(file, trees, settings, options); });
}
