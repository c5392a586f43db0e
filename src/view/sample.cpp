// Redraw: the sampling of the surface on its u/v grid, the storing of the
// samples in the iso-line buffers and the drawing of them as a wire frame.
// Also the user's stop between two iso-lines.
#include <array>
#include <cfloat>
#include <span>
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
float ViewToFloat(double value)
{
    if (value > FLT_MAX)
        return FLT_MAX;
    if (value < -FLT_MAX)
        return -FLT_MAX;
    return static_cast<float>(value);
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

// Samples and draws the iso-lines: each line is evaluated by the compiled
// program and transformed as a batch, then stored and drawn as one polyline.
// The samples before the first that faults (in evaluation or transformation)
// come from the batch; that sample and any after it are walked one by one as
// they always were, which raises the fault with its message and leaves the
// same part of the line drawn and stored. Without a program every sample is
// walked so.
class ViewLineSampler {
public:
    ViewLineSampler(const ExprTrees& trees, const Matrix4& viewMat, int numOfSamples)
        : trees_(trees), viewMat_(viewMat)
    {
        along_.resize(static_cast<std::size_t>(numOfSamples));
        buffers_.Size(numOfSamples);
        const std::array<const ExprTree*, 3> xyz{trees[0], trees[1], trees[2]};
        compiled_ = ViewUsesOnlyUAndV(trees) && program_.Compile(xyz);
    }

    // The line where fixedLetter is fixed and alongLetter runs from start,
    // advanced by adding step, over the line's samples.
    void Sample(IsoLine& line, int fixedLetter, double fixed, int alongLetter, double start,
                double step)
    {
        const int count = static_cast<int>(along_.size());
        double value = start;
        for (double& entry : along_) {
            entry = value;
            value = value + step;
        }
        ExprSetParam(fixed, fixedLetter);
        ExprSetParam(start, alongLetter);
        int first = 0;
        if (compiled_)
            first = SampleBatch(line, fixedLetter, fixed, alongLetter);
        Vec3 p{};
        for (int i = first; i < count; ++i) {
            if (i > 0)
                ExprSetParam(along_[i], alongLetter);
            ViewEvalSample(trees_, line[i], p);
            MatTransformPoint(p, p, viewMat_);
            if (i == 0)
                GrMoveTo(p[0], p[1]);
            else
                GrLineTo(p[0], p[1]);
        }
    }

private:
    // The batch part of a line; the number of samples it stored and drew.
    int SampleBatch(IsoLine& line, int fixedLetter, double fixed, int alongLetter)
    {
        ExprParams params{};
        params[static_cast<std::size_t>(fixedLetter)] = fixed;
        const ExprLineResult result = program_.EvalLine(params, alongLetter, along_);
        const std::span<const double> x = program_.Values(0);
        const std::span<const double> y = program_.Values(1);
        const std::span<const double> z = program_.Values(2);
        const int good = MatTransformPoints(viewMat_, ViewLinePoints{x.data(), y.data(), z.data()},
                                            result.FaultAt, buffers_.screenX.data(),
                                            buffers_.screenY.data());
        for (int i = 0; i < good; ++i)
            line[i] = IsoSample{ViewToFloat(x[i]), ViewToFloat(y[i]), ViewToFloat(z[i])};
        if (result.DivByZeroAt < good) {
            // The walk at the first sample that divides by zero raises the flag.
            ExprSetParam(along_[result.DivByZeroAt], alongLetter);
            for (const ExprTree* tree : trees_)
                ExprEval(tree);
        }
        ViewDrawTransformed(buffers_, good);
        // The table as the walk leaves it after the last sample it took.
        if (good > 0)
            ExprSetParam(along_[good - 1], alongLetter);
        return good;
    }

    const ExprTrees& trees_;
    const Matrix4& viewMat_;
    ExprProgram program_;
    bool compiled_ = false;
    std::vector<double> along_;  // the varying letter's values along the line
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
    if (Mouse != 0 && ViewDragInProgress()) {
        // The drag takes its own movements after the picture; only the
        // right button stops it.
        if (MouseRightPressWaiting())
            throw MainJumpPoint{};
    } else if (Mouse != 0 && MouseQueryEvent()) {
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

    ViewLineSampler sampler(trees, viewMat, numOfSamples);

    // Lines of constant u, v running along each. The parameters advance by
    // adding the step, not as multiples of it: a surface must sample at the
    // same values it always has, down to whether 1/u meets u = 0 exactly.
    double u = uMin;
    const double du = (uMax - uMin) / (numOfIsoLines - 1);
    for (int q = 0; q < numOfIsoLines; ++q) {
        ViewCheckAbort();
        sampler.Sample(uLines[q], ExprParamU, u, ExprParamV, vMin,
                       (vMax - vMin) / (numOfSamples - 1));
        u = u + du;
        LastULine = static_cast<int16_t>(q);
    }

    // Lines of constant v, u running along each.
    double v = vMin;
    const double dv = (vMax - vMin) / (numOfIsoLines - 1);
    for (int q = 0; q < numOfIsoLines; ++q) {
        ViewCheckAbort();
        sampler.Sample(vLines[q], ExprParamV, v, ExprParamU, uMin,
                       (uMax - uMin) / (numOfSamples - 1));
        v = v + dv;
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
}
