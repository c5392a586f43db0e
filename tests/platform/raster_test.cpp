// Lines against the plain per-pixel walk, the reference that is plainly
// right: the quick path of thin solid lines and drawpoly set exactly its
// pixels, on every adapter, clipped and unclipped, near and far.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "platform_test_support.h"

namespace {

using platform_test::StartGraphics;

// ---------------------------------------------------------------- the reference

struct ReferenceScreen {
    // One byte per pixel, row after row with no padding: pixel (x, y) is at y * width + x.
    std::vector<uint8_t> pixels;
    int width, height;
    // Its value less one serves as a bit mask in the reference line, so it has to be a power of
    // two: 16 colours keep the low four bits of a colour.
    int colours;
};

// The reference line: every step whose major coordinate is inside
// the clip, each pixel tested against the clip (the viewport when clipping is on,
// always the screen), pulled in from far out first.
void ReferenceLine(ReferenceScreen& screen, const ViewportSettings& view, const LineSettings& style, int colour,
                   int rx1, int ry1, int rx2, int ry2)
{
    // With coordinates held to 2^24 either way, a span is at most 2^25, so the product 2 * i *
    // minorSpan below stays within 2^51 and cannot overflow.
    constexpr long long far = 1LL << 24;
    // Indexed by line style 0 to 3. Each is sixteen steps long, the highest bit being the first
    // step.
    constexpr unsigned patterns[] = {0xFFFF, 0xCCCC, 0xFC78, 0xF8F8};
    long long left = 0, top = 0, right = screen.width - 1, bottom = screen.height - 1;
    if (view.clip != 0) {
        left = std::max<long long>(left, view.left);
        top = std::max<long long>(top, view.top);
        right = std::min<long long>(right, view.right);
        bottom = std::min<long long>(bottom, view.bottom);
    }
    // An empty clip draws nothing. With clipping off, the viewport still shifts the coordinates
    // below; only its edges stop counting.
    if (left > right || top > bottom)
        return;
    // The loop below bounds the major coordinate alone, so this test is what keeps the minor one,
    // and the side pixels of a thick line, inside the clip and the array.
    auto plot = [&](long long x, long long y) {
        if (x < left || x > right || y < top || y > bottom)
            return;
        screen.pixels[static_cast<size_t>(y * screen.width + x)] = static_cast<uint8_t>(colour & (screen.colours - 1));
    };
    // Widened before the viewport's origin is added, as the ends may lie anywhere in int. Each
    // coordinate is clamped by itself, which can bend a far line: with the origin at 0, a line
    // from (0, 0) to (2^25, 2^24) becomes one to (2^24, 2^24), slope 1 instead of 1/2. The line
    // under test has to bend the same way to match.
    const long long x1 = std::clamp<long long>(static_cast<long long>(rx1) + view.left, -far, far);
    const long long y1 = std::clamp<long long>(static_cast<long long>(ry1) + view.top, -far, far);
    const long long x2 = std::clamp<long long>(static_cast<long long>(rx2) + view.left, -far, far);
    const long long y2 = std::clamp<long long>(static_cast<long long>(ry2) + view.top, -far, far);
    // A tie counts as x-major, so a thick line at 45 degrees is widened up and down, not sideways.
    const bool xMajor = std::llabs(x2 - x1) >= std::llabs(y2 - y1);
    const long long major1 = xMajor ? x1 : y1, major2 = xMajor ? x2 : y2;
    const long long minor1 = xMajor ? y1 : x1, minor2 = xMajor ? y2 : x2;
    const long long majorSpan = std::llabs(major2 - major1);
    const long long minorSpan = std::llabs(minor2 - minor1);
    const int majorDir = major2 >= major1 ? 1 : -1;
    const int minorDir = minor2 >= minor1 ? 1 : -1;
    // Style 4 and above take the caller's own sixteen bits.
    const unsigned pattern = style.style < 4 ? patterns[style.style] : style.pattern & 0xFFFF;
    const int half = style.thickness == 3 ? 1 : 0;
    // Only the steps whose major coordinate is inside the clip.
    const long long low = xMajor ? left : top;
    const long long high = xMajor ? right : bottom;
    // Steps are skipped, not renumbered: i still counts from the line's start, so clipping shifts
    // neither the pattern nor the rounding. Going right from 4 into a clip starting at 10, the
    // first step is 6; going left from 50 into one ending at 40, it is 10.
    const long long first = std::max(majorDir > 0 ? low - major1 : major1 - high, 0LL);
    // A line that misses the clip ends up with last below first and the loop never runs: going
    // right from 50 with the clip ending at 40, last is -10 and first is 0.
    const long long last = std::min(majorDir > 0 ? high - major1 : major1 - low, majorSpan);
    for (long long i = first; i <= last; ++i) {
        // The pattern repeats every sixteen steps. 0xCCCC draws steps 0 and 1, skips 2 and 3, and
        // so on.
        if (((pattern >> (15 - i % 16)) & 1) == 0)
            continue;
        // The nearest pixel across, halves rounded up.
        const long long offset = (2 * i * minorSpan + majorSpan) / (2 * std::max(majorSpan, 1LL));
        const long long major = major1 + majorDir * i;
        const long long minor = minor1 + minorDir * offset;
        // Thickness is counted along the minor axis, not at right angles to the line.
        for (int across = -half; across <= half; ++across) {
            if (xMajor)
                plot(major, minor + across);
            else
                plot(minor + across, major);
        }
    }
}

// ---------------------------------------------------------------- helpers

struct AdapterMode {
    int driver, mode;
};
constexpr AdapterMode Adapters[] = {
    {DriverCga, 4}, {DriverEga, 1}, {DriverEga64, 1}, {DriverEgaMono, 0}, {DriverHercules, 0}, {DriverVga, 2},
};

// Copies the active page, so what is drawn on the screen afterwards does not reach the reference.
// Call it once the adapter is started, since size and colours are those of the current mode.
ReferenceScreen ScreenNow()
{
    const platform::GraphicsState& g = platform::Graphics();
    ReferenceScreen s{g.pages[g.active], getmaxx() + 1, getmaxy() + 1, getmaxcolor() + 1};
    s.pixels.resize(static_cast<size_t>(s.width) * s.height);
    return s;
}

// Compares the whole screen, so a pixel set by mistake fails as surely as one left out. The page
// must hold at least as many bytes as the reference, because std::equal is given no end for it.
bool SameAsScreen(const ReferenceScreen& reference)
{
    const std::vector<uint8_t>& page = platform::Graphics().pages[platform::Graphics().active];
    return std::equal(reference.pixels.begin(), reference.pixels.end(), page.begin());
}

// A coordinate: mostly on or near the screen, sometimes far out.
int RandomCoordinate(std::mt19937& random, int size)
{
    switch (random() % 8) {
    // Well off the screen, yet far below the 2^24 at which the reference clamps; the next case
    // goes beyond that too.
    case 0: return static_cast<int>(random() % 200000) - 100000;
    case 1: return static_cast<int>(random());   // anywhere in int
    default: return static_cast<int>(random() % static_cast<unsigned>(size + 40)) - 20;
    }
}

// A segment as a dense polyline has them: mostly 0 or 1 pixel long.
void RandomSegment(std::mt19937& random, int width, int height, int (&p)[4])
{
    p[0] = RandomCoordinate(random, width);
    p[1] = RandomCoordinate(random, height);
    if (random() % 2 == 0) {
        p[2] = p[0] + static_cast<int>(random() % 5) - 2;
        p[3] = p[1] + static_cast<int>(random() % 5) - 2;
    } else {
        // Ends picked independently give the long lines, including those that come from far out
        // and cross the screen.
        p[2] = RandomCoordinate(random, width);
        p[3] = RandomCoordinate(random, height);
    }
}

void RandomViewport(std::mt19937& random)
{
    // Right and bottom are drawn from what is left beyond left and top, so the viewport is never
    // inverted or off the screen, though it may be a single pixel: with maxX 639 and left 600,
    // right is 600 to 639.
    const int maxX = getmaxx(), maxY = getmaxy();
    const int left = static_cast<int>(random() % static_cast<unsigned>(maxX + 1));
    const int top = static_cast<int>(random() % static_cast<unsigned>(maxY + 1));
    const int right = left + static_cast<int>(random() % static_cast<unsigned>(maxX - left + 1));
    const int bottom = top + static_cast<int>(random() % static_cast<unsigned>(maxY - top + 1));
    setviewport(left, top, right, bottom, static_cast<int>(random() % 2));
}

// ---------------------------------------------------------------- the tests

TEST(Raster, LinesSetThePixelsOfThePlainWalkOnEveryAdapter)
{
    // A constant seed repeats the same run of lines, so the round named in a failure can be
    // reached again.
    std::mt19937 random(12);
    for (const AdapterMode& adapter : Adapters) {
        SCOPED_TRACE(adapter.driver);
        StartGraphics(adapter.driver, adapter.mode);
        // Taken once per adapter and never refreshed: the reference and the page collect the same
        // lines through all rounds, and must agree on what covers what.
        ReferenceScreen reference = ScreenNow();
        for (int round = 0; round < 300; ++round) {
            if (round % 10 == 0)
                RandomViewport(random);
            // Mostly thin solid lines, the quick path; the others take the general walk.
            const int kind = static_cast<int>(random() % 6);
            if (kind == 0)
                setlinestyle(static_cast<int>(random() % 4), 0, 1);
            else if (kind == 1)
                setlinestyle(4, random() % 2 == 0 ? 0xFFFF : random() & 0xFFFF, random() % 2 == 0 ? 1 : 3);
            else
                setlinestyle(SolidLine, 0, 1);
            setcolor(static_cast<int>(random() % 16));
            // Read back after the settings are made, so that the reference works from what the
            // library holds.
            ViewportSettings view{};
            getviewsettings(view);
            LineSettings style{};
            getlinesettings(style);
            for (int n = 0; n < 20; ++n) {
                int p[4];
                RandomSegment(random, getmaxx() + 1, getmaxy() + 1, p);
                line(p[0], p[1], p[2], p[3]);
                ReferenceLine(reference, view, style, getcolor(), p[0], p[1], p[2], p[3]);
            }
            ASSERT_TRUE(SameAsScreen(reference)) << "round " << round;
        }
    }
}

TEST(Raster, LinesAlongAndAcrossTheClipEdgesSetThePlainWalksPixels)
{
    // Every line between points on a small grid around a viewport's corners:
    // slopes of every octant entering, leaving and grazing each edge.
    StartGraphics(DriverVga, 2);
    // The viewport is 41 pixels each way, 0 to 40 in its own coordinates. The x positions run from
    // -3 to 42, and the y values fall on, just inside and just outside its edges.
    setviewport(100, 80, 140, 120, 1);
    ReferenceScreen reference = ScreenNow();
    ViewportSettings view{};
    getviewsettings(view);
    LineSettings style{};
    getlinesettings(style);
    std::vector<int> positions;
    for (int v = -3; v <= 44; v += 3)
        positions.push_back(v);
    int colour = 1;
    for (int x1 : positions)
        for (int y1 : {-2, 0, 20, 40, 43})
            for (int x2 : positions)
                for (int y2 : {-5, -1, 1, 39, 41, 50}) {
                    setcolor(colour);
                    line(x1, y1, x2, y2);
                    ReferenceLine(reference, view, style, colour, x1, y1, x2, y2);
                    // Runs through 1 to 15 and back to 1, leaving out 0, which would not show on
                    // the blank page.
                    colour = colour % 15 + 1;
                }
    EXPECT_TRUE(SameAsScreen(reference));
}

TEST(Raster, DrawpolyDrawsWhatItsRunOfLinesDraws)
{
    std::mt19937 random(7);
    for (const AdapterMode& adapter : Adapters) {
        SCOPED_TRACE(adapter.driver);
        StartGraphics(adapter.driver, adapter.mode);
        ReferenceScreen reference = ScreenNow();
        for (int round = 0; round < 60; ++round) {
            RandomViewport(random);
            setlinestyle(random() % 4 == 0 ? 4 : SolidLine, random() & 0xFFFF, random() % 4 == 0 ? 3 : 1);
            setcolor(static_cast<int>(random() % 16));
            ViewportSettings view{};
            getviewsettings(view);
            LineSettings style{};
            getlinesettings(style);
            // A walk of small steps with now and then a jump, as an iso-line is.
            const int count = static_cast<int>(random() % 40);
            std::vector<int> points;
            int x = RandomCoordinate(random, getmaxx() + 1), y = RandomCoordinate(random, getmaxy() + 1);
            for (int i = 0; i < count; ++i) {
                points.push_back(x);
                points.push_back(y);
                if (random() % 10 == 0) {
                    x = RandomCoordinate(random, getmaxx() + 1);
                    y = RandomCoordinate(random, getmaxy() + 1);
                } else {
                    x += static_cast<int>(random() % 3) - 1;
                    y += static_cast<int>(random() % 3) - 1;
                }
            }
            moveto(3, 4);
            drawpoly(count, points.data());
            // Each segment starts the reference afresh at step 0, so drawpoly has to restart the
            // line pattern at every point rather than carry it along the polyline.
            for (int i = 0; i + 1 < count; ++i)
                ReferenceLine(reference, view, style, getcolor(), points[2 * i], points[2 * i + 1], points[2 * i + 2],
                              points[2 * i + 3]);
            ASSERT_TRUE(SameAsScreen(reference)) << "round " << round;
            // Like line(), it leaves the current position where it was.
            EXPECT_EQ(getx(), 3);
            EXPECT_EQ(gety(), 4);
        }
    }
}

TEST(Raster, DrawpolyOfStepsOfTwoAndThreeDrawsWhatItsRunOfLinesDraws)
{
    // A dense iso-line's steps are a mix of one and two pixels: steps to a
    // neighbour, which the quick paths set without a walk, among steps they
    // walk, on polylines wholly inside the viewport and across its edges.
    std::mt19937 random(11);
    for (const AdapterMode& adapter : Adapters) {
        SCOPED_TRACE(adapter.driver);
        StartGraphics(adapter.driver, adapter.mode);
        ReferenceScreen reference = ScreenNow();
        for (const int reach : {2, 3}) {
            for (int round = 0; round < 40; ++round) {
                RandomViewport(random);
                setlinestyle(SolidLine, 0, 1);
                setcolor(static_cast<int>(random() % 16));
                ViewportSettings view{};
                getviewsettings(view);
                LineSettings style{};
                getlinesettings(style);
                // At least two points, so each round draws at least one segment.
                const int count = 2 + static_cast<int>(random() % 200);
                std::vector<int> points;
                // Near the viewport, so that many steps cross its edges.
                int x = static_cast<int>(random() % static_cast<unsigned>(view.right - view.left + 21)) - 10;
                int y = static_cast<int>(random() % static_cast<unsigned>(view.bottom - view.top + 21)) - 10;
                for (int i = 0; i < count; ++i) {
                    points.push_back(x);
                    points.push_back(y);
                    // Each step is -reach to reach along either axis: for reach 2, one of five
                    // values, 0 among them, so a point may repeat.
                    x += static_cast<int>(random() % static_cast<unsigned>(2 * reach + 1)) - reach;
                    y += static_cast<int>(random() % static_cast<unsigned>(2 * reach + 1)) - reach;
                }
                drawpoly(count, points.data());
                for (int i = 0; i + 1 < count; ++i)
                    ReferenceLine(reference, view, style, getcolor(), points[2 * i], points[2 * i + 1],
                                  points[2 * i + 2], points[2 * i + 3]);
                ASSERT_TRUE(SameAsScreen(reference)) << "reach " << reach << ", round " << round;
            }
        }
    }
}

TEST(Raster, DrawpolyOfFewerThanTwoPointsDrawsNothing)
{
    StartGraphics(DriverVga, 2);
    // Two real points behind counts of 1 and 0: a count read wrongly would draw a line that shows.
    // The null pointer comes with a valid count, so the pointer has to be checked by itself.
    const int points[] = {10, 10, 20, 20};
    drawpoly(1, points);
    drawpoly(0, points);
    drawpoly(2, nullptr);
    const std::vector<uint8_t>& page = platform::Graphics().pages[0];
    EXPECT_TRUE(std::all_of(page.begin(), page.end(), [](uint8_t p) { return p == 0; }));
}

}  // namespace
