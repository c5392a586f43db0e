// The batched sampling and drawing against the plain sample-by-sample walk,
// the reference they must match: for each example and for surfaces that
// fault in the evaluation or in the transformation, or divide by zero before,
// at or after a fault, the same screen pixel for pixel, the same stored
// samples, the same complete lines, the same message and division flag; and
// the same for the drawing from the stored samples.
#include <array>
#include <cfloat>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "expr/expr.h"
#include "platform/platform.h"
#include "ui/ui_script_support.h"
#include "view/view.h"
#include "view/view_internal.h"

namespace {

const bool reporterInstalled = uitest::InstallFailureReporter();

// ---------------------------------------------------------------- the reference

// The last complete lines of the reference sampling.
int ReferenceLastU = -1;
int ReferenceLastV = -1;

float ReferenceToFloat(double value)
{
    if (value > FLT_MAX)
        return FLT_MAX;
    if (value < -FLT_MAX)
        return -FLT_MAX;
    return static_cast<float>(value);
}

void ReferenceEvalSample(const ExprTrees& trees, IsoSample& sample, Vec3& p)
{
    p[0] = ExprEval(trees[0]);
    sample.x = ReferenceToFloat(p[0]);
    p[1] = ExprEval(trees[1]);
    sample.y = ReferenceToFloat(p[1]);
    p[2] = ExprEval(trees[2]);
    sample.z = ReferenceToFloat(p[2]);
}

// The sampling of Redraw one sample at a time: evaluate, store, transform, draw.
void ReferenceSampleAndDraw(SurfaceState& s, const SamplingSettings& settings)
{
    GrSetColor(ViewLineColour);
    ViewSetSolidLine(1);
    ExprEvalError();
    ReferenceLastU = -1;
    ReferenceLastV = -1;
    const int samples = settings.NumOfSamples;
    const int lines = settings.NumOfIsoLines;
    Vec3 p{};
    double u = settings.UMin;
    double du = (settings.UMax - settings.UMin) / (lines - 1);
    for (int q = 0; q < lines; ++q) {
        ViewCheckAbort();
        double v = settings.VMin;
        const double dv = (settings.VMax - settings.VMin) / (samples - 1);
        ExprSetParam(u, ExprParamU);
        ExprSetParam(v, ExprParamV);
        IsoLine& line = s.ULines[q];
        ReferenceEvalSample(s.Trees, line[0], p);
        MatTransformPoint(p, p, s.ViewMat);
        GrMoveTo(p[0], p[1]);
        for (int i = 1; i < samples; ++i) {
            v = v + dv;
            ExprSetParam(v, ExprParamV);
            ReferenceEvalSample(s.Trees, line[i], p);
            MatTransformPoint(p, p, s.ViewMat);
            GrLineTo(p[0], p[1]);
        }
        u = u + du;
        ReferenceLastU = q;
    }
    double v = settings.VMin;
    double dv = (settings.VMax - settings.VMin) / (lines - 1);
    for (int q = 0; q < lines; ++q) {
        ViewCheckAbort();
        u = settings.UMin;
        du = (settings.UMax - settings.UMin) / (samples - 1);
        ExprSetParam(u, ExprParamU);
        ExprSetParam(v, ExprParamV);
        IsoLine& line = s.VLines[q];
        ReferenceEvalSample(s.Trees, line[0], p);
        MatTransformPoint(p, p, s.ViewMat);
        GrMoveTo(p[0], p[1]);
        for (int i = 1; i < samples; ++i) {
            u = u + du;
            ExprSetParam(u, ExprParamU);
            ReferenceEvalSample(s.Trees, line[i], p);
            MatTransformPoint(p, p, s.ViewMat);
            GrLineTo(p[0], p[1]);
        }
        v = v + dv;
        ReferenceLastV = q;
    }
    ViewDrawCaptions(s.Texts);
}

void ReferenceDrawStoredLine(const IsoLine& line, int samples, const Matrix4& viewMat)
{
    Vec3 p{line[0].x, line[0].y, line[0].z};
    MatTransformPoint(p, p, viewMat);
    GrMoveTo(p[0], p[1]);
    for (int i = 1; i < samples; ++i) {
        p = {line[i].x, line[i].y, line[i].z};
        MatTransformPoint(p, p, viewMat);
        GrLineTo(p[0], p[1]);
    }
}

// The stored drawing one sample at a time, over the lines the real sampling completed.
void ReferenceDrawStored(const SurfaceState& s, const SamplingSettings& settings)
{
    GrSetColor(ViewLineColour);
    ViewSetSolidLine(1);
    for (int q = 0; q <= ViewLastULine(); ++q) {
        ViewCheckAbort();
        ReferenceDrawStoredLine(s.ULines[q], settings.NumOfSamples, s.ViewMat);
    }
    for (int q = 0; q <= ViewLastVLine(); ++q) {
        ViewCheckAbort();
        ReferenceDrawStoredLine(s.VLines[q], settings.NumOfSamples, s.ViewMat);
    }
    ViewDrawCaptions(s.Texts);
}

// ---------------------------------------------------------------- what a drawing leaves

struct Outcome {
    std::vector<uint8_t> screen;
    std::vector<IsoSample> samples;  // every U line, then every V line
    std::string message;
    int divByZero = 0;
};

bool SameSample(const IsoSample& a, const IsoSample& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Draws with draw() armed as Redraw arms it, and notes all it leaves.
template <class Draw>
Outcome DrawArmed(SurfaceState& s, Draw draw)
{
    // Buffers that neither drawing has touched yet: what either leaves
    // unwritten must be left alike.
    for (IsoLineTable* table : {&s.ULines, &s.VLines})
        for (IsoLine& line : *table)
            for (IsoSample& sample : line)
                sample = IsoSample{7.5f, -7.5f, 0.25f};
    FpeTakeMessage();
    ExprEvalError();
    GrClearViewWindow();
    try {
        ViewDrawAxes(s.ViewMat);
        draw();
    } catch (const MainJumpPoint&) {
    }
    Outcome outcome;
    const char* message = FpeTakeMessage();
    outcome.message = message != nullptr ? message : "";
    outcome.divByZero = ExprEvalError();
    for (const IsoLineTable* table : {&s.ULines, &s.VLines})
        for (const IsoLine& line : *table)
            outcome.samples.insert(outcome.samples.end(), line.begin(), line.end());
    const int width = getmaxx() + 1, height = getmaxy() + 1;
    ViewportSettings noted = GrNoteViewport();
    setviewport(0, 0, width - 1, height - 1, 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            outcome.screen.push_back(static_cast<uint8_t>(getpixel(x, y)));
    GrRestoreViewport(noted);
    return outcome;
}

void ExpectSameOutcome(const Outcome& want, const Outcome& got, const std::string& label)
{
    EXPECT_EQ(got.message, want.message) << label;
    EXPECT_EQ(got.divByZero, want.divByZero) << label;
    ASSERT_EQ(got.samples.size(), want.samples.size()) << label;
    size_t differing = 0;
    for (size_t i = 0; i < want.samples.size(); ++i)
        differing += SameSample(got.samples[i], want.samples[i]) ? 0 : 1;
    EXPECT_EQ(differing, 0u) << label << ": stored samples differ";
    ASSERT_EQ(got.screen.size(), want.screen.size()) << label;
    size_t pixels = 0;
    for (size_t i = 0; i < want.screen.size(); ++i)
        pixels += got.screen[i] == want.screen[i] ? 0 : 1;
    EXPECT_EQ(pixels, 0u) << label << ": pixels differ";
}

// ---------------------------------------------------------------- cases

struct SurfaceCase {
    std::string label;
    std::array<std::string, 3> sources;
    SamplingSettings settings;
    double scale = 1.0;  // of the view, for faults in the transformation
};

// Whether the sampling evaluates the case's lines on helpers: its trees
// compiled, over lines as many and as long as the sampling's.
bool HelpersPay(const SurfaceState& state, const SamplingSettings& settings)
{
    ExprProgram program;
    const std::array<const ExprTree*, 3> xyz{state.Trees[0], state.Trees[1], state.Trees[2]};
    if (!program.Compile(xyz))
        return false;
    const std::vector<double> along(static_cast<size_t>(settings.NumOfSamples), 0.0);
    std::vector<ExprLineJob> jobs;
    for (int q = 0; q < settings.NumOfIsoLines; ++q) {
        jobs.push_back({ExprParamU, 0.0, ExprParamV, along});
        jobs.push_back({ExprParamV, 0.0, ExprParamU, along});
    }
    return ExprHelpersPay(program, jobs);
}

// A surface parsed, its tables sized, the default view scaled.
struct Surface {
    SurfaceState state;
    explicit Surface(const SurfaceCase& c)
    {
        for (int k = 0; k < 3; ++k) {
            std::snprintf(state.Texts[k].data(), state.Texts[k].size(), "%s", c.sources[k].c_str());
            ExprText scratch = state.Texts[k];
            state.Trees[k] = ExprParse(scratch);
            EXPECT_NE(state.Trees[k], nullptr) << c.sources[k];
        }
        for (int q = 0; q < c.settings.NumOfIsoLines; ++q) {
            IsoLineAllocate(state.ULines[q], c.settings.NumOfSamples);
            IsoLineAllocate(state.VLines[q], c.settings.NumOfSamples);
        }
        MatDefaultView(state.ViewMat);
        Scale(c.scale);
    }
    ~Surface()
    {
        for (ExprTree* tree : state.Trees)
            ExprFree(tree);
    }
    void Scale(double factor)
    {
        Matrix4 scale{};
        MatScale(factor, factor, factor, scale);
        MatMultiply(state.ViewMat, state.ViewMat, scale);
    }
    bool Parsed() const { return state.Trees[0] && state.Trees[1] && state.Trees[2]; }
};

SamplingSettings Grid(double uMin, double uMax, double vMin, double vMax, int samples, int lines)
{
    return SamplingSettings{uMin, uMax, vMin, vMax, static_cast<int16_t>(samples),
                            static_cast<int16_t>(lines)};
}

std::vector<SurfaceCase> ExampleCases()
{
    std::vector<SurfaceCase> cases;
    for (const auto& entry : std::filesystem::directory_iterator(VARILUME_SOURCE_DIR "/examples")) {
        if (entry.path().extension() != ".fun")
            continue;
        std::ifstream in(entry.path());
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line[0] != '#')
                lines.push_back(line);
        if (lines.size() < 9)
            continue;
        SurfaceCase c{entry.path().filename().string(), {lines[0], lines[1], lines[2]},
                      Grid(std::stod(lines[3]), std::stod(lines[4]), std::stod(lines[5]),
                           std::stod(lines[6]), std::stoi(lines[8]), std::stoi(lines[7]))};
        cases.push_back(c);
        if (c.label != "torus.fun")
            continue;
        // The densest setting, where most segments are a pixel or none.
        c.label += " densest";
        c.settings.NumOfSamples = 1000;
        c.settings.NumOfIsoLines = 100;
        cases.push_back(c);
    }
    return cases;
}

class RedrawBatchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // No key ever waits: the checks for a stop between lines find none.
        const std::vector<std::string> calm(400, "idle 5000");
        // A space at the 150th check of the stop case's sampling, for the
        // reference and then for Redraw; no key after.
        std::vector<std::string> stop{"idle 149", "key Space", "idle 149", "key Space"};
        stop.insert(stop.end(), calm.begin(), calm.end());
        uitest::UseScript({{200, calm}, {201, calm}, {202, stop}, {203, calm}, {204, calm}, {205, stop}}, false);
        FpeSetTrap();
        uitest::StartGraphics(DriverVga);
    }
    static void TearDownTestSuite() { GrClose(); }

