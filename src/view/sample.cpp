// Redraw: the sampling of the surface on its u/v grid, the storing of the
// samples in the iso-line buffers and the drawing of them as a wire frame.
// Also the user's stop between two iso-lines.
#include <algorithm>
#include <array>
#include <cfloat>
#include <optional>
#include <vector>

#include "config/config.h"
#include "platform/platform.h"
#include "ui/ui.h"
#include "view/view.h"
#include "view/view_internal.h"

namespace {

// The last complete U and V iso-line of the latest sampling (-1: none).
// Only ViewSampleAndDraw changes them; lines above them may hold partial or
// old samples and are never drawn from the buffers.
int16_t LastULine = -1;
int16_t LastVLine = -1;

constexpr int SpaceBar = ' ';

// A sample is kept as a 32-bit float. A value beyond the float range would
// make the conversion undefined; it is kept as the largest float instead,
// which still draws far off the screen the way the value itself would.
// (NaN stays NaN: both comparisons are false for it.)
float ViewToFloat(double value)
{
    const double below = value > FLT_MAX ? FLT_MAX : value;
    return static_cast<float>(below < -FLT_MAX ? -FLT_MAX : below);
}

// Evaluates X, Y and Z at the parameters already set, stores them as the
// sample and leaves the (untransformed) point in p.
void ViewEvalSample(const ExprTrees& trees, IsoSample& sample, Vec3& p)
{
    p[0] = ExprEval(trees[0]);
    sample.x = ViewToFloat(p[0]);
    p[1] = ExprEval(trees[1]);
    sample.y = ViewToFloat(p[1]);
    p[2] = ExprEval(trees[2]);
    sample.z = ViewToFloat(p[2]);
}

// The letters whose values the sampling sets; the program that samples a
// line reads every other letter as 0, so trees with one are walked instead.
bool ViewUsesOnlyUAndV(const ExprTrees& trees)
{
    for (const ExprTree* tree : trees)
        for (int letter = 0; letter < 26; ++letter)
            if (letter != ExprParamU && letter != ExprParamV && ExprHasParam(tree, letter) != 0)
                return false;
    return true;
}

// The values a parameter takes along a line: from start, advanced by adding
// the step, not as multiples of it: a product misses the sums in the last bit,
// and that bit decides, for one, whether 1/u meets u = 0 exactly.
std::vector<double> ViewLineValues(double start, double step, int count)
{
    std::vector<double> values(static_cast<std::size_t>(count));
    double value = start;
    for (double& entry : values) {
        entry = value;
        value = value + step;
    }
    return values;
}

// Samples and draws the iso-lines: each line is evaluated by the compiled
// program (ahead, on other cores, where they pay) and transformed as a
// batch, then stored and drawn as one polyline. The samples before the first
// that faults (in evaluation or transformation) come from the batch; that
// sample and any after it are walked one by one, as the plain walk does, which
// raises the fault with its message and leaves the same part of the line
// drawn and stored. Without a program every sample is walked so.
class ViewLineSampler {
public:
    ViewLineSampler(const ExprTrees& trees, const Matrix4& viewMat, std::vector<ExprLineJob> jobs)
        : trees_(trees), viewMat_(viewMat), jobs_(std::move(jobs))
    {
        std::size_t longest = 0;
        for (const ExprLineJob& job : jobs_)
            longest = std::max(longest, job.Along.size());
        buffers_.Size(static_cast<int>(longest));
        const std::array<const ExprTree*, 3> xyz{trees[0], trees[1], trees[2]};
        compiled_ = ViewUsesOnlyUAndV(trees) && program_.Compile(xyz);
        if (compiled_ && ExprHelpersPay(program_, jobs_))
            ahead_.emplace(program_, jobs_);
    }

