// Graphics set-up and the real-coordinate windows on the emulated adapters.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <sys/stat.h>
#include <vector>

#include "ui/ui_test_support.h"

namespace {

// Checks the graphics layer against fixed pixel values for six adapters: start-up state, window
// frames, colour folding, the mapping from real coordinates to pixels, the pen and the handling of
// standard output. A test starts graphics through uitest::StartGraphics, draws with the Gr calls,
// then compares GrGetState and the library's own getters with the expected numbers. The library's
// positions and pixel reads are relative to the current viewport, so they are shifted by its
// origin wherever a window may be set. TearDown closes graphics, and tests that switch adapter
// call GrClose themselves first.
const bool reporterInstalled = uitest::InstallFailureReporter();

class GrTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { uitest::UseScriptedPlatform(false); }
    void TearDown() override { GrClose(); }

    // The absolute pixel of the library's current position.
    static std::pair<int, int> AbsolutePosition()
    {
        // getx and gety count from the viewport's corner, so the origin is added back. In the EGA
        // MenuWindow, whose left edge is 459, a relative x of 63 stands for screen column 522.
        ViewportSettings viewport{};
        getviewsettings(viewport);
        return {getx() + viewport.left, gety() + viewport.top};
    }
};

TEST_F(GrTest, EgaWorkedExampleMapsRealPointsAndMenuWindow)
{
    uitest::StartGraphics(DriverEga);
    GrClearScreen();
    GrMoveTo(0.0, 0.0);
    // x = (0 x 174 + 174) x 1.2 = 208.8, cut to 208. Real y points up and screen y down, so y = -1
    // below gives 174 + 174 = 348, and x = 2 gives 626.4, cut to 626.
    EXPECT_EQ(AbsolutePosition(), std::make_pair(208, 174));
    GrMoveTo(2.0, -1.0);
    EXPECT_EQ(AbsolutePosition(), std::make_pair(626, 348));

    GrClearMenuWindow();
    ViewportSettings viewport{};
    getviewsettings(viewport);
    EXPECT_EQ(viewport.left, 459);
    EXPECT_EQ(viewport.right, 626);
    EXPECT_EQ(viewport.top, 5);
    EXPECT_EQ(viewport.bottom, 342);
    EXPECT_NE(viewport.clip, 0);
}

// The values GrInit derives from the library and the adapter table.
struct AdapterCase {
    int driver;
    int maxX, maxY, halfHeight;
    // Multiplies x only, so that equal real lengths look equal where pixels are not square. For
    // Hercules it is 10000 / 7500 = 1.333, and the MenuWindow's left edge becomes (1.2 x 173 +
    // 173) x 1.333 = 507.
    double aspectFactor;
    int colours, foreground, frameThickness;
    // The MenuWindow and ViewWindow in pixels: left, right, top, bottom.
    int menu[4];
    int view[4];
};

const AdapterCase adapterCases[] = {
    {DriverCga, 639, 197, 98, 10000.0 / (4167 * 1.14), 2, 1, 1, {453, 618, 2, 193}, {6, 433, 2, 193}},
    {DriverEga, 639, 349, 174, 1.2, 16, 15, 3, {459, 626, 5, 342}, {6, 438, 5, 342}},
    {DriverEga64, 639, 349, 174, 1.2, 4, 3, 3, {459, 626, 5, 342}, {6, 438, 5, 342}},
    {DriverEgaMono, 639, 349, 174, 1.2, 2, 1, 3, {459, 626, 5, 342}, {6, 438, 5, 342}},
    {DriverHercules, 719, 347, 173, 10000.0 / 7500, 2, 1, 3, {507, 692, 5, 340}, {6, 484, 5, 340}},
    {DriverVga, 639, 479, 239, 0.88, 16, 15, 3, {462, 630, 7, 470}, {6, 441, 7, 470}},
};

class GrAdapterTest : public GrTest, public ::testing::WithParamInterface<AdapterCase> {};

