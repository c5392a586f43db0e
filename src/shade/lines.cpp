// What goes over the surface: the iso-lines where the depth buffer shows
// them, and the axes and captions of the adapter's screen.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "shade/shade.h"

namespace {

// A line point counts as on the surface when it is no farther behind it
// than this share of the surface's depth, plus twice the surface's change
// of depth per pixel there (the line is placed to within a pixel, and the
// triangles cut the surface's curves short by a little).
constexpr float ShadeLineDepthShare = 0.004f;
constexpr float ShadeLineSlopes = 2.0f;

bool ShadeShowsLine(const ShadePicture& picture, int x, int y, double depth)
{
    if (x < 0 || y < 0 || x >= picture.width || y >= picture.height)
        return false;
    const std::size_t p = static_cast<std::size_t>(y) * picture.width + x;
    const double allowance = ShadeLineDepthShare * picture.depthSpan + ShadeLineSlopes * picture.slope[p];
    return depth <= picture.depth[p] + allowance;
}

// One segment walked a pixel at a time along its longer axis.
void ShadeDrawSegment(const ShadeProjected& a, const ShadeProjected& b, const ShadeRgba& colour, ShadePicture& picture)
{
    const double dx = b.px - a.px, dy = b.py - a.py;
    const double longer = std::max(std::fabs(dx), std::fabs(dy));
    // A segment far off the picture is not walked point by point.
    const double w = picture.width, h = picture.height;
    if ((a.px < 0 && b.px < 0) || (a.py < 0 && b.py < 0) || (a.px >= w && b.px >= w) || (a.py >= h && b.py >= h) ||
        !(longer < 4.0 * (w + h)))
        return;
    const int steps = std::max(1, static_cast<int>(std::ceil(longer)));
    for (int s = 0; s <= steps; ++s) {
        const double f = static_cast<double>(s) / steps;
        const int x = static_cast<int>(std::floor(a.px + f * dx));
        const int y = static_cast<int>(std::floor(a.py + f * dy));
        if (ShadeShowsLine(picture, x, y, a.depth + f * (b.depth - a.depth)))
            picture.At(x, y) = colour;
    }
}

}  // namespace

void ShadeDrawLines(std::span<const std::span<const IsoSample>> lines, const ShadeFrame& frame, const ShadeLook& look,
                    ShadePicture& picture)
{
    for (const std::span<const IsoSample> line : lines) {
        ShadeProjected previous{0.0, 0.0, 0.0, false};
        for (const IsoSample& sample : line) {
            const ShadeProjected point = ShadeProject(frame, sample.x, sample.y, sample.z);
            if (point.good && previous.good)
                ShadeDrawSegment(previous, point, look.lineColour, picture);
            previous = point;
        }
    }
}

void ShadeOverlay(const uint8_t* page, int pageWidth, int k, int windowLeft, int windowTop,
                  std::span<const ShadeRgba> palette, const ShadeFrame& frame, ShadePicture& picture)
{
    const int windowWide = frame.windowWidth * k, windowHigh = frame.windowHeight * k;
    if (windowWide <= 0 || windowHigh <= 0)
        return;
    // The page's pixel under the centre of the picture's pixel: its column
    // for each of the picture's, made once. They never go down from left to
    // right, so the picture's columns over page column c are those from
    // first[c] to first[c + 1].
    std::vector<int> columns(static_cast<std::size_t>(std::max(picture.width, 0)));
    for (int x = 0; x < picture.width; ++x)
        columns[static_cast<std::size_t>(x)] = static_cast<int>(std::floor((x + 0.5 - frame.left) / frame.scaleX * k));
    std::vector<int> first(static_cast<std::size_t>(windowWide) + 1);
    for (int c = 0, x = 0; c <= windowWide; ++c) {
        while (x < picture.width && columns[static_cast<std::size_t>(x)] < c)
            ++x;
        first[static_cast<std::size_t>(c)] = x;
    }
    // The view window of the page is mostly background: its columns are
    // looked at eight at a time, and only where one is not background are
    // the picture's pixels over them.
    constexpr int Run = 8;
    for (int y = 0; y < picture.height; ++y) {
        const int py = static_cast<int>(std::floor((y + 0.5 - frame.top) / frame.scaleY * k));
        if (py < 0 || py >= windowHigh)
            continue;
        const uint8_t* row = page + static_cast<std::size_t>(windowTop + py) * pageWidth + windowLeft;
        for (int c = 0; c < windowWide; c += Run) {
            const int end = std::min(c + Run, windowWide);
            uint64_t run = 0;
            if (end - c == Run)
                std::memcpy(&run, row + c, Run);
            else
                for (int i = c; i < end; ++i)
                    run |= row[i];
            if (run == 0)
                continue;
            for (int x = first[static_cast<std::size_t>(c)]; x < first[static_cast<std::size_t>(end)]; ++x) {
                const uint8_t index = row[columns[static_cast<std::size_t>(x)]];
                if (index != 0 && index < palette.size())
                    picture.At(x, y) = palette[index];
            }
        }
    }
}
