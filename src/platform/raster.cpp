// Lines on a page of colour indices: the walk every line of the graphics
// library takes, at the adapter's resolution and at K times it, and the
// quick walks of a thin solid line and polyline, which set the same pixels.
#include <algorithm>
#include <cstdlib>

#include "platform/platform_internal.h"

namespace platform {
namespace {

// A line split into its major axis (the longer span, x on a tie) and the
// other one, with the steps of the first clipped walk.
struct LineWalk {
    bool xMajor;
    long long major1, minor1;
    long long majorSpan, minorSpan;
    int majorDir, minorDir;
    long long first, last;   // steps whose major coordinate lies inside the clip
};

LineWalk StartWalk(const ClipRect& clip, long long x1, long long y1, long long x2, long long y2)
{
    LineWalk w{};
    w.xMajor = std::llabs(x2 - x1) >= std::llabs(y2 - y1);
    w.major1 = w.xMajor ? x1 : y1;
    const long long major2 = w.xMajor ? x2 : y2;
    w.minor1 = w.xMajor ? y1 : x1;
    const long long minor2 = w.xMajor ? y2 : x2;
    w.majorSpan = std::llabs(major2 - w.major1);
    w.minorSpan = std::llabs(minor2 - w.minor1);
    w.majorDir = major2 >= w.major1 ? 1 : -1;
    w.minorDir = minor2 >= w.minor1 ? 1 : -1;
    const long long low = w.xMajor ? clip.left : clip.top;
    const long long high = w.xMajor ? clip.right : clip.bottom;
    w.first = std::max(w.majorDir > 0 ? low - w.major1 : w.major1 - high, 0LL);
    w.last = std::min(w.majorDir > 0 ? high - w.major1 : w.major1 - low, w.majorSpan);
    return w;
}

bool Inside(const ClipRect& clip, long long x, long long y)
{
    return x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom;
}

// A thin solid line whose ends are both inside the clip: every step is, so
// the walk starts at the first end (offset 0, remainder M of the divisor 2M)
// and sets each pixel without a test. One pixel when the ends meet.
void WalkInside(const RasterTarget& target, long long x1, long long y1, long long x2, long long y2)
{
    const long long width = target.width;
    const long long dx = x2 - x1;
    const long long dy = y2 - y1;
    const long long xStep = dx >= 0 ? 1 : -1;
    const long long yStep = dy >= 0 ? width : -width;
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const long long majorSpan = xMajor ? std::llabs(dx) : std::llabs(dy);
    const long long minorSpan = xMajor ? std::llabs(dy) : std::llabs(dx);
    const long long majorStep = xMajor ? xStep : yStep;
    const long long minorStep = xMajor ? yStep : xStep;
    const long long divisor = 2 * majorSpan;
    long long remainder = majorSpan;
    long long index = y1 * width + x1;
    uint8_t* const pixels = target.pixels;
    const uint8_t colour = target.colour;
    for (long long i = 0; i <= majorSpan; ++i) {
        pixels[index] = colour;
        index += majorStep;
        remainder += 2 * minorSpan;
        // All ones when the walk moves across: no branch to mispredict.
        const long long across = -static_cast<long long>(remainder >= divisor);
        remainder -= divisor & across;
        index += minorStep & across;
    }
}

// Whether every corner of the polyline, put at (left, top), is inside the
// clip: one pass over them that the compiler does several at a time.
bool PolylineInside(const ClipRect& clip, const int* p, int count, long long left, long long top)
{
    int minX = p[0], maxX = p[0], minY = p[1], maxY = p[1];
    for (int i = 1; i < count; ++i) {
        minX = std::min(minX, p[2 * i]);
        maxX = std::max(maxX, p[2 * i]);
        minY = std::min(minY, p[2 * i + 1]);
        maxY = std::max(maxY, p[2 * i + 1]);
    }
    return minX + left >= clip.left && maxX + left <= clip.right && minY + top >= clip.top &&
           maxY + top <= clip.bottom;
}

}  // namespace

// Only the steps whose major coordinate is inside the clip are walked, so a
// line from far outside costs no more than one across the screen.
void RasterLine(const RasterTarget& target, long long x1, long long y1, long long x2, long long y2,
                unsigned pattern, int patternStep, int acrossLow, int acrossHigh)
{
    const ClipRect& clip = target.clip;
    const LineWalk w = StartWalk(clip, x1, y1, x2, y2);
    // The offset across is (2 i minorSpan + majorSpan) / (2 majorSpan), kept
    // as a quotient and remainder from the first step on; minorSpan is at
    // most majorSpan, so each step adds at most one.
    const long long divisor = 2 * std::max(w.majorSpan, 1LL);
    long long offset = (2 * w.first * w.minorSpan + w.majorSpan) / divisor;
    long long remainder = (2 * w.first * w.minorSpan + w.majorSpan) % divisor;
    for (long long i = w.first; i <= w.last; ++i) {
        if (((pattern >> (15 - (i / patternStep) % 16)) & 1) != 0) {
            const long long major = w.major1 + w.majorDir * i;
            const long long minor = w.minor1 + w.minorDir * offset;
            for (int across = acrossLow; across <= acrossHigh; ++across) {
                const long long x = w.xMajor ? major : minor + across;
                const long long y = w.xMajor ? minor + across : major;
                if (x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom)
                    target.pixels[static_cast<size_t>(y) * static_cast<size_t>(target.width) + static_cast<size_t>(x)] =
                        target.colour;
            }
        }
        remainder += 2 * w.minorSpan;
        if (remainder >= divisor) {
            remainder -= divisor;
            ++offset;
        }
    }
}

// The steps are cut down once to those whose minor coordinate is inside the
// clip too: the offset across never decreases along the walk, so they form
// one run, found from the offset's formula. Inside it no pixel is tested.
void RasterThinSolidLine(const RasterTarget& target, long long x1, long long y1, long long x2, long long y2)
{
    const ClipRect& clip = target.clip;
    const bool firstInside = Inside(clip, x1, y1);
    if (firstInside && Inside(clip, x2, y2)) {
        WalkInside(target, x1, y1, x2, y2);
        return;
    }
    if (x1 == x2 && y1 == y2)
        return;  // a single pixel, outside
    const LineWalk w = StartWalk(clip, x1, y1, x2, y2);
    const long long m = w.minorSpan;
    const long long M = w.majorSpan;   // at least 1 here
    // The offsets that keep the minor coordinate inside the clip: low .. high.
    const long long minorLow = w.xMajor ? clip.top : clip.left;
    const long long minorHigh = w.xMajor ? clip.bottom : clip.right;
    const long long low = w.minorDir > 0 ? minorLow - w.minor1 : w.minor1 - minorHigh;
    const long long high = w.minorDir > 0 ? minorHigh - w.minor1 : w.minor1 - minorLow;
    if (high < 0 || low > m)
        return;
    long long first = w.first;
    long long last = w.last;
    // offset(i) = floor((2 i m + M) / 2M): offset(i) >= low from
    // i = ceil((2 low M - M) / 2m) on, offset(i) <= high up to
    // i = floor(((2 high + 1) M - 1) / 2m).
    if (low > 0)
        first = std::max(first, (2 * low * M - M + 2 * m - 1) / (2 * m));
    if (m > 0)
        last = std::min(last, ((2 * high + 1) * M - 1) / (2 * m));
    if (first > last)
        return;

    const long long divisor = 2 * M;
    long long offset = (2 * first * m + M) / divisor;
    long long remainder = (2 * first * m + M) % divisor;
    const long long width = target.width;
    const long long majorStep = w.xMajor ? w.majorDir : w.majorDir * width;
    const long long minorStep = w.xMajor ? w.minorDir * width : w.minorDir;
    const long long major = w.major1 + w.majorDir * first;
    const long long minor = w.minor1 + w.minorDir * offset;
    long long index = w.xMajor ? minor * width + major : major * width + minor;
    uint8_t* const pixels = target.pixels;
    const uint8_t colour = target.colour;
    for (long long i = first; i <= last; ++i) {
        pixels[index] = colour;
        index += majorStep;
        remainder += 2 * m;
        if (remainder >= divisor) {
            remainder -= divisor;
            index += minorStep;
        }
    }
}

// Each corner is mapped once, and tested against the clip once for the two
// segments it ends and starts; the segments inside need no clipping at all.
// A polyline on the page wholly inside the clip, as the iso-lines of a
// surface in view are, is walked without either: its corners are pixels of
// the page as they stand. There the first corner is set first, and every
// other is the far end of a segment, so a step to a neighbour or none sets
// only its far end (a walk sets both of its own).
void RasterThinSolidPolyline(const RasterTarget& target, const RasterPolyline& line)
{
    if (line.count < 2)
        return;
    // Copies: a pixel store could change any of the originals as far as the
    // compiler knows, and it would read them all again after each one.
    const ClipRect clip = target.clip;
    uint8_t* const pixels = target.pixels;
    const long long width = target.width;
    const uint8_t colour = target.colour;
    const int* const p = line.points;
    const int count = line.count;
    const long long originX = line.left, originY = line.top;
    if (line.scale == 1 && line.centre == 0 && PolylineInside(clip, p, count, originX, originY)) {
        const long long origin = originY * width + originX;
        long long x1 = p[0], y1 = p[1];
        pixels[origin + y1 * width + x1] = colour;
        for (int i = 1; i < count; ++i) {
            const long long x2 = p[2 * i], y2 = p[2 * i + 1];
            if (std::llabs(x2 - x1) <= 1 && std::llabs(y2 - y1) <= 1)
                pixels[origin + y2 * width + x2] = colour;
            else
                WalkInside(target, x1 + originX, y1 + originY, x2 + originX, y2 + originY);
            x1 = x2, y1 = y2;
        }
        return;
    }
    const long long scale = line.scale, centre = line.centre;
    auto corner = [&](int i, long long& x, long long& y) {
        x = PullIn(p[2 * i] + originX) * scale + centre;
        y = PullIn(p[2 * i + 1] + originY) * scale + centre;
        return Inside(clip, x, y);
    };
    long long x1 = 0, y1 = 0;
    bool inside1 = corner(0, x1, y1);
    for (int i = 1; i < count; ++i) {
        long long x2 = 0, y2 = 0;
        const bool inside2 = corner(i, x2, y2);
        if (inside1 && inside2 && std::llabs(x2 - x1) <= 1 && std::llabs(y2 - y1) <= 1) {
            // A step to a neighbour or none, the most common by far: its ends.
            pixels[y1 * width + x1] = colour;
            pixels[y2 * width + x2] = colour;
        } else if (inside1 && inside2)
            WalkInside(target, x1, y1, x2, y2);
        else
            RasterThinSolidLine(target, x1, y1, x2, y2);
        x1 = x2, y1 = y2, inside1 = inside2;
    }
}

}  // namespace platform