TEST_P(GrAdapterTest, StartsWithTheAdapterValuesAndBothFrames)
{
    const AdapterCase& c = GetParam();
    uitest::StartGraphics(c.driver);
    const GrState& gr = GrGetState();
    EXPECT_TRUE(gr.active);
    EXPECT_EQ(gr.driver, c.driver);
    EXPECT_EQ(gr.maxX, c.maxX);
    EXPECT_EQ(gr.maxY, c.maxY);
    EXPECT_EQ(gr.halfHeight, c.halfHeight);
    EXPECT_DOUBLE_EQ(gr.aspectFactor, c.aspectFactor);
    EXPECT_EQ(gr.colours, c.colours);
    EXPECT_EQ(gr.foreground, c.foreground);
    EXPECT_EQ(gr.frameThickness, c.frameThickness);
    EXPECT_EQ(gr.pages, 1);
    EXPECT_EQ(gr.cursorX, c.maxX / 2);
    EXPECT_EQ(gr.cursorY, c.driver == DriverCga ? 99 : c.halfHeight);
    EXPECT_EQ(gr.mouseRangeX, 0);  // no mouse asked for

    // The frames stand on the window edges (folded colours on small palettes)
    // and the windows inside them are empty.
    const int menuColour = c.colours == 16 ? 12 : 1;
    // The frame colours 12 and 10 fold differently: with four colours 12 becomes 1 and 10 becomes
    // 2, while with two colours both become 1.
    const int viewColour = c.colours == 16 ? 10 : c.colours == 4 ? 2 : 1;
    const int middle = (c.menu[2] + c.menu[3]) / 2;
    // These reads pass screen coordinates straight to getpixel, which is right only while the
    // viewport's corner is at 0, 0. They must stay ahead of GrClearMenuWindow, which moves the
    // viewport to the window.
    EXPECT_EQ(getpixel(c.menu[0], middle), menuColour);
    EXPECT_EQ(getpixel(c.menu[1], middle), menuColour);
    EXPECT_EQ(getpixel((c.menu[0] + c.menu[1]) / 2, c.menu[2]), menuColour);
    EXPECT_EQ(getpixel((c.menu[0] + c.menu[1]) / 2, c.menu[3]), menuColour);
    EXPECT_EQ(getpixel(c.view[0], middle), viewColour);
    EXPECT_EQ(getpixel(c.view[1], middle), viewColour);
    EXPECT_EQ(getpixel((c.menu[0] + c.menu[1]) / 2, middle), 0);
    EXPECT_EQ(getpixel((c.view[0] + c.view[1]) / 2, middle), 0);
    // Ten rings 0.003 apart make one solid rim a few pixels wide outside the edge.
    EXPECT_EQ(getpixel(c.menu[0] - 2, middle), menuColour);
    EXPECT_EQ(getpixel(c.menu[1] + 2, middle), menuColour);
    EXPECT_EQ(getpixel(c.menu[0] + 2, middle), 0);

    GrClearMenuWindow();
    ViewportSettings viewport{};
    getviewsettings(viewport);
    EXPECT_EQ((std::array{viewport.left, viewport.right, viewport.top, viewport.bottom}),
              (std::array{c.menu[0], c.menu[1], c.menu[2], c.menu[3]}));
    GrClearViewWindow();
    getviewsettings(viewport);
    EXPECT_EQ((std::array{viewport.left, viewport.right, viewport.top, viewport.bottom}),
              (std::array{c.view[0], c.view[1], c.view[2], c.view[3]}));
}

INSTANTIATE_TEST_SUITE_P(EveryAdapter, GrAdapterTest, ::testing::ValuesIn(adapterCases),
                         [](const auto& info) { return "Driver" + std::to_string(info.param.driver); });

TEST_F(GrTest, MouseRangeAndScaleAreSetOnlyWithTheMouseOn)
{
    uitest::StartGraphics(DriverHercules, true);
    EXPECT_EQ(GrGetState().mouseRangeX, 8000);
    EXPECT_EQ(GrGetState().mouseRangeY, 8000);
    // The scale is screen pixels per mouse unit: 719 / 8000 is about 0.09 pixel a unit across on
    // Hercules, while VGA's range of 1000 gives 0.479 pixel a unit down the screen.
    EXPECT_DOUBLE_EQ(GrGetState().mouseScaleX, 719.0 / 8000);
    EXPECT_DOUBLE_EQ(GrGetState().mouseScaleY, 347.0 / 8000);
    GrClose();
    uitest::StartGraphics(DriverVga, true);
    EXPECT_EQ(GrGetState().mouseRangeX, 1000);
    EXPECT_DOUBLE_EQ(GrGetState().mouseScaleY, 479.0 / 1000);
}