    static void ExpectSameAsReference(const SurfaceCase& c)
    {
        Surface s(c);
        ASSERT_TRUE(s.Parsed()) << c.label;
        const Outcome want = DrawArmed(s.state, [&] { ReferenceSampleAndDraw(s.state, c.settings); });
        const Outcome got = DrawArmed(s.state, [&] {
            ViewSampleAndDraw(s.state, ViewLineColour, c.settings);
        });
        ExpectSameOutcome(want, got, c.label);
        EXPECT_EQ(ViewLastULine(), ReferenceLastU) << c.label;
        EXPECT_EQ(ViewLastVLine(), ReferenceLastV) << c.label;

        // The stored drawing, at the case's view and at one too large for
        // the stored values, which faults in the transformation.
        for (const double factor : {1.0, 1e300}) {
            s.Scale(factor);
            const std::vector<IsoSample> before = got.samples;
            auto restore = [&] {
                size_t i = 0;
                for (IsoLineTable* table : {&s.state.ULines, &s.state.VLines})
                    for (IsoLine& line : *table)
                        for (IsoSample& sample : line)
                            sample = before[i++];
            };
            const Outcome storedWant = DrawArmed(s.state, [&] {
                restore();
                ReferenceDrawStored(s.state, c.settings);
            });
            const Outcome storedGot = DrawArmed(s.state, [&] {
                restore();
                ViewDrawStored(s.state, ViewLineColour, c.settings);
            });
            ExpectSameOutcome(storedWant, storedGot, c.label + " stored, view scaled " +
                                                         std::to_string(factor));
        }
    }
};

