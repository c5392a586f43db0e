// The save-name rule and the writers' file bodies, byte for byte: sample
// grids, polygon meshes (open and closed grids, normals, flipped normals),
// the derivative trees, and a fault while writing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "io/save_internal.h"

namespace {

// ---------------------------------------------------------------- fixtures

// The three trees of a surface, parsed from texts, released at the end.
class Surface {
public:
    // Parses one text per coordinate. A text that does not parse is recorded as a failure and
    // leaves a null tree, and the constructor goes on: the ASSERT macros return from the function
    // they stand in, which a constructor does not allow.
    Surface(const char* x, const char* y, const char* z)
    {
        const char* texts[3] = {x, y, z};
        for (int k = 0; k < 3; ++k) {
            ExprText text{};
            // The text goes through "%s" and is not itself the format, because expressions such as
            // "u % 2" hold a percent sign. A text longer than the buffer is cut short without
            // notice.
            std::snprintf(text.data(), text.size(), "%s", texts[k]);
            trees_[k] = ExprParse(text);
            EXPECT_NE(trees_[k], nullptr) << texts[k];
        }
    }
    ~Surface()
    {
        for (ExprTree* tree : trees_) ExprFree(tree);
    }
    // The trees are owned here and freed in the destructor, so a copy would free the same three
    // trees twice.
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    // The reference is good only as long as the Surface lives; a test keeps its Surface in a local
    // variable until the writing is over.
    const ExprTrees& Trees() const { return trees_; }

private:
    ExprTrees trees_{};
};

// A file in memory that the writers write into, read back whole.
class Scratch {
public:
    // The file is opened for both writing and reading, which lets Text read back what a writer put
    // in, and the system removes it when it is closed.
    Scratch() : file_(std::tmpfile()) { EXPECT_NE(file_, nullptr); }
    ~Scratch() { std::fclose(file_); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    std::FILE* File() { return file_; }
    // Reads from the start, whatever the position was, and leaves the position at the end of the
    // file. The flush brings out what the writer still has buffered.
    std::string Text()
    {
        std::fflush(file_);
        std::rewind(file_);
        std::string text;
        // An int and not a char, so that EOF stays distinct from a byte of value 255.
        int c;
        while ((c = std::fgetc(file_)) != EOF) text.push_back(static_cast<char>(c));
        return text;
    }

private:
    std::FILE* file_;
};

// Each entry gets its own newline, so an empty entry stands for an empty line, and the result ends
// with a newline.
std::string Lines(std::initializer_list<const char*> lines)
{
    std::string text;
    for (const char* line : lines) text += std::string(line) + "\n";
    return text;
}

// The object line of a mesh with triangles names, twelve to a line.
std::string ObjectOf(int triangles)
{
    std::string text = "[OBJECT surface";
    char name[16];
    for (int p = 0; p < triangles; ++p) {
        // The break comes before a name and not after the twelfth, so 24 names give two breaks, at
        // 0 and 12, and no empty third line.
        if (p % 12 == 0) text += "\n    ";
        // The number is padded on the right to four places: 7 gives " P7   " and 19601 gives "
        // P19601", one place wider.
        std::snprintf(name, sizeof name, " P%-4d", p);
        text += name;
    }
    return text + "]\n";
}

// ---------------------------------------------------------------- save names

struct NameCase {
    const char* typed;
    const char* extension;
    // The whole resulting name, including any directory part that survives the cut.
    const char* expected;
};

// This system has no character devices, so their names get the ordinary rule.
TEST(SaveName, CutAtFirstDotThenExtension)
{
    const NameCase cases[] = {
        {"surf.txt", ".fun", "surf.fun"},
        {"surf.txt", ".mat", "surf.mat"},
        {"surf", ".row", "surf.row"},
        {"shot.pcx", ".gif", "shot.gif"},
        {"grid.txt", ".row", "grid.row"},
        {"../surf", ".fun", ".fun"},  // the first dot is the directory's
        {"a.b.c", ".fun", "a.fun"},
        {"con", ".fun", "con.fun"},
        {"lpt3", ".mat", "lpt3.mat"},
        {"con.x", ".fun", "con.fun"},
        {"CON", ".fun", "CON.fun"},
        {"my dir/my surf.x", ".fun", "my dir/my surf.fun"},
        {"", ".fun", ""},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(SaveFileName(c.typed, c.extension), c.expected) << c.typed << " " << c.extension;
}

TEST(SaveName, PolygonVariantKeepsLongTailsAndMatrixCutsAgain)
{
    // A tail of at most one character after the dot is replaced, while the three of "dat" stay and
    // the extension is added behind them. The dots of "../" do not count as the start of a tail
    // here.
    const NameCase cases[] = {
        // typed, (unused), polygon file; the matrix name is checked below
        {"mesh.dat", "", "mesh.dat.ply"},
        {"mesh.d", "", "mesh.ply"},
        {"mesh.", "", "mesh.ply"},
        {"mesh", "", "mesh.ply"},
        {"../mesh", "", "../mesh.ply"},
        {"com1", "", "com1.ply"},
        {"", "", ""},
    };
    for (const NameCase& c : cases) EXPECT_EQ(SavePolyFileName(c.typed), c.expected) << c.typed;
    // The matrix name is made from the finished polygon name. "mesh.dat.ply" is cut at its first
    // dot, so both the typed tail and ".ply" go.
    EXPECT_EQ(SaveFileName(SavePolyFileName("mesh.dat"), ".mat"), "mesh.mat");
    EXPECT_EQ(SaveFileName(SavePolyFileName("mesh.d"), ".mat"), "mesh.mat");
    EXPECT_EQ(SaveFileName(SavePolyFileName("mesh"), ".mat"), "mesh.mat");
    // The polygon name is "../mesh.ply", whose first dot is at position 0, so nothing is left
    // before the extension.
    EXPECT_EQ(SaveFileName(SavePolyFileName("../mesh"), ".mat"), ".mat");
}

TEST(SaveName, LongestTypedNameKeepsItsExtension)
{
    // The name holds no dot, so nothing is cut and the result is four characters longer than what
    // was typed. It must not be held to the typed size.
    const std::string typed(SaveNameSize - 1, 'n');
    EXPECT_EQ(SaveFileName(typed, ".fun"), typed + ".fun");
    EXPECT_EQ(SavePolyFileName(typed), typed + ".ply");
}

// ---------------------------------------------------------------- sample grid

TEST(SaveRows, TwoByTwoGridIsSevenLinesGroupedByU)
{
    Surface plane("u", "v", "u*v");
    Scratch out;
    // The settings are the u range and then the v range: u from -1 to 1, v from 2 to 3. The two
    // ranges differ, and z is the product, so a swap of u and v would show in the text.
    SaveWriteRows(out.File(), plane.Trees(), SamplingSettings{-1, 1, 2, 3}, 2, 2);
    EXPECT_EQ(out.Text(), Lines({"2 2",
                                 " -1.000000   2.000000  -2.000000",
                                 " -1.000000   3.000000  -3.000000",
                                 "",
                                 "  1.000000   2.000000   2.000000",
                                 "  1.000000   3.000000   3.000000",
                                 ""}));
}

TEST(SaveRows, InnerPointsSpreadEvenlyOverBothRanges)
{
    Surface plane("u", "v", "0");
    Scratch out;
    SaveWriteRows(out.File(), plane.Trees(), SamplingSettings{0, 1, -2, 2}, 3, 5);
    const std::string text = out.Text();
    EXPECT_EQ(text.substr(0, 4), "3 5\n");
    // This is point i = 1, j = 3: u = 0 + 1 * 1 / 2 = 0.5 and v = -2 + 3 * 4 / 4 = 1.
    EXPECT_NE(text.find("  0.500000   1.000000   0.000000\n"), std::string::npos);
    // 1 + nu x (nv + 1) lines, the last of them empty.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 3 * 6);
    // The last group is closed by an empty line too, like those between groups.
    EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
}

TEST(SaveGridPoint, SetsVThenUAndLeavesThemForTheDerivatives)
{
    Surface s("u", "v", "u - v");
    Vec3 point{};
    // Point 1 of 3 along u and point 3 of 4 along v. The steps number one less than the points, so
    // u = 1 * 10 / 2 = 5 and v = 3 * 6 / 3 = 6.
    SaveGridPoint(s.Trees(), 1, 3, 3, 4, SamplingSettings{0, 10, 0, 6}, point);
    EXPECT_DOUBLE_EQ(point[0], 5);
    EXPECT_DOUBLE_EQ(point[1], 6);
    EXPECT_DOUBLE_EQ(point[2], -1);
    ExprText text{};
    std::snprintf(text.data(), text.size(), "u * 100 + v");
    ExprTree* later = ExprParse(text);
    // A tree parsed only now still reads the u and v of the grid point: 5 * 100 + 6 = 506.
    // SaveUnitNormal depends on this, as it is given no parameter values.
    EXPECT_DOUBLE_EQ(ExprEval(later), 506);
    ExprFree(later);
}

// ---------------------------------------------------------------- polygon mesh

TEST(SavePly, OpenTwoByTwoGrid)
{
    Surface plane("u", "v", "0");
    Scratch out;
    // The default options mean an open grid of two by two without normals. Vertices are numbered
    // along v first, so V1 is the second v at the first u.
    SaveWritePly(out.File(), plane.Trees(), SamplingSettings{-1, 1, -1, 1}, SavePlyOptions{});
    EXPECT_EQ(out.Text(), Lines({"Varilume surface mesh",
                                 "",
                                 "[VERTEX V0     -1.000000  -1.000000   0.000000]",
                                 "[VERTEX V1     -1.000000   1.000000   0.000000]",
                                 "[VERTEX V2      1.000000  -1.000000   0.000000]",
                                 "[VERTEX V3      1.000000   1.000000   0.000000]",
                                 "[POLYGON P0    V1    V0    V2   ]",
                                 "[POLYGON P1    V2    V3    V1   ]",
                                 "[OBJECT surface",
                                 "     P0    P1   ]"}));
}

TEST(SavePly, ClosedInUDropsTheLastRowAndWrapsToRowZero)
{
    Surface plane("u", "v", "0");
    Scratch out;
    SavePlyOptions options;
    options.nu = 5;
    options.nv = 4;
    options.closedU = true;
    // Five by four points closed in u leave 4 rows of 4 vertices but still 4 x 3 cells, hence 24
    // triangles. The cell count follows nu and nv, not the number of rows kept.
    SaveWritePly(out.File(), plane.Trees(), SamplingSettings{0, 3, 0, 3}, options);
    const std::string text = out.Text();
    // 4 x 4 vertices; the rows still reach from UMin to UMax over 3 steps.
    EXPECT_NE(text.find("[VERTEX V15     3.000000   3.000000   0.000000]\n"), std::string::npos);
    EXPECT_EQ(text.find("[VERTEX V16"), std::string::npos);
    // The last cell row (i = 3) uses vertex row 0 as its second row.
    EXPECT_NE(text.find("[POLYGON P18   V13   V12   V0   ]\n"
                        "[POLYGON P19   V0    V1    V13  ]\n"),
              std::string::npos);
    // The last cell is i = 3, j = 2, with corners 14 and 15 in row 3 and, after the wrap, 2 and 3
    // in row 0.
    EXPECT_NE(text.find("[POLYGON P23   V2    V3    V15  ]\n[OBJECT surface"), std::string::npos);
    EXPECT_EQ(text.substr(text.find("[OBJECT")), ObjectOf(24));
    // Twenty-four names stand on exactly two lines.
    const std::string object = text.substr(text.find("[OBJECT"));
    // The nested searches look for a third break, which must be missing. Were there only one
    // break, the second search would give npos, npos + 1 wraps to 0, and the outer search would
    // find that break again and fail the test.
    EXPECT_EQ(object.find("\n    ", object.find("\n    ", object.find("\n    ") + 1) + 1),
              std::string::npos);
}

TEST(SavePly, ClosedInBothRepeatsTheFourTrianglesBackwards)
{
    Surface plane("u", "v", "0");
    Scratch out;
    SavePlyOptions options;
    options.nu = 3;
    options.nv = 3;
    options.closedU = options.closedV = true;
    SaveWritePly(out.File(), plane.Trees(), SamplingSettings{0, 1, 0, 1}, options);
    const std::string text = out.Text();
    // Three by three points closed both ways leave vertices V0 to V3 but four cells. Cell (1, 1)
    // has the corners 3, 2, 1, 0, giving P6 and P7. The second row of cells runs from row 1 back
    // to row 0, so P4 to P7 are P3 to P0 again.
    EXPECT_EQ(text.substr(text.find("[POLYGON")), Lines({"[POLYGON P0    V1    V0    V2   ]",
                                                        "[POLYGON P1    V2    V3    V1   ]",
                                                        "[POLYGON P2    V0    V1    V3   ]",
                                                        "[POLYGON P3    V3    V2    V0   ]",
                                                        "[POLYGON P4    V3    V2    V0   ]",
                                                        "[POLYGON P5    V0    V1    V3   ]",
                                                        "[POLYGON P6    V2    V3    V1   ]",
                                                        "[POLYGON P7    V1    V0    V2   ]",
                                                        "[OBJECT surface"}) +
                                                     "     P0    P1    P2    P3    P4    P5    P6 "
                                                     "   P7   ]\n");
    EXPECT_NE(text.find("[VERTEX V3      1.000000   1.000000   0.000000]\n[POLYGON"),
              std::string::npos);
}

TEST(SavePly, HundredByHundredWidensOnlyTheFiveDigitNumbers)
{
    Surface plane("u", "v", "0");
    Scratch out;
    SavePlyOptions options;
    // 10000 vertices end at V9999 and still fit four digits. The 99 x 99 cells give 19602
    // triangles, so names from P10000 on are one place wider and push the rest of their line
    // along.
    options.nu = options.nv = 100;
    SaveWritePly(out.File(), plane.Trees(), SamplingSettings{0, 1, 0, 1}, options);
    const std::string text = out.Text();
    EXPECT_NE(text.find("[VERTEX V9999   1.000000   1.000000   0.000000]\n"), std::string::npos);
    EXPECT_NE(text.find("[POLYGON P9999 V"), std::string::npos);
    // The last cell is i = j = 98: its corners are 98 * 100 + 98 = 9898, then 9899, 9998 and 9999.
    EXPECT_NE(text.find("[POLYGON P19601 V9998 V9999 V9899]\n[OBJECT"), std::string::npos);
    EXPECT_EQ(text.find("P19602"), std::string::npos);
    EXPECT_EQ(text.substr(text.find("[OBJECT")), ObjectOf(19602));
}

TEST(SavePly, PlaneNormalsPointAlongZAndFlipOnlyTheNormals)
{
    Surface plane("u", "v", "0");
    SaveDerivatives derivatives;
    ASSERT_TRUE(SaveMakeDerivatives(plane.Trees(), derivatives));
    SavePlyOptions options;
    // The options hold only a pointer, so the derivatives must outlive the write. A pointer that
    // is not null is what turns the normals on.
    options.derivatives = &derivatives;
    Scratch up;
    SaveWritePly(up.File(), plane.Trees(), SamplingSettings{-1, 1, -1, 1}, options);
    const std::string upText = up.Text();
    EXPECT_NE(upText.find("[VERTEX V0    [NORMAL   0.000000   0.000000   1.000000]  -1.000000  "
                          "-1.000000   0.000000]\n"),
              std::string::npos);
    options.sign = -1.0;
    Scratch down;
    SaveWritePly(down.File(), plane.Trees(), SamplingSettings{-1, 1, -1, 1}, options);
    const std::string downText = down.Text();
    // The sign multiplies every component, so the zero ones print as -0.
    EXPECT_NE(downText.find("[VERTEX V3    [NORMAL  -0.000000  -0.000000  -1.000000]   1.000000   "
                            "1.000000   0.000000]\n"),
              std::string::npos);
    // The sign reaches the normals alone: the triangles keep their corner order, so the polygon
    // part is the same in both files.
    EXPECT_EQ(upText.substr(upText.find("[POLYGON")), downText.substr(downText.find("[POLYGON")));
}

TEST(SavePly, CylinderNormalsAreUnitAndOutward)
{
    Surface cylinder("cos(u)", "sin(u)", "v");
    SaveDerivatives derivatives;
    ASSERT_TRUE(SaveMakeDerivatives(cylinder.Trees(), derivatives));
    Vec3 point{}, normal{};
    // This call has to come before SaveUnitNormal, because it sets the u and v at which the
    // derivatives are evaluated.
    SaveGridPoint(cylinder.Trees(), 1, 0, 4, 2, SamplingSettings{0, 3, 0, 1}, point);  // u = 1
    // The u-tangent (-sin u, cos u, 0) crossed with the v-tangent (0, 0, 1) gives (cos u, sin u,
    // 0), which points away from the axis.
    SaveUnitNormal(derivatives, normal);
    EXPECT_NEAR(normal[0], std::cos(1.0), 1e-12);
    EXPECT_NEAR(normal[1], std::sin(1.0), 1e-12);
    EXPECT_NEAR(normal[2], 0.0, 1e-12);
}

TEST(SavePly, ExpressionsWithoutDerivativeGiveNoTrees)
{
    // "u ^ v" is refused for its varying exponent, while "u ^ 2" further down is accepted.
    const char* underivable[] = {"abs(u)", "u min v", "u max 1", "u % 2", "u ^ v"};
    for (const char* z : underivable) {
        Surface s("u", "v", z);
        SaveDerivatives derivatives;
        EXPECT_FALSE(SaveMakeDerivatives(s.Trees(), derivatives)) << z;
        for (int k = 0; k < 3; ++k) {
            // Only Z is underivable here, yet the trees for X and Y must be null as well: a
            // refusal leaves no half-filled set.
            EXPECT_EQ(derivatives.du[k], nullptr) << z;
            EXPECT_EQ(derivatives.dv[k], nullptr) << z;
        }
        EXPECT_EQ(ExprDeriveError(), 0) << "left for a later caller: " << z;
    }
    Surface fine("u ^ 2", "v", "sqrt(u + 2)");
    SaveDerivatives derivatives;
    EXPECT_TRUE(SaveMakeDerivatives(fine.Trees(), derivatives));
}

TEST(SavePly, ZeroLengthNormalUnwindsAfterTheWrittenLines)
{
    // A curve, not a surface: the v-tangent is zero everywhere.
    Surface curve("u", "u", "u");
    // The derivatives exist, so making them succeeds; the fault comes only when the normal of the
    // first vertex is worked out.
    SaveDerivatives derivatives;
    ASSERT_TRUE(SaveMakeDerivatives(curve.Trees(), derivatives));
    SavePlyOptions options;
    options.derivatives = &derivatives;
    Scratch out;
    EXPECT_THROW(SaveWritePly(out.File(), curve.Trees(), SamplingSettings{0, 1, 0, 1}, options), MainJumpPoint);
    // The header is kept and the first vertex leaves nothing behind, since its normal fails before
    // any part of its line is written.
    EXPECT_EQ(out.Text(), "Varilume surface mesh\n\n");
}

// The polygon file in its plainest form, the reference for the writer: a
// printf per line over the grid point by point, the lines before a fault kept.
std::string PlainPly(const ExprTrees& trees, const SamplingSettings& settings, const SavePlyOptions& options)
{
    std::string text = "Varilume surface mesh\n\n";
    char line[1024];
    // A closed direction has one vertex row fewer, because its last cell returns to row 0.
    const int gridU = options.closedU ? options.nu - 1 : options.nu;
    const int gridV = options.closedV ? options.nv - 1 : options.nv;
    try {
        int vertex = 0;
        for (int i = 0; i < gridU; ++i) {
            for (int j = 0; j < gridV; ++j) {
                Vec3 point{}, normal{};
                // The order matters: the point sets u and v, and the normal below is taken at
                // those values.
                SaveGridPoint(trees, i, j, gridU, gridV, settings, point);
                if (options.derivatives != nullptr) {
                    SaveUnitNormal(*options.derivatives, normal);
                    std::snprintf(line, sizeof line,
                                  "[VERTEX V%-4d [NORMAL %10lf %10lf %10lf] %10lf %10lf %10lf]\n", vertex,
                                  normal[0] * options.sign, normal[1] * options.sign, normal[2] * options.sign,
                                  point[0], point[1], point[2]);
                } else {
                    std::snprintf(line, sizeof line, "[VERTEX V%-4d %10lf %10lf %10lf]\n", vertex, point[0],
                                  point[1], point[2]);
                }
                // The line is added only after the point and the normal have both succeeded, so a
                // fault leaves whole lines and no partial one.
                text += line;
                ++vertex;
            }
        }
    } catch (const MainJumpPoint&) {
        return text;
    }
    int triangle = 0;
    // The cells are counted from the full nu and nv even when the grid is closed. At 100 by 100,
    // closed both ways, there are 99 x 99 vertices and just as many cells, the last ones wrapping
    // round.
    for (int i = 0; i <= options.nu - 2; ++i) {
        for (int j = 0; j <= options.nv - 2; ++j) {
            // The two triangles b, a, c and c, d, b share the edge from b to c and run the same
            // way round.
            const SaveCell cell = SaveGridCell(options, i, j);
            std::snprintf(line, sizeof line, "[POLYGON P%-4d V%-4d V%-4d V%-4d]\n", triangle, cell.b, cell.a,
                          cell.c);
            text += line;
            ++triangle;
            std::snprintf(line, sizeof line, "[POLYGON P%-4d V%-4d V%-4d V%-4d]\n", triangle, cell.c, cell.d,
                          cell.b);
            text += line;
            ++triangle;
        }
    }
    return text + ObjectOf(triangle);
}

// Whole files against the printf writer: every count of digits in the names
// (up to 19601 triangles), open and closed grids, normals and flipped ones,
// and a fault part way through the vertices.
TEST(SavePly, WholeFilesAsThePrintfWriterWritesThem)
{
    FpeSetTrap();
    struct Case {
        const char* x;
        const char* y;
        const char* z;
        SamplingSettings bounds;
        int nu, nv;
        bool closedU, closedV, normals;
        double sign;
        bool faults;
    };
    // In the last case u = 0.5 + i / 99, so 1.3 - u is about 0.002 at i = 79 and below zero at i =
    // 80. The fault therefore comes after 80 rows of 100 vertices, V0 to V7999.
    const Case cases[] = {
        {"(0.5+0.25*cos(v))*cos(u)", "(0.5+0.25*cos(v))*sin(u)", "0.25*sin(v)", {0, 6.283185, 0, 6.283185},
         100, 100, false, false, true, 1.0, false},
        {"(0.5+0.25*cos(v))*cos(u)", "(0.5+0.25*cos(v))*sin(u)", "0.25*sin(v)", {0, 6.283185, 0, 6.283185},
         100, 100, true, true, true, -1.0, false},
        {"u*1000", "0-v*1000000", "u*v", {-1, 1, -1, 1}, 37, 100, false, true, false, 1.0, false},
        {"u", "v", "ln(1.3-u)", {0.5, 1.5, 0, 1}, 100, 100, false, false, true, 1.0, true},
    };
    for (const Case& c : cases) {
        Surface s(c.x, c.y, c.z);
        SaveDerivatives derivatives;
        SavePlyOptions options;
        options.nu = c.nu;
        options.nv = c.nv;
        options.closedU = c.closedU;
        options.closedV = c.closedV;
        options.sign = c.sign;
        if (c.normals) {
            ASSERT_TRUE(SaveMakeDerivatives(s.Trees(), derivatives)) << c.z;
            options.derivatives = &derivatives;
        }
        const std::string expected = PlainPly(s.Trees(), c.bounds, options);
        // The object line comes last, so its absence shows that the reference was cut short. This
        // checks that a case marked as faulting really does fault.
        EXPECT_EQ(expected.find("[OBJECT") == std::string::npos, c.faults) << c.z;
        // The reference may have left a fault message behind; it is taken here so that the writer
        // starts with none pending.
        FpeTakeMessage();
        Scratch out;
        try {
            SaveWritePly(out.File(), s.Trees(), c.bounds, options);
        } catch (const MainJumpPoint&) {
            // The fault itself is not judged here. Should the writer stop where the reference did
            // not, its text would be too short and the size check below would fail.
            FpeTakeMessage();
        }
        const std::string written = out.Text();
        ASSERT_EQ(written.size(), expected.size()) << c.x << ", " << c.y << ", " << c.z;
        // Compared as a plain condition because EXPECT_EQ would print both files, thousands of
        // lines each, on a mismatch.
        EXPECT_TRUE(written == expected) << c.x << ", " << c.y << ", " << c.z;
    }
}

}  // namespace

namespace {

// The derivatives are made on threads of their own; what their constant
// folding raises still comes out as the plain order (X, Y, Z; by u, then by
// v, one after the other on the program's thread) raises it: the same first
// fault with its message, and the division flag.
struct DeriveOutcome {
    bool faulted = false;
    // Empty when no message was pending.
    std::string message;
    int flag = 0;
};

// Collects what the run just finished left behind. It must come before any other expression work,
// since the message and the flag are shared state and not part of the run's result.
DeriveOutcome Finish(bool faulted)
{
    const char* message = FpeTakeMessage();
    return {faulted, message != nullptr ? message : "", ExprEvalError()};
}

DeriveOutcome PlainDerivatives(const ExprTrees& trees)
{
    // Discards an error left by earlier work.
    ExprDeriveError();
    try {
        for (const ExprTree* tree : trees) {
            // Each tree is freed as soon as it is made, as only the faults and the flag raised on
            // the way count. The first fault leaves both loops, so later expressions add nothing
            // to the outcome.
            for (const int index : {ExprParamU, ExprParamV})
                ExprFree(ExprDerive(tree, index));
        }
    } catch (const MainJumpPoint&) {
        return Finish(true);
    }
    return Finish(false);
}

TEST(SavePly, DerivativeFaultsAndFlagComeOutInTheOrderOfTheExpressions)
{
    FpeSetTrap();
    FpeTakeMessage();
    // The result is dropped on purpose: a flag left from before would otherwise be counted in the
    // first plain outcome and not in the one compared with it.
    ExprEvalError();
    struct Case {
        const char* x;
        const char* z;
        bool faults;
    };
    // Dividing by zero raises only the flag and lets the derivation go on, while ln and sqrt of -1
    // fault. The fifth case has both: the flag from X must still be there when Z faults.
    const Case cases[] = {
        {"u", "u * ln(0 - 1)", true},
        {"u + sqrt(0 - 1)", "u * ln(0 - 1)", true},  // X's fault comes first
        {"u * ln(0 - 1)", "u + sqrt(0 - 1)", true},
        {"u", "u * (1 / 0)", false},
        {"u * (1 / 0)", "u * ln(0 - 1)", true},
        {"u * u", "u * v + v", false},
    };
    // A long tail on Z makes the surface large enough to be derived on threads.
    std::string tail;
    // Adds v multiplied by itself, 150 factors, as a separate term. It holds no constants, so it
    // brings no folding faults of its own. Its 302 characters and the expression before it must
    // fit an ExprText, or the end would be cut off.
    for (int k = 0; k < 150; ++k) tail += k == 0 ? " + v" : "*v";
    for (const Case& c : cases) {
        // The joined string is a temporary that lasts until the end of this statement, which is
        // enough because the constructor copies the text.
        Surface s(c.x, "v", (c.z + tail).c_str());
        const DeriveOutcome plain = PlainDerivatives(s.Trees());
        // Checks the table against the plain order first and ends the test if they disagree, as
        // the comparison below would then prove nothing about the marked case.
        ASSERT_EQ(plain.faulted, c.faults) << c.x << ", " << c.z;
        SaveDerivatives derivatives;
        bool faulted = false;
        try {
            // When the call throws, the expectation is not reached; a set that comes back without
            // a fault must be complete.
            EXPECT_TRUE(SaveMakeDerivatives(s.Trees(), derivatives)) << c.x << ", " << c.z;
        } catch (const MainJumpPoint&) {
            faulted = true;
        }
        // Read right after the call, on this thread: whatever the deriving threads raised must
        // have been handed over by now.
        const DeriveOutcome made = Finish(faulted);
        EXPECT_EQ(made.faulted, plain.faulted) << c.x << ", " << c.z;
        EXPECT_EQ(made.message, plain.message) << c.x << ", " << c.z;
        EXPECT_EQ(made.flag, plain.flag) << c.x << ", " << c.z;
    }
}

}  // namespace
