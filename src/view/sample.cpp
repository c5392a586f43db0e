// Redraw: the sampling of the surface on its u/v grid, the storing of the
// samples in the iso-line buffers and the drawing of them as a wire frame.
// Also the user's stop between two iso-lines.
#include <cfloat>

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
    if (Mouse != 0 && MouseQueryEvent()) {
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

    Vec3 p{};

    // Lines of constant u, v running along each. The parameters advance by
    // adding the step, not as multiples of it: a surface must sample at the
    // same values it always has, down to whether 1/u meets u = 0 exactly.
    double u = uMin;
    double du = (uMax - uMin) / (numOfIsoLines - 1);
    for (int q = 0; q < numOfIsoLines; ++q) {
        ViewCheckAbort();
        double v = vMin;
        const double dv = (vMax - vMin) / (numOfSamples - 1);
        ExprSetParam(u, ExprParamU);
        ExprSetParam(v, ExprParamV);
        IsoLine& line = uLines[q];
        ViewEvalSample(trees, line[0], p);
        MatTransformPoint(p, p, viewMat);
        GrMoveTo(p[0], p[1]);
        for (int i = 1; i < numOfSamples; ++i) {
            v = v + dv;
            ExprSetParam(v, ExprParamV);
            ViewEvalSample(trees, line[i], p);
            MatTransformPoint(p, p, viewMat);
            GrLineTo(p[0], p[1]);
        }
        u = u + du;
        LastULine = static_cast<int16_t>(q);
    }

    // Lines of constant v, u running along each.
    double v = vMin;
    double dv = (vMax - vMin) / (numOfIsoLines - 1);
    for (int q = 0; q < numOfIsoLines; ++q) {
        ViewCheckAbort();
        u = uMin;
        du = (uMax - uMin) / (numOfSamples - 1);
        ExprSetParam(u, ExprParamU);
        ExprSetParam(v, ExprParamV);
        IsoLine& line = vLines[q];
        ViewEvalSample(trees, line[0], p);
        MatTransformPoint(p, p, viewMat);
        GrMoveTo(p[0], p[1]);
        for (int i = 1; i < numOfSamples; ++i) {
            u = u + du;
            ExprSetParam(u, ExprParamU);
            ViewEvalSample(trees, line[i], p);
            MatTransformPoint(p, p, viewMat);
            GrLineTo(p[0], p[1]);
        }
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
