// The matrix file: written byte for byte in its layout, read back over a
// matrix with the elements it cannot give left alone.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "view/view.h"

namespace {

// Runs MatWriteFile and MatReadFile against real files in a temporary directory that SetUp creates
// for the running test and TearDown removes with its contents. Tests of the writer fetch the raw
// bytes with Read and compare them with literal text. Tests of the reader start from a file the
// writer has just made or from text placed with Write. Where it matters that elements stay
// untouched or are all replaced, the target matrix is first filled by Counting.
class MatrixFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() /
              ("varilume-matfile-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string Path(const char* name) const { return (dir / name).string(); }

    std::string Read(const char* name) const
    {
        // Binary mode keeps the platform from translating line ends, so the comparisons see
        // exactly the bytes in the file.
        std::ifstream in(Path(name), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    void Write(const char* name, const std::string& text) const
    {
        // The stream closes on return, so the text is in the file before a reader opens it.
        // Opening also empties an existing file, which lets one test use the same name for case
        // after case.
        std::ofstream out(Path(name), std::ios::binary);
        out << text;
    }

    std::filesystem::path dir;
};

// Gives 16 distinct values from 100 to 133, for instance 123 at row 2, column 3. None of them
// occurs in the texts the tests read, so an overwritten element cannot pass for an untouched one.
Matrix4 Counting()
{
    Matrix4 M{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            M.m[i][j] = 100.0 + 10 * i + j;
    return M;
}

TEST_F(MatrixFileTest, UnitMatrixIsFourLinesOf52CharactersEachEndingInABlank)
{
    Matrix4 M{};
    MatIdentity(M);
    ASSERT_TRUE(MatWriteFile(Path("unit.mat").c_str(), M));
    EXPECT_EQ(Read("unit.mat"),
              "    1.000000     0.000000     0.000000     0.000000 \n"
              "    0.000000     1.000000     0.000000     0.000000 \n"
              "    0.000000     0.000000     1.000000     0.000000 \n"
              "    0.000000     0.000000     0.000000     1.000000 \n");
}

TEST_F(MatrixFileTest, DefaultViewIsWrittenWithSixDecimalsRightAligned)
{
    Matrix4 M{};
    MatDefaultView(M);
    ASSERT_TRUE(MatWriteFile(Path("view.mat").c_str(), M));
    EXPECT_EQ(Read("view.mat"),
              "   -0.707107    -0.408248     0.577350     0.000000 \n"
              "    0.707107    -0.408248     0.577350     0.000000 \n"
              "    0.000000     0.816496     0.577350     0.000000 \n"
              "    0.000000     0.000000     0.000000     1.000000 \n");
}

TEST_F(MatrixFileTest, WideElementsWidenTheirFieldInsteadOfBeingCut)
{
    Matrix4 M{};
    MatIdentity(M);
    M.m[0][0] = -12345678.5;
    M.m[3][3] = 1e20;
    ASSERT_TRUE(MatWriteFile(Path("wide.mat").c_str(), M));
    const std::string text = Read("wide.mat");
    // The number takes 16 characters, more than the 12 of the field, so it gets no padding and its
    // separating blank is the 17th.
    EXPECT_EQ(text.substr(0, 17), "-12345678.500000 ");
    EXPECT_NE(text.find("100000000000000000000.000000 \n"), std::string::npos);
}

TEST_F(MatrixFileTest, FileThatCannotBeCreatedIsReported)
{
    Matrix4 M{};
    MatIdentity(M);
    // The parent directory does not exist, and the writer is expected to fail rather than create
    // it.
    EXPECT_FALSE(MatWriteFile((dir / "no-such-dir" / "x.mat").string().c_str(), M));
    EXPECT_FALSE(MatWriteFile("", M));
}

TEST_F(MatrixFileTest, WriteThatFailsIsReportedLikeACreateThatFails)
{
    // /dev/full opens, but every write to it fails: the buffered text is
    // lost when the stream is flushed at its close.
    Matrix4 M{};
    MatIdentity(M);
    EXPECT_FALSE(MatWriteFile("/dev/full", M));
}

TEST_F(MatrixFileTest, WrittenFileReadsBackRoundedToSixDecimals)
{
    Matrix4 M{};
    MatDefaultView(M);
    ASSERT_TRUE(MatWriteFile(Path("view.mat").c_str(), M));
    Matrix4 back = Counting();
    ASSERT_TRUE(MatReadFile(Path("view.mat").c_str(), back));
    // Half a unit of the sixth decimal, 5e-7, is the most that rounding can move an element. One
    // the reader skipped would still be 100 or more and fail.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(back.m[i][j], M.m[i][j], 5e-7) << i << "," << j;
}

TEST_F(MatrixFileTest, HugeElementsTheWriterWritesAreReadBack)
{
    // "%12lf" of the largest double is 317 characters wide; the reader must
    // take every number the writer can give it.
    Matrix4 M{};
    MatIdentity(M);
    // A sign, 309 digits, the point and six decimals make up the 317 characters.
    M.m[0][0] = -1.7976931348623157e308;
    M.m[1][2] = 1e200;
    M.m[3][3] = 1e121;
    ASSERT_TRUE(MatWriteFile(Path("huge.mat").c_str(), M));
    Matrix4 back = Counting();
    ASSERT_TRUE(MatReadFile(Path("huge.mat").c_str(), back));
    // Exact equality is fair here: doubles this large are whole numbers, and printing all their
    // digits loses nothing.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(back.m[i][j], M.m[i][j]) << i << "," << j;
}

TEST_F(MatrixFileTest, LineBreaksAndWidthsDoNotMatterToTheReader)
{
    // Elements fill row by row, so the 7 after the tab lands in m[1][2]. Text after the sixteenth
    // number must not turn success into failure.
    Write("free.mat", "1 2 3 4 5\n6\t7 8\n\n9 10 11 12 13 14 15 16 and then anything");
    Matrix4 M{};
    ASSERT_TRUE(MatReadFile(Path("free.mat").c_str(), M));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(M.m[i / 4][i % 4], i + 1.0);
}

// Each case: the file's text and how many leading elements it gives.
struct PartialCase {
    const char* text;
    // Also the row-major index of the first element that must keep its old value.
    int elementsRead;
};

TEST_F(MatrixFileTest, ReadingStopsAtTheFirstNumberItCannotRead)
{
    // In "1 0x10 3" the 0 counts as a number and the x stops the reading, hence 2. A point without
    // digits is no number, so the last case gives 4.
    const PartialCase cases[] = {
        {"", 0},
        {"1 2 3 4 5 6 7 8", 8},                 // the file ends early
        {"1 2 x 4", 2},                         // a word that is no number
        {"1 2.5abc 3", 2},                      // the number is taken, the rest stops it
        {"1 1.5-2 x", 3},                       // one number ends where the next begins
        {"1 1e999 3", 1},                       // too large for a double
        {"1 inf 3", 1}, {"1 nan 3", 1}, {"1 0x10 3", 2},
        {"-.5 +.25 1e-3 2E+2 . 7", 4},
    };
    for (const PartialCase& c : cases) {
        Write("part.mat", c.text);
        Matrix4 M = Counting();
        const Matrix4 before = M;
        EXPECT_FALSE(MatReadFile(Path("part.mat").c_str(), M)) << c.text;
        for (int i = c.elementsRead; i < 16; ++i)
            EXPECT_EQ(M.m[i / 4][i % 4], before.m[i / 4][i % 4]) << c.text << " element " << i;
        // Every text that gives a number starts with 1 or -.5, never 100, so a changed m[0][0]
        // shows that numbers before the failure are stored, not held back.
        if (c.elementsRead > 0) {
            EXPECT_NE(M.m[0][0], before.m[0][0]) << c.text;
        }
    }
    // The loop shows only which elements changed; from here on the values themselves are checked.
    Write("part.mat", "-.5 +.25 1e-3 2E+2 .");
    Matrix4 M = Counting();
    MatReadFile(Path("part.mat").c_str(), M);
    EXPECT_EQ(M.m[0][0], -0.5);
    EXPECT_EQ(M.m[0][1], 0.25);
    EXPECT_EQ(M.m[0][2], 0.001);
    EXPECT_EQ(M.m[0][3], 200.0);
    Write("part.mat", "1 2.5abc 3");
    M = Counting();
    MatReadFile(Path("part.mat").c_str(), M);
    EXPECT_EQ(M.m[0][1], 2.5);
    Write("part.mat", "1 1.5-2 x");
    M = Counting();
    MatReadFile(Path("part.mat").c_str(), M);
    EXPECT_EQ(M.m[0][1], 1.5);
    EXPECT_EQ(M.m[0][2], -2.0);
}

TEST_F(MatrixFileTest, MissingFileLeavesTheMatrixAlone)
{
    Matrix4 M = Counting();
    EXPECT_FALSE(MatReadFile(Path("none.mat").c_str(), M));
    EXPECT_EQ(M.m[2][3], Counting().m[2][3]);
}

}  // namespace