TEST_F(RedrawBatchTest, EveryExampleDrawsAndStoresAsTheWalkDid)
{
    uitest::SkipToSegment(200);
    const std::vector<SurfaceCase> cases = ExampleCases();
    ASSERT_FALSE(cases.empty());
    for (const SurfaceCase& c : cases)
        ExpectSameAsReference(c);
}

TEST_F(RedrawBatchTest, FaultingSurfacesStopWhereTheWalkStoppedWithItsMessageAndFlag)
{
    const SurfaceCase cases[] = {
        // In a U line, partway: the lines before it complete, no V line.
        {"U line", {"u", "v", "sqrt(4-u*v/6)"}, Grid(0, 6, 0, 6, 61, 9)},
        // In a V line only.
        {"V line", {"u", "v", "ln(6.5-u*(v+1)/6)"}, Grid(0, 6, -1, 6, 50, 7)},
        // At the first sample of the first line.
        {"first sample", {"arcsin(2+u)", "v", "0"}, Grid(0, 1, 0, 1, 10, 3)},
        // X, Y and Z at the same sample: X's message.
        {"x first", {"ln(3-v)", "sqrt(3-v)", "arccos(v-2)"}, Grid(0, 6, 0, 6, 7, 7)},
        // Z's fault before X's division by zero: no flag.
        {"flag after fault", {"1/(v-5)", "v", "sqrt(4-v)"}, Grid(0, 6, 0, 6, 7, 7)},
        // The division just before the fault, and at the faulting sample itself.
        {"flag before fault", {"1/(v-3)", "sqrt(3-v)", "u"}, Grid(0, 6, 0, 6, 7, 7)},
        {"flag at fault", {"1/(v-3)", "ln(3-v)", "u"}, Grid(0, 6, 0, 6, 7, 7)},
        // Divisions by zero that never fault, and remainders by zero.
        {"flag only", {"1/(u-3)", "v%(u-3)", "u/(v-2)"}, Grid(0, 6, 0, 6, 61, 7)},
        // The transformation overflows partway through a line.
        {"transform", {"10^300*u", "v", "1"}, Grid(0, 6, 0, 6, 30, 5), 1e8},
        // An overflow in the evaluation that a float cannot hold either.
        {"huge values", {"10^200*u", "10^(-200)*v", "u*v"}, Grid(-1, 1, -1, 1, 40, 5)},
        // A letter besides u and v is read from the table: the walk throughout.
        {"other letter", {"u+a", "v", "ln(1.5-u)"}, Grid(0, 2, 0, 2, 20, 5)},
    };
    uitest::SkipToSegment(201);
    for (const SurfaceCase& c : cases)
        ExpectSameAsReference(c);
}