    // Samples line as job number index says.
    void Sample(IsoLine& line, int index)
    {
        const ExprLineJob& job = jobs_[static_cast<std::size_t>(index)];
        const std::span<const double> along = job.Along;
        const int count = static_cast<int>(along.size());
        ExprSetParam(job.Fixed, job.FixedLetter);
        ExprSetParam(along[0], job.AlongLetter);
        int first = 0;
        if (ahead_) {
            const ExprEvaluatedLine& evaluated = ahead_->Line(index);
            const std::vector<std::vector<double>>& values = evaluated.Values;
            first = SampleBatch(line, job, evaluated.Result,
                                ViewLinePoints{values[0].data(), values[1].data(), values[2].data()});
        } else if (compiled_) {
            ExprParams params{};
            params[static_cast<std::size_t>(job.FixedLetter)] = job.Fixed;
            const ExprLineResult result = program_.EvalLine(params, job.AlongLetter, along);
            first = SampleBatch(line, job, result,
                                ViewLinePoints{program_.Values(0).data(), program_.Values(1).data(),
                                               program_.Values(2).data()});
        }
        Vec3 p{};
        for (int i = first; i < count; ++i) {
            if (i > 0)
                ExprSetParam(along[static_cast<std::size_t>(i)], job.AlongLetter);
            ViewEvalSample(trees_, line[i], p);
            MatTransformPoint(p, p, viewMat_);
            if (i == 0)
                GrMoveTo(p[0], p[1]);
            else
                GrLineTo(p[0], p[1]);
        }
    }

private:
    // The batch part of a line, evaluated with the result and the values of
    // X, Y and Z up to its FaultAt; the number of samples it stored and drew.
    int SampleBatch(IsoLine& line, const ExprLineJob& job, const ExprLineResult& result, const ViewLinePoints& xyz)
    {
        const int good = MatTransformPoints(viewMat_, xyz, result.FaultAt, buffers_.screenX.data(),
                                            buffers_.screenY.data());
        for (int i = 0; i < good; ++i)
            line[i] = IsoSample{ViewToFloat(xyz.x[i]), ViewToFloat(xyz.y[i]), ViewToFloat(xyz.z[i])};
        const std::span<const double> along = job.Along;
        if (result.DivByZeroAt < good) {
            // The walk at the first sample that divides by zero raises the flag.
            ExprSetParam(along[static_cast<std::size_t>(result.DivByZeroAt)], job.AlongLetter);
            for (const ExprTree* tree : trees_)
                ExprEval(tree);
        }
        ViewDrawTransformed(buffers_, good);
        // The table as the walk leaves it after the last sample it took.
        if (good > 0)
            ExprSetParam(along[static_cast<std::size_t>(good - 1)], job.AlongLetter);
        return good;
    }

    const ExprTrees& trees_;
    const Matrix4& viewMat_;
    const std::vector<ExprLineJob> jobs_;  // the U lines, then the V lines
    ExprProgram program_;                  // the trees compiled, when compiled_
    bool compiled_ = false;                // false: the trees are walked
    std::optional<ExprLinesAhead> ahead_;  // the lines evaluated on helpers, where they pay
    ViewLineBuffers buffers_;
};

}  // namespace

int16_t ViewLastULine()
{
    return LastULine;
}

int16_t ViewLastVLine()
{
    return LastVLine;
}

void ViewCheckAbort()
{
    if (ConKeyWaiting()) {
        const int key = ConReadKey();
        // An extended key is read whole: a scan code left behind would be
        // taken as a letter by the menu that follows the drawing.
        if (key == 0)
            ConReadKey();
        else if (key == SpaceBar)
            throw MainJumpPoint{};
    }
    if (MouseInUse() && ViewDragInProgress()) {
        // The drag takes its own movements after the picture; only the
        // right button stops it.
        if (MouseRightPressWaiting())
            throw MainJumpPoint{};
    } else if (MouseInUse() && MouseQueryEvent()) {
        int x = 0, y = 0, buttons = 0;
        MouseGetEvent(x, y, buttons);
        if ((buttons & MouseRight) != 0)
            throw MainJumpPoint{};
    }
}