struct FoldCase {
    int driver;
    int colour;
    int drawn;
};

class GrFoldTest : public GrTest, public ::testing::WithParamInterface<FoldCase> {};

TEST_P(GrFoldTest, FoldsPaletteCodesOntoTheAdapterColours)
{
    uitest::StartGraphics(GetParam().driver);
    GrSetColor(GetParam().colour);
    EXPECT_EQ(getcolor(), GetParam().drawn);
}

INSTANTIATE_TEST_SUITE_P(TwoFourAndSixteenColours, GrFoldTest,
                         ::testing::Values(FoldCase{DriverCga, 0, 0}, FoldCase{DriverCga, 1, 1},
                                           FoldCase{DriverCga, 14, 1}, FoldCase{DriverCga, 15, 1},
                                           FoldCase{DriverHercules, 12, 1},
                                           FoldCase{DriverEga64, 0, 0}, FoldCase{DriverEga64, 3, 3},
                                           FoldCase{DriverEga64, 4, 2}, FoldCase{DriverEga64, 5, 3},
                                           FoldCase{DriverEga64, 10, 2}, FoldCase{DriverEga64, 12, 1},
                                           FoldCase{DriverEga64, 14, 3}, FoldCase{DriverEga, 14, 14},
                                           FoldCase{DriverEga, 15, 15}));

TEST_F(GrTest, TextAtTheSameRealPointLandsOnTheSamePixelInEveryViewport)
{
    uitest::StartGraphics(DriverEga);
    const double x = 1.5, y = 0.5;
    GrClearScreen();
    GrTextAt("", x, y);
    const auto full = AbsolutePosition();
    GrSetMenuViewport();
    GrTextAt("", x, y);
    EXPECT_EQ(AbsolutePosition(), full);
    // Sets the view's rectangle without GrClearViewWindow, so no stretch comes in; with a stretch
    // of 1.2 the pen formula would give (1.5 x 1.2 x 174 + 174) x 1.2 = 584.64 instead of 522.
    GrSetViewportReal(ViewWindow.xMin, ViewWindow.yMin, ViewWindow.xMax, ViewWindow.yMax);
    GrTextAt("", x, y);
    EXPECT_EQ(AbsolutePosition(), full);
    EXPECT_EQ(full, std::make_pair(static_cast<int>((1.5 * 174 + 174) * 1.2), 87));

    // And the letters themselves: drawn through the MenuWindow viewport they
    // are the same pixels as drawn on the full screen.
    GrClearScreen();
    GrSetColor(14);
    GrTextAt("Ag", x, y);
    std::vector<int> onFullScreen;
    for (int row = 80; row < 100; ++row)
        for (int column = full.first - 2; column < full.first + 20; ++column)
            onFullScreen.push_back(getpixel(column, row));
    GrClearScreen();
    GrSetMenuViewport();
    GrTextAt("Ag", x, y);
    // getpixel reads relative to the viewport, so shift by the window origin.
    const int left = GrGetState().viewportX, top = GrGetState().viewportY;
    std::vector<int> inMenu;
    for (int row = 80; row < 100; ++row)
        for (int column = full.first - 2; column < full.first + 20; ++column)
            inMenu.push_back(getpixel(column - left, row - top));
    EXPECT_EQ(inMenu, onFullScreen);
    // Guards the comparison above: two blank blocks would be equal too.
    EXPECT_NE(std::count(onFullScreen.begin(), onFullScreen.end(), 14), 0);
}

