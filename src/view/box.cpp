// The box axes: the edges of the surface's bounding box, with ticks at round
// numbers and their values along one edge of each direction.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/platform.h"
#include "ui/ui.h"
#include "view/view.h"
#include "view/view_internal.h"

namespace {

constexpr int BoxColour = 14;
// Ticks stand out of the box by this share of its largest side.
constexpr double BoxTickShare = 0.03;
// About this many ticks along an edge.
constexpr int BoxTicks = 5;

// 1, 2 or 5 times a power of ten, near span / BoxTicks.
double BoxStep(double span)
{
    const double rough = span / BoxTicks;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double m : {1.0, 2.0, 5.0})
        if (rough <= m * power)
            return m * power;
    return 10.0 * power;
}

void BoxLine(const Vec3& a, const Vec3& b, const Matrix4& M)
{
    Vec3 p = a, q = b;
    MatTransformPoint(p, p, M);
    MatTransformPoint(q, q, M);
    GrMoveTo(p[0], p[1]);
    GrLineTo(q[0], q[1]);
}

}  // namespace

void ViewDrawBox(const SurfaceState& surface, const SamplingSettings& settings)
{
    Vec3 low{}, high{};
    low.fill(std::numeric_limits<double>::infinity());
    high.fill(-std::numeric_limits<double>::infinity());
    for (const std::span<const IsoSample> line : ViewStoredLines(surface, settings))
        for (const IsoSample& s : line) {
            const Vec3 p{s.x, s.y, s.z};
            for (std::size_t k = 0; k < 3; ++k) {
                low[k] = std::min(low[k], p[k]);
                high[k] = std::max(high[k], p[k]);
            }
        }
    if (!(low[0] <= high[0] && low[1] <= high[1] && low[2] <= high[2]))
        return;
    const Matrix4& M = surface.ViewMat;
    GrSetColor(BoxColour);
    ViewSetSolidLine(1);
    // The twelve edges: from each corner with a low coordinate to the corner
    // with that coordinate high.
    for (int corner = 0; corner < 8; ++corner)
        for (std::size_t k = 0; k < 3; ++k) {
            if ((corner >> k) & 1)
                continue;
            Vec3 a{}, b{};
            for (std::size_t m = 0; m < 3; ++m)
                a[m] = ((corner >> m) & 1) != 0 ? high[m] : low[m];
            b = a;
            b[k] = high[k];
            BoxLine(a, b, M);
        }
    const double largest = std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]});
    const double tick = BoxTickShare * largest;
    // x along the low y, low z edge, y along the high x, low z edge and z
    // along the low x, low y edge; each tick points out of the box.
    struct BoxEdge {
        std::size_t along;
        Vec3 at;
        Vec3 out;
    };
    const std::array<BoxEdge, 3> edges{{
        {0, {0.0, low[1], low[2]}, {0.0, -tick, 0.0}},
        {1, {high[0], 0.0, low[2]}, {tick, 0.0, 0.0}},
        {2, {low[0], low[1], 0.0}, {-tick, 0.0, 0.0}},
    }};
    TextSettings noted{};
    gettextsettings(noted);
    settextjustify(CentreText, CentreText);
    for (const BoxEdge& edge : edges) {
        const std::size_t k = edge.along;
        const double span = high[k] - low[k];
        if (!(span > 0.0) || !std::isfinite(span))
            continue;
        const double step = BoxStep(span);
        for (double value = std::ceil(low[k] / step) * step; value <= high[k] + step * 1e-9; value += step) {
            Vec3 a = edge.at;
            a[k] = value;
            Vec3 b = a, label = a;
            for (std::size_t m = 0; m < 3; ++m) {
                b[m] += edge.out[m];
                label[m] += 2.5 * edge.out[m];
            }
            BoxLine(a, b, M);
            MatTransformPoint(label, label, M);
            char text[32];
            // A value that is a rounding step away from zero is written 0.
            std::snprintf(text, sizeof text, "%g", std::fabs(value) < step * 1e-9 ? 0.0 : value);
            GrTextAt(text, label[0], label[1]);
        }
    }
    settextjustify(noted.horizontal, noted.vertical);
}