void ViewSampleAndDraw(SurfaceState& surface, int colour, const SamplingSettings& settings)
{
    const ExprTrees& trees = surface.Trees;
    const Matrix4& viewMat = surface.ViewMat;
    IsoLineTable& uLines = surface.ULines;
    IsoLineTable& vLines = surface.VLines;
    const int numOfSamples = settings.NumOfSamples;
    const int numOfIsoLines = settings.NumOfIsoLines;
    const double uMin = settings.UMin, uMax = settings.UMax;
    const double vMin = settings.VMin, vMax = settings.VMax;

    GrSetColor(colour);
    ViewSetSolidLine(1);
    ExprEvalError();
    LastULine = -1;
    LastVLine = -1;

    // The counts are kept in range by every setter; a table that is not
    // sized for them (a failed re-allocation) is not sampled at all.
    if (trees[0] == nullptr || trees[1] == nullptr || trees[2] == nullptr)
        return;
    if (numOfSamples < 2 || numOfIsoLines < 2 || numOfIsoLines > IsoLineTableSize)
        return;
    for (int q = 0; q < numOfIsoLines; ++q)
        if (uLines[q].size() < static_cast<std::size_t>(numOfSamples) ||
            vLines[q].size() < static_cast<std::size_t>(numOfSamples))
            return;

    // Lines of constant u, v running along each; then lines of constant v.
    const std::vector<double> alongV =
        ViewLineValues(vMin, (vMax - vMin) / (numOfSamples - 1), numOfSamples);
    const std::vector<double> alongU =
        ViewLineValues(uMin, (uMax - uMin) / (numOfSamples - 1), numOfSamples);
    const std::vector<double> us =
        ViewLineValues(uMin, (uMax - uMin) / (numOfIsoLines - 1), numOfIsoLines);
    const std::vector<double> vs =
        ViewLineValues(vMin, (vMax - vMin) / (numOfIsoLines - 1), numOfIsoLines);
    std::vector<ExprLineJob> jobs;
    for (const double u : us)
        jobs.push_back(ExprLineJob{ExprParamU, u, ExprParamV, alongV});
    for (const double v : vs)
        jobs.push_back(ExprLineJob{ExprParamV, v, ExprParamU, alongU});
    ViewLineSampler sampler(trees, viewMat, std::move(jobs));

    for (int q = 0; q < numOfIsoLines; ++q) {
        ViewCheckAbort();
        sampler.Sample(uLines[q], q);
        LastULine = static_cast<int16_t>(q);
    }
    for (int q = 0; q < numOfIsoLines; ++q) {
        ViewCheckAbort();
        sampler.Sample(vLines[q], numOfIsoLines + q);
        LastVLine = static_cast<int16_t>(q);
    }

    ViewDrawCaptions(surface.Texts);
}

void ViewReportMathError()
{
    GrSetMenuViewport();
    MainReportMathError();
}

bool ViewDrawPicture(SurfaceState& surface, const SamplingSettings& settings)
{
    GrClearViewWindow();
    // This is the innermost armed point while the surface is sampled: a
    // fault or the user's stop ends the sampling here, and the picture stays
    // as far as it was drawn. The axes are drawn inside it too: a matrix too
    // large for them would otherwise unwind to the main loop, which runs the
    // same choice again, faults again, and never lets the user out.
    try {
        ViewDrawAxes(surface.ViewMat);
        ViewSampleAndDraw(surface, ViewLineColour, settings);
    } catch (const MainJumpPoint&) {
        return false;
    }
    return true;
}

void ViewRedraw(SurfaceState& surface, const SamplingSettings& settings)
{
    const ViewportSettings saved = GrNoteViewport();
    ViewDrawPicture(surface, settings);
    ViewReportMathError();
    GrRestoreViewport(saved);
    ViewShowBeside(surface, settings, true);
}

namespace {

ViewShownHook shownHook = nullptr;

}  // namespace

void ViewSetShownHook(ViewShownHook hook)
{
    shownHook = hook;
}

void ViewShowBeside(const SurfaceState& surface, const SamplingSettings& settings, bool sampled)
{
    if (shownHook != nullptr)
        shownHook(surface, settings, sampled);
}