TEST_F(RedrawBatchTest, AStopPartWayLeavesWhatTheWalkLeft)
{
    // The densest torus, stopped by a space in the middle of its V lines:
    // the same lines drawn and stored, and the stored drawing of what was
    // completed.
    uitest::SkipToSegment(202);
    for (SurfaceCase c : ExampleCases())
        if (c.label == "torus.fun densest") {
            c.label += " stopped";
            ExpectSameAsReference(c);
            EXPECT_EQ(ViewLastULine(), 99);
            EXPECT_EQ(ViewLastVLine(), 48);
            return;
        }
    FAIL() << "no torus.fun among the examples";
}

TEST_F(RedrawBatchTest, WhatDependsOnTheVaryingLetterAloneIsTheWalksOnEveryLine)
{
    // Computed on the first line of a direction and used again on the
    // others: ln(abs(u-2.5)) faults at u = 2.5, a sample of the V lines and
    // no U line's u; 1/(v-3) divides by zero at a sample of every U line.
    const SurfaceCase cases[] = {
        {"faulting in the V lines only", {"u", "v*ln(abs(u-2.5))", "cos(v)"}, Grid(0, 6, 0, 6, 13, 4)},
        {"dividing on every U line", {"cos(u)*sin(v)", "1/(v-3)", "u+sin(v)"}, Grid(0, 6, 0, 6, 13, 4)},
    };
    uitest::SkipToSegment(203);
    ExpectSameAsReference(cases[0]);
    EXPECT_EQ(ViewLastULine(), 3);
    EXPECT_EQ(ViewLastVLine(), -1);
    ExpectSameAsReference(cases[1]);
}

TEST_F(RedrawBatchTest, LinesEvaluatedOnHelpersDrawAndStoreAsTheWalkDid)
{
    // The densest grid of surfaces whose points cost more than their values'
    // hand-over: functions of both letters at every point, one faulting part
    // way through its lines, and the first stopped by a space in the middle
    // of its V lines.
    const SurfaceCase cases[] = {
        {"functions at every point", {"sin(u*v)", "cos(u*v)", "u*v/36"}, Grid(0, 6, 0, 6, 1000, 100)},
        {"faulting part way", {"u/6", "v/6", "sqrt(30-u*v)/6"}, Grid(0, 6, 0, 6, 1000, 100)},
    };
    uitest::SkipToSegment(204);
    for (const SurfaceCase& c : cases) {
        Surface s(c);
        ASSERT_TRUE(s.Parsed());
        EXPECT_TRUE(HelpersPay(s.state, c.settings)) << c.label;
        ExpectSameAsReference(c);
    }
    EXPECT_EQ(ViewLastULine(), 82);  // u * v passes 30 first on the U line of u = 83 * 6 / 99
    EXPECT_EQ(ViewLastVLine(), -1);
    uitest::SkipToSegment(205);
    SurfaceCase stopped = cases[0];
    stopped.label += " stopped";
    ExpectSameAsReference(stopped);
    EXPECT_EQ(ViewLastULine(), 99);
    EXPECT_EQ(ViewLastVLine(), 48);
}

}  // namespace
