// The sampling of Redraw: what it stores, in which order the parameters are
// stepped, how far a stop leaves the buffers drawable, and the stored drawing
// that Transform Func relies on.
#include <cfloat>
#include <cstdio>
#include <string>

#include "expr/expr.h"
#include "ui/ui_script_support.h"
#include "view/view.h"
#include "view/view_internal.h"

namespace {

const bool reporterInstalled = uitest::InstallFailureReporter();

// A surface with its tables sized for the counts, as start-up and Set
// Parameters leave them.
struct Surface {
    SurfaceState state;
    ExprTrees& trees = state.Trees;
    ExprTexts& texts = state.Texts;
    Matrix4& view = state.ViewMat;
    IsoLineTable& u = state.ULines;
    IsoLineTable& v = state.VLines;

    Surface(const char* x, const char* y, const char* z, int lines, int samples)
    {
        const char* sources[3] = {x, y, z};
        for (int k = 0; k < 3; ++k) {
            std::snprintf(texts[k].data(), texts[k].size(), "%s", sources[k]);
            ExprText scratch = texts[k];
            trees[k] = ExprParse(scratch);
            EXPECT_NE(trees[k], nullptr) << sources[k];
        }
        for (int q = 0; q < lines; ++q) {
            IsoLineAllocate(u[q], samples);
            IsoLineAllocate(v[q], samples);
        }
        MatDefaultView(view);
    }
    ~Surface()
    {
        for (ExprTree* tree : trees)
            ExprFree(tree);
    }
};

class SampleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Each test reads up to its own marker first. The idle tests cover
        // the checks for a stop that a drawing makes, so that none of them
        // takes the next test's marker as a key.
        const std::string calm = "idle 400";
        uitest::UseScript({{200, {calm}}, {201, {calm}}, {202, {calm}}, {203, {calm}},
                           {204, {calm}}, {205, {calm}},
                           {206, {"idle 7", "key Space", calm}},
                           {207, {"idle 25", "key Space", calm}},
                           {208, {"idle 2", "key x", "idle 2", "key Up", calm}},
                           {209, {calm, "key Return"}},
                           {210, {calm}}},
                          false);
        FpeSetTrap();
        uitest::StartGraphics(DriverVga);
    }
    static void TearDownTestSuite() { GrClose(); }
    void SetUp() override
    {
        ExprEvalError();
        FpeTakeMessage();
    }

    static void Redraw(Surface& s, double uMin, double uMax, double vMin, double vMax, int samples,
                       int lines)
    {
        ViewRedraw(s.state, SamplingSettings{uMin, uMax, vMin, vMax, static_cast<int16_t>(samples),
                                             static_cast<int16_t>(lines)});
    }
};

TEST_F(SampleTest, ThreeLinesLieAtMinusOneZeroAndOneExactly)
{
    uitest::SkipToSegment(200);
    Surface s("u", "v", "u*v", 3, 50);
    Redraw(s, -1, 1, -1, 1, 50, 3);
    EXPECT_EQ(ViewLastULine(), 2);
    EXPECT_EQ(ViewLastVLine(), 2);
    const float expected[3] = {-1.0f, 0.0f, 1.0f};
    for (int q = 0; q < 3; ++q) {
        for (int i = 0; i < 50; ++i) {
            EXPECT_EQ(s.u[q][i].x, expected[q]) << q << "," << i;
            EXPECT_EQ(s.v[q][i].y, expected[q]) << q << "," << i;
            EXPECT_EQ(s.u[q][i].z, s.u[q][i].x * s.u[q][i].y);
        }
    }
    // Along a line the parameter runs from the lower bound by added steps.
    EXPECT_EQ(s.u[0][0].y, -1.0f);
    EXPECT_EQ(s.v[2][0].x, -1.0f);
}

TEST_F(SampleTest, ParametersAreAccumulatedSumsOfTheStep)
{
    uitest::SkipToSegment(201);
    Surface s("u", "v", "0", 20, 50);
    Redraw(s, -1, 1, -1, 1, 50, 20);
    double u = -1.0;
    const double du = 2.0 / 19;
    bool differsFromMultiple = false;
    for (int q = 0; q < 20; ++q) {
        EXPECT_EQ(s.u[q][0].x, static_cast<float>(u)) << q;
        differsFromMultiple |= u != -1.0 + q * du;
        u = u + du;
    }
    EXPECT_TRUE(differsFromMultiple);  // the sums are not the products afresh
    double v = -1.0;
    const double dv = 2.0 / 49;
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(s.u[7][i].y, static_cast<float>(v)) << i;
        v = v + dv;
    }
}

TEST_F(SampleTest, TwoSamplesMakeEachLineOneStraightPieceFromBoundToBound)
{
    uitest::SkipToSegment(202);
    Surface s("u", "v", "u+v", 4, 2);
    Redraw(s, -2, 3, 0.5, 1.5, 2, 4);
    for (int q = 0; q < 4; ++q) {
        EXPECT_EQ(s.u[q][0].y, 0.5f);
        EXPECT_EQ(s.u[q][1].y, 1.5f);
        EXPECT_EQ(s.v[q][0].x, -2.0f);
        EXPECT_EQ(s.v[q][1].x, 3.0f);
    }
}