TEST_F(GrTest, StretchOfTheViewWindowKeepsTheCentreAndMovesPointsOutwards)
{
    uitest::StartGraphics(DriverEga);
    GrClearScreen();
    GrMoveTo(0.0, 0.3);
    const auto centre = AbsolutePosition();
    GrMoveTo(0.5, 0.3);
    EXPECT_EQ(AbsolutePosition().first, 313);  // (0.5 x 174 + 174) x 1.2

    GrClearViewWindow();
    // GrClearViewWindow switches the stretch on. It multiplies real x before the half height is
    // added, so x = 0 stays on the same column, and y is left alone.
    EXPECT_DOUBLE_EQ(GrGetState().stretch, 1.2);
    GrMoveTo(0.0, 0.3);
    EXPECT_EQ(AbsolutePosition(), centre);
    GrMoveTo(0.5, 0.3);
    EXPECT_EQ(AbsolutePosition().first, 334);  // (0.5 x 1.2 x 174 + 174) x 1.2
    GrMoveTo(-0.5, 0.3);
    EXPECT_EQ(AbsolutePosition().first, 83);  // (-0.5 x 1.2 x 174 + 174) x 1.2 = 83.52
    // Lines follow the stretched pen too.
    GrSetColor(14);
    GrMoveTo(0.5, 0.0);
    GrLineTo(0.5, -0.2);
    ViewportSettings v{};
    getviewsettings(v);
    // The line runs from row 174 to row 208, so row 190 crosses it. Column 334 is the stretched
    // place and 313 the unstretched one, so the drawn line must use the same mapping as the pen.
    EXPECT_EQ(getpixel(334 - v.left, 190 - v.top), 14);
    EXPECT_EQ(getpixel(313 - v.left, 190 - v.top), 0);

    // Every menu-window operation gives stretch 1 back; the CGA and Hercules
    // views are not stretched at all.
    GrSetMenuViewport();
    EXPECT_DOUBLE_EQ(GrGetState().stretch, 1.0);
    GrClose();
    uitest::StartGraphics(DriverCga);
    GrClearViewWindow();
    EXPECT_DOUBLE_EQ(GrGetState().stretch, 1.0);
}

TEST_F(GrTest, HugeAndNonFiniteCoordinatesSaturate)
{
    uitest::StartGraphics(DriverVga);
    GrClearViewWindow();
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    GrMoveTo(1e300, -1e300);
    // The pen is held in 16-bit absolute pixels, so values beyond that range stop at 32767 or
    // -32768 instead of wrapping. A real y of -1e300 lies far below the screen, which is why penY
    // ends at the positive limit.
    EXPECT_EQ(GrGetState().penX, 32767);
    EXPECT_EQ(GrGetState().penY, 32767);
    GrLineTo(-inf, inf);
    EXPECT_EQ(GrGetState().penX, -32768);
    EXPECT_EQ(GrGetState().penY, -32768);
    GrLineTo(nan, nan);
    EXPECT_EQ(GrGetState().penX, -32768);
    GrLineTo(0.0, 0.0);  // a line from far away into the window is clipped, not lost
    EXPECT_EQ(GrGetState().penX, static_cast<int>(239 * 0.88));
    // A window off the screen is refused by the library; the origin that
    // GrMoveTo subtracts stays the one the library really uses.
    GrSetViewportReal(-inf, nan, inf, 1e300);
    ViewportSettings viewport{};
    getviewsettings(viewport);
    EXPECT_EQ(GrGetState().viewportX, viewport.left);
    EXPECT_EQ(GrGetState().viewportY, viewport.top);
}

// Every pixel of the screen, row by row.
std::vector<int> ScreenPixels()
{
    // The origin is subtracted because getpixel counts from the viewport's corner; pixels left of
    // or above it are read with negative coordinates. On VGA the result has 640 x 480 = 307200
    // entries, with pixel x, y at index y x 640 + x.
    ViewportSettings viewport{};
    getviewsettings(viewport);
    std::vector<int> pixels;
    for (int y = 0; y <= getmaxy(); ++y)
        for (int x = 0; x <= getmaxx(); ++x)
            pixels.push_back(getpixel(x - viewport.left, y - viewport.top));
    return pixels;
}

