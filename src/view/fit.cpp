// Fit to view: the matrix scaled and moved so that the surface's extent on
// the screen fills the view window.
#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/ui.h"
#include "view/view.h"
#include "view/view_internal.h"

namespace {

struct ViewExtent {
    double xMin = std::numeric_limits<double>::infinity();
    double xMax = -std::numeric_limits<double>::infinity();
    double yMin = std::numeric_limits<double>::infinity();
    double yMax = -std::numeric_limits<double>::infinity();
    bool Empty() const { return !(xMin <= xMax && yMin <= yMax); }
};

// The extent of the stored points through the matrix; points whose
// transformation is not finite are left out.
ViewExtent ViewStoredExtent(const SurfaceState& surface, const SamplingSettings& settings)
{
    ViewExtent extent;
    ViewLineBuffers buffers;
    for (const std::span<const IsoSample> line : ViewStoredLines(surface, settings)) {
        const int count = static_cast<int>(line.size());
        buffers.Size(count);
        int start = 0;
        while (start < count) {
            // A point that does not transform is skipped, and the rest of the
            // line goes on after it.
            const int good = start + MatTransformSamples(surface.ViewMat, line.data() + start, count - start,
                                                         buffers.screenX.data() + start,
                                                         buffers.screenY.data() + start);
            for (int i = start; i < good; ++i) {
                extent.xMin = std::min(extent.xMin, buffers.screenX[static_cast<std::size_t>(i)]);
                extent.xMax = std::max(extent.xMax, buffers.screenX[static_cast<std::size_t>(i)]);
                extent.yMin = std::min(extent.yMin, buffers.screenY[static_cast<std::size_t>(i)]);
                extent.yMax = std::max(extent.yMax, buffers.screenY[static_cast<std::size_t>(i)]);
            }
            start = good + 1;
        }
    }
    return extent;
}

bool ViewFiniteMatrix(const Matrix4& M)
{
    for (const auto& row : M.m)
        for (const double value : row)
            if (!std::isfinite(value))
                return false;
    return true;
}

}  // namespace

bool ViewFitToWindow(SurfaceState& surface, const SamplingSettings& settings)
{
    const ViewExtent extent = ViewStoredExtent(surface, settings);
    if (extent.Empty())
        return false;
    const WindowRect area = GrViewDrawingArea();
    const double width = extent.xMax - extent.xMin;
    const double height = extent.yMax - extent.yMin;
    // The larger side decides; a surface seen edge-on (no extent at all on
    // one side) is fitted by the other, and a single point is only centred.
    double scale = std::numeric_limits<double>::infinity();
    if (width > 0.0)
        scale = (area.xMax - area.xMin) / width;
    if (height > 0.0)
        scale = std::min(scale, (area.yMax - area.yMin) / height);
    if (!std::isfinite(scale))
        scale = 1.0;
    // Scaled about the extent's centre, which then moves to the window's.
    const double centreX = extent.xMin / 2 + extent.xMax / 2;
    const double centreY = extent.yMin / 2 + extent.yMax / 2;
    if (!std::isfinite(centreX) || !std::isfinite(centreY))
        return false;
    // A translation by the centre multiplies w, as the point's own does, so
    // it moves the point after the divide by exactly the centre.
    Matrix4 step, fitted;
    MatTranslate(-centreX, -centreY, 0.0, step);
    try {
        MatMultiply(fitted, surface.ViewMat, step);
        MatScale(scale, scale, scale, step);
        MatMultiply(fitted, fitted, step);
        MatTranslate((area.xMin + area.xMax) / 2, (area.yMin + area.yMax) / 2, 0.0, step);
        MatMultiply(fitted, fitted, step);
    } catch (const MainJumpPoint&) {
        FpeTakeMessage();
        return false;
    }
    if (!ViewFiniteMatrix(fitted))
        return false;
    surface.ViewMat = fitted;
    return true;
}