TEST_F(SampleTest, EqualBoundsMakeTheULinesCoincideAndTheVLinesPoints)
{
    uitest::SkipToSegment(203);
    Surface s("u", "v", "u*v", 5, 10);
    Redraw(s, 0.25, 0.25, -1, 1, 10, 5);
    EXPECT_EQ(ViewLastVLine(), 4);
    for (int q = 0; q < 5; ++q) {
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(s.u[q][i].x, 0.25f);
            EXPECT_EQ(s.u[q][i].y, s.u[0][i].y);
            EXPECT_EQ(s.v[q][i].x, 0.25f);
            EXPECT_EQ(s.v[q][i].y, s.v[q][0].y);
        }
    }
}

TEST_F(SampleTest, SamplesAreStoredBeforeTheViewingMatrix)
{
    uitest::SkipToSegment(204);
    Surface s("u", "v", "1", 2, 2);
    MatScale(3, 3, 3, s.view);
    Redraw(s, -1, 1, -1, 1, 2, 2);
    EXPECT_EQ(s.u[1][1].x, 1.0f);
    EXPECT_EQ(s.u[1][1].z, 1.0f);
}

TEST_F(SampleTest, ValuesBeyondTheFloatRangeAreKeptAsTheLargestFloat)
{
    uitest::SkipToSegment(205);
    Surface s("u*1000000000000000000000000000000000000000", "(-u)*1000000000000000000000000000000000000000", "0", 2, 2);
    Redraw(s, 1, 2, -1, 1, 2, 2);
    EXPECT_EQ(s.u[0][0].x, FLT_MAX);
    EXPECT_EQ(s.u[0][0].y, -FLT_MAX);
}

TEST_F(SampleTest, StopDuringTheULinesKeepsTheCompleteULinesOnly)
{
    uitest::SkipToSegment(206);
    Surface s("u", "v", "u*v", 10, 20);
    Redraw(s, -1, 1, -1, 1, 20, 10);
    EXPECT_EQ(ViewLastULine(), 6);
    EXPECT_EQ(ViewLastVLine(), -1);
    EXPECT_EQ(FpeTakeMessage(), nullptr);  // a stop is not a fault
}

TEST_F(SampleTest, StopDuringTheVLinesKeepsAllULinesAndTheCompleteVLines)
{
    uitest::SkipToSegment(207);
    Surface s("u", "v", "u*v", 20, 50);
    Redraw(s, -1, 1, -1, 1, 50, 20);
    EXPECT_EQ(ViewLastULine(), 19);
    EXPECT_EQ(ViewLastVLine(), 4);
    // The stored drawing takes exactly the complete lines: 25 of them, each
    // after its own check for a stop.
    const std::size_t from = uitest::TraceLines().size();
    ViewDrawStored(s.state, 5, SamplingSettings{-1, 1, -1, 1, 50, 20});
    const auto texts = uitest::TracedTexts(uitest::TraceLines(), from);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].text, "X(u, v) = u");
    EXPECT_EQ(texts[2].text, "Z(u, v) = u*v");
}

TEST_F(SampleTest, OtherKeysAreDroppedWholeAndDoNotStop)
{
    uitest::SkipToSegment(208);
    Surface s("u", "v", "u*v", 3, 5);
    Redraw(s, -1, 1, -1, 1, 5, 3);
    EXPECT_EQ(ViewLastVLine(), 2);
    // The extended key came at the last of the six checks, which took both of
    // its codes: nothing is left for whatever reads the keyboard next.
    EXPECT_FALSE(ConKeyWaiting());
}

TEST_F(SampleTest, AFaultEndsTheSamplingAtTheLastCompleteLineAndIsReported)
{
    uitest::SkipToSegment(209);
    // ln(0.2 - u) fails at u = 0.5, the fourth of five U lines; the report
    // waits for Return.
    Surface s("u", "v", "ln(0.2-u)", 5, 5);
    const std::size_t from = uitest::TraceLines().size();
    Redraw(s, -1, 1, -1, 1, 5, 5);
    EXPECT_EQ(ViewLastULine(), 2);
    EXPECT_EQ(ViewLastVLine(), -1);
    // Red, at the message line (1.25, -0.8) of VGA.
    EXPECT_EQ(uitest::CountLines(uitest::TraceLines(), from,
                                 "text 473 430 4 DOMAIN err, func. log"), 1);
}

TEST_F(SampleTest, RedrawGivesTheCallersViewportBack)
{
    uitest::SkipToSegment(210);
    GrClearMenuWindow();
    ViewportSettings before{};
    getviewsettings(before);
    Surface s("u", "v", "0", 2, 2);
    Redraw(s, -1, 1, -1, 1, 2, 2);
    uitest::ExpectViewportUnchanged(before);
}

}  // namespace