TEST_F(GrTest, PolylineDrawsAndLeavesThePenAsItsLinesOneByOne)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // Short steps, long ones, points off the window and off any screen.
    const std::vector<double> xs{0.1, 0.105, 0.11, 0.5, -0.7, 0.3, 3.0, -1e300, inf, nan, 0.2, -0.95};
    // The first three points are about one pixel apart: without stretch their columns are 231, 232
    // and 233. The infinite and NaN entries sit between finite ones, so lines both into and out of
    // them are covered.
    const std::vector<double> ys{0.0, 0.004, 0.012, 0.6, -0.4, 0.35, 0.1, 0.2, -inf, 0.3, nan, -0.9};
    uitest::StartGraphics(DriverVga);
    GrSetColor(5);
    setlinestyle(SolidLine, 0, 1);
    // In the stretched view window and in the menu window, whose viewports
    // lie elsewhere on the screen.
    for (const bool view : {true, false}) {
        std::vector<int> pages[2];
        std::pair<int16_t, int16_t> pens[2];
        for (const bool poly : {false, true}) {
            GrClearScreen();
            if (view)
                GrClearViewWindow();
            else
                GrClearMenuWindow();
            // Point 0 is only the starting position. GrPolyLine draws on from the pen, so it gets
            // the remaining 11 points, the same ones the GrLineTo loop visits.
            GrMoveTo(xs[0], ys[0]);
            if (poly)
                GrPolyLine(xs.data() + 1, ys.data() + 1, static_cast<int>(xs.size()) - 1);
            else
                for (size_t i = 1; i < xs.size(); ++i)
                    GrLineTo(xs[i], ys[i]);
            pages[poly] = ScreenPixels();
            pens[poly] = {GrGetState().penX, GrGetState().penY};
        }
        // Makes sure the two pages are not equal merely because both are nearly blank. Even in the
        // MenuWindow, which holds none of the finite points, the line from x 0.3 to 3.0 crosses
        // the full width from column 462 to 630, 169 pixels.
        EXPECT_GT(std::count(pages[0].begin(), pages[0].end(), 5), 100) << view;
        EXPECT_TRUE(pages[1] == pages[0]) << "view window " << view;
        EXPECT_EQ(pens[1], pens[0]) << "view window " << view;
    }
}

bool SameFile(int fd, const char* path)
{
    struct stat a {}, b {};
    // Device and inode are compared together, because inode numbers repeat across devices. A
    // failed fstat or stat gives false rather than a match.
    return fstat(fd, &a) == 0 && stat(path, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

TEST_F(GrTest, StandardOutputGoesToTheNullDeviceWhileGraphicsIsOnAndCloseIsSafeTwice)
{
    struct stat before {};
    ASSERT_EQ(fstat(1, &before), 0);
    uitest::StartGraphics(DriverEga);
    EXPECT_TRUE(SameFile(1, "/dev/null"));
    GrClose();
    EXPECT_FALSE(GrGetState().active);
    struct stat after {};
    ASSERT_EQ(fstat(1, &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_dev, before.st_dev);
    // A second close must leave descriptor 1 as the first one restored it; TearDown then adds a
    // third.
    GrClose();
    ASSERT_EQ(fstat(1, &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(GrTest, FramesAreTenRingsOutsideTheWindowEdges)
{
    uitest::StartGraphics(DriverEga);
    // Rows through the middle of the MenuWindow frame's left side: the rim
    // runs from the outermost ring (x 1.173) to the edge itself (x 1.2).
    const int outer = static_cast<int>((1.173 * 174 + 174) * 1.2);  // 454
    // The rings are 0.003 x 174 x 1.2 = 0.63 pixel apart, less than one pixel, so together they
    // leave no gap in this row. Row 174 is real y = 0, well away from the frame's corners.
    for (int column = outer; column <= 459; ++column)
        EXPECT_EQ(getpixel(column, 174), 12) << column;
    EXPECT_EQ(getpixel(outer - 1, 174), 0);
    EXPECT_EQ(getpixel(460, 174), 0);
}

class GrStartFailureTest : public GrTest, public ::testing::WithParamInterface<int> {};

TEST_P(GrStartFailureTest, RefusesAdaptersOutsideTheTable)
{
    // The threadsafe style runs the binary again for the checked statement, so the failing start
    // and the exit happen in that child process and this one stays without graphics.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int driver = GetParam();
    const std::string expected = "Requested graphic device \\(" + std::to_string(driver) +
                                 " - see .CFG file\\) is not supported\n";
    EXPECT_EXIT(uitest::StartGraphics(driver), ::testing::ExitedWithCode(1), expected);
}

INSTANTIATE_TEST_SUITE_P(UnsupportedCodes, GrStartFailureTest, ::testing::Values(2, 6, 8, 10, -3));

}  // namespace
