// The parts of the picture that need no evaluation: the coordinate axes, the
// captions, and the wire frame drawn again from the stored samples.
#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/platform.h"
#include "ui/ui.h"
#include "view/view.h"
#include "view/view_internal.h"

namespace {

constexpr int AxisColour = 14;
constexpr int AxisThickness = 3;

// The captions stand at the upper left of the view window, Z highest.
constexpr double CaptionX = -0.95;
constexpr double CaptionY = 0.7;
constexpr double CaptionStep = 0.1;

// Draws one stored iso-line through the matrix. The points are transformed as a
// batch; from one whose transformation faults on, one by one, so that the
// fault is raised at the same point and with the same message as a
// point-by-point walk raises it.
void ViewDrawStoredLine(std::span<const IsoSample> line, const Matrix4& viewMat, ViewLineBuffers& buffers)
{
    const int samples = static_cast<int>(line.size());
    if (samples < 1)
        return;
    buffers.Size(samples);
    const int good = MatTransformSamples(viewMat, line.data(), samples, buffers.screenX.data(),
                                         buffers.screenY.data());
    ViewDrawTransformed(buffers, good);
    for (int i = good; i < samples; ++i) {
        Vec3 p{line[i].x, line[i].y, line[i].z};
        MatTransformPoint(p, p, viewMat);
        if (i == 0)
            GrMoveTo(p[0], p[1]);
        else
            GrLineTo(p[0], p[1]);
    }
}

}  // namespace

void ViewLineBuffers::Size(int count)
{
    const auto size = static_cast<std::size_t>(count > 0 ? count : 0);
    for (std::vector<double>* buffer : {&screenX, &screenY})
        if (buffer->size() < size)
            buffer->resize(size);
}

void ViewDrawTransformed(const ViewLineBuffers& buffers, int count)
{
    if (count < 1)
        return;
    GrMoveTo(buffers.screenX[0], buffers.screenY[0]);
    GrPolyLine(buffers.screenX.data() + 1, buffers.screenY.data() + 1, count - 1);
}

void ViewSetSolidLine(int thickness)
{
    setlinestyle(SolidLine, 0, thickness);
}

void ViewDrawCaptions(const ExprTexts& texts)
{
    // The captions belong at x = -0.95 on the screen, just inside the left
    // frame. The view window's stretch (1.2 on EGA and VGA) would put them
    // left of the screen's edge and clip their beginnings, so it is undone
    // here for their starting point.
    const double stretch = GrGetState().stretch;
    const double x = stretch > 0.0 ? CaptionX / stretch : CaptionX;
    for (int k = 0; k < 3; ++k) {
        // "X(u, v) = " and a text of at most 1023 characters.
        std::array<char, 16 + sizeof(ExprText)> caption{};
        std::snprintf(caption.data(), caption.size(), "%c(u, v) = %s", 'X' + k, texts[k].data());
        GrTextAt(caption.data(), x, CaptionY + CaptionStep * k);
    }
}

void ViewDrawAxes(const Matrix4& viewMat)
{
    GrSetColor(AxisColour);
    ViewSetSolidLine(AxisThickness);
    Vec3 origin{0.0, 0.0, 0.0};
    MatTransformPoint(origin, origin, viewMat);
    GrMoveTo(origin[0], origin[1]);

    constexpr std::array<Vec3, 3> units{{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}};
    constexpr std::array<const char*, 3> letters{"X", "Y", "Z"};
    for (int k = 0; k < 3; ++k) {
        Vec3 end = units[k];
        MatTransformPoint(end, end, viewMat);
        GrLineTo(end[0], end[1]);
        GrTextAt(letters[k], end[0], end[1]);
        if (k < 2)
            GrMoveTo(origin[0], origin[1]);
    }
    // The thickness stays 3; whatever draws next sets its own.
}

void ViewDrawStored(const SurfaceState& surface, int colour, const SamplingSettings& settings)
{
    GrSetColor(colour);
    ViewSetSolidLine(1);
    ViewLineBuffers buffers;
    for (const std::span<const IsoSample> line : ViewStoredLines(surface, settings)) {
        ViewCheckAbort();
        ViewDrawStoredLine(line, surface.ViewMat, buffers);
    }
    ViewDrawCaptions(surface.Texts);
}

std::vector<std::span<const IsoSample>> ViewStoredLines(const SurfaceState& surface,
                                                        const SamplingSettings& settings)
{
    // Only the complete lines of the latest sampling count; the counts of
    // the table bound them as well, in case the table has shrunk since.
    const int lines = std::min<int>(settings.NumOfIsoLines, IsoLineTableSize);
    const int lastU = std::min<int>(ViewLastULine(), lines - 1);
    const int lastV = std::min<int>(ViewLastVLine(), lines - 1);
    std::vector<std::span<const IsoSample>> stored;
    const auto add = [&](const IsoLine& line) {
        const int samples = std::min<int>(settings.NumOfSamples, static_cast<int>(line.size()));
        stored.emplace_back(line.data(), static_cast<std::size_t>(std::max(samples, 0)));
    };
    for (int q = 0; q <= lastU; ++q)
        add(surface.ULines[static_cast<std::size_t>(q)]);
    for (int q = 0; q <= lastV; ++q)
        add(surface.VLines[static_cast<std::size_t>(q)]);
    return stored;
}

void ViewDrawOverlay(const SurfaceState& surface, bool axes)
{
    GrClearViewWindow();
    if (axes)
        ViewDrawAxes(surface.ViewMat);
    GrSetColor(ViewLineColour);
    ViewDrawCaptions(surface.Texts);
}
