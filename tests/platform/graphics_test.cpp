// The graphics library: adapter geometry, pages, the viewport, lines of both
// thicknesses with clipping, text placement, images and the dump's readers.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform_test_support.h"

namespace {

using platform_test::StartGraphics;

// The pixels of colour c on the active page, as (x, y) pairs.
std::set<std::pair<int, int>> PixelsOf(int c)
{
    std::set<std::pair<int, int>> found;
    ViewportSettings v{};
    // getpixel counts from the viewport's corner, so the full screen is set for the scan and the
    // caller's viewport put back afterwards. The set sorts by x and then y, which makes its first
    // element the leftmost pixel.
    getviewsettings(v);
    setviewport(0, 0, getmaxx(), getmaxy(), 1);
    for (int y = 0; y <= getmaxy(); ++y)
        for (int x = 0; x <= getmaxx(); ++x)
            if (getpixel(x, y) == c)
                found.insert({x, y});
    setviewport(v.left, v.top, v.right, v.bottom, v.clip);
    return found;
}

struct AdapterCase {
    int driver, mode, maxX, maxY, maxColour, xasp, yasp;
    bool secondPage;
};

TEST(Graphics, EveryAdapterHasTheGeometryOfTheTable)
{
    // The maxima are the last valid coordinates and colour, so 639 means 640 columns. The aspect
    // pair is a ratio: 7750 to 10000 on EGA, and equal numbers on VGA for square pixels.
    const AdapterCase cases[] = {
        {DriverCga, 4, 639, 199, 1, 4167, 10000, false},
        {DriverEga, 1, 639, 349, 15, 7750, 10000, true},
        {DriverEga64, 1, 639, 349, 3, 7750, 10000, false},
        {DriverEgaMono, 0, 639, 349, 1, 7750, 10000, true},
        {DriverHercules, 0, 719, 347, 1, 7500, 10000, true},
        {DriverVga, 2, 639, 479, 15, 10000, 10000, true},
    };
    for (const AdapterCase& c : cases) {
        SCOPED_TRACE(c.driver);
        // initgraph takes both by reference, so it gets copies and not the constant table.
        int driver = c.driver, mode = c.mode;
        initgraph(driver, mode, "");
        ASSERT_EQ(graphresult(), 0);
        EXPECT_EQ(getmaxx(), c.maxX);
        EXPECT_EQ(getmaxy(), c.maxY);
        EXPECT_EQ(getmaxcolor(), c.maxColour);
        int xasp = 0, yasp = 0;
        getaspectratio(xasp, yasp);
        EXPECT_EQ(xasp, c.xasp);
        EXPECT_EQ(yasp, c.yasp);
        // Selecting page 1 is the probe for a second page: the error code stays 0 only on adapters
        // that have one.
        setactivepage(1);
        EXPECT_EQ(graphresult() == 0, c.secondPage);
        closegraph();
    }
}

TEST(Graphics, RefusesUnknownDriversAndModes)
{
    for (int code : {2, 6, 8, 10}) {
        int driver = code, mode = 0;
        initgraph(driver, mode, "");
        EXPECT_LT(graphresult(), 0) << code;
    }
    int driver = DriverEga, mode = 2;
    initgraph(driver, mode, "");
    // Reading graphresult clears the error in the BGI interface, so the code is kept for the two
    // checks that need it.
    const int result = graphresult();
    EXPECT_LT(result, 0);
    EXPECT_STRNE(grapherrormsg(result), grapherrormsg(0));
    EXPECT_EQ(registerbgidriver(DriverHercules), DriverHercules);
    EXPECT_LT(registerbgidriver(2), 0);
}

TEST(Graphics, DetectsVgaInAScriptedRun)
{
    // Starting from -1, which is neither expected value, shows that the call sets both.
    int driver = -1, mode = -1;
    detectgraph(driver, mode);
    EXPECT_EQ(driver, DriverVga);
    EXPECT_EQ(mode, 2);
}

TEST(Graphics, ThinLinesSetTheNearestPixelOfEachStep)
{
    StartGraphics(DriverVga, 2);
    setcolor(4);
    line(10, 10, 20, 10);
    line(30, 10, 30, 15);
    // y rises by 0.5 for each x: 10, 10.5, 11, 11.5, 12. The halves round to the larger y, giving
    // 10, 11, 11, 12, 12.
    line(40, 10, 44, 12);  // slope 1/2: halves go up
    std::set<std::pair<int, int>> expected;
    for (int x = 10; x <= 20; ++x)
        expected.insert({x, 10});
    for (int y = 10; y <= 15; ++y)
        expected.insert({30, y});
    for (auto p : {std::pair{40, 10}, {41, 11}, {42, 11}, {43, 12}, {44, 12}})
        expected.insert(p);
    EXPECT_EQ(PixelsOf(4), expected);
    // The two directions of one line cover the same end points.
    cleardevice();
    line(100, 100, 0, 0);
    EXPECT_EQ(getpixel(0, 0), 4);
    EXPECT_EQ(getpixel(100, 100), 4);
    EXPECT_EQ(getpixel(50, 50), 4);
    EXPECT_EQ(PixelsOf(4).size(), 101u);
}

TEST(Graphics, LineLeavesTheCurrentPositionAlone)
{
    StartGraphics(DriverEga, 1);
    moveto(5, 6);
    // Unlike lineto in the same interface, line takes both end points and must not move the
    // current position. The relative move then starts from (5, 6) and ends at (8, 4).
    line(0, 0, 100, 100);
    EXPECT_EQ(getx(), 5);
    EXPECT_EQ(gety(), 6);
    moverel(3, -2);
    EXPECT_EQ(getx(), 8);
    EXPECT_EQ(gety(), 4);
}

TEST(Graphics, ThickLinesAreThreePixelsAcrossTheMajorAxis)
{
    StartGraphics(DriverVga, 2);
    setcolor(2);
    setlinestyle(0, 0, 3);
    // Thickness adds pixels across the line but none beyond its ends: this one stays five columns
    // long, 10 to 14, and is three rows high.
    line(10, 20, 14, 20);   // horizontal: rows 19..21
    line(50, 30, 50, 32);   // vertical: columns 49..51
    line(100, 100, 101, 104);  // steep: spread along x
    std::set<std::pair<int, int>> expected;
    for (int x = 10; x <= 14; ++x)
        for (int y = 19; y <= 21; ++y)
            expected.insert({x, y});
    for (int y = 30; y <= 32; ++y)
        for (int x = 49; x <= 51; ++x)
            expected.insert({x, y});
    // Steps of the steep line: y 100..104, x = 100 + round(i / 4) -> 100,100,101,101,101
    const int centres[] = {100, 100, 101, 101, 101};
    for (int i = 0; i < 5; ++i)
        for (int dx = -1; dx <= 1; ++dx)
            expected.insert({centres[i] + dx, 100 + i});
    EXPECT_EQ(PixelsOf(2), expected);
    LineSettings settings{};
    getlinesettings(settings);
    EXPECT_EQ(settings.thickness, 3);
    // A refused thickness has to leave the earlier setting alone, so 3 is still in force
    // afterwards.
    setlinestyle(0, 0, 2);  // only 1 and 3 exist
    EXPECT_LT(graphresult(), 0);
    getlinesettings(settings);
    EXPECT_EQ(settings.thickness, 3);
}

TEST(Graphics, ViewportClipsAndOffsets)
{
    StartGraphics(DriverVga, 2);
    setcolor(15);
    setviewport(100, 50, 199, 149, 1);
    // The viewport adds 100 to x, so the line spans 50 to 400 on the screen. Clipping keeps 100 to
    // 199, which is 100 pixels; with clipping off further down, all 351 appear.
    line(-50, 10, 300, 10);  // relative: row 60, clipped to 100..199
    auto lit = PixelsOf(15);
    ASSERT_EQ(lit.size(), 100u);
    EXPECT_EQ(*lit.begin(), (std::pair{100, 60}));
    EXPECT_EQ(*lit.rbegin(), (std::pair{199, 60}));

    // A thick line just outside the edge shows its one row that is inside.
    cleardevice();
    setlinestyle(0, 0, 3);
    // Row -2 is screen row 48, and its three rows 47 to 49 all lie above the viewport's top at 50.
    // One row lower they are 48 to 50, so clipping must work on the pixels of the thick line, not
    // on its centre.
    line(0, -2, 50, -2);
    EXPECT_TRUE(PixelsOf(15).empty());
    line(0, -1, 50, -1);
    lit = PixelsOf(15);
    EXPECT_EQ(lit.size(), 51u);
    EXPECT_EQ(lit.begin()->second, 50);

    // Without clipping the same line reaches outside the viewport.
    cleardevice();
    setlinestyle(0, 0, 1);
    setviewport(100, 50, 199, 149, 0);
    line(-50, 10, 300, 10);
    EXPECT_EQ(PixelsOf(15).size(), 351u);
}

TEST(Graphics, LinesFromFarOutsideDrawTheirVisiblePart)
{
    StartGraphics(DriverVga, 2);
    setcolor(9);
    // The ends are 4,000,000,000 apart, more than a 32-bit int holds, so the difference has to be
    // taken in a wider type. What remains visible is one full row of 640.
    line(-2000000000, 240, 2000000000, 240);
    EXPECT_EQ(PixelsOf(9).size(), 640u);
    cleardevice();
    line(320, -32768, 320, 32767);
    EXPECT_EQ(PixelsOf(9).size(), 480u);
    cleardevice();
    // A diagonal through the screen from far away keeps its slope.
    line(-10000, -10000, 10000, 10000);
    for (int i = 0; i < 480; i += 37)
        EXPECT_EQ(getpixel(i, i), 9) << i;
}

TEST(Graphics, SetViewportRefusesRectanglesOffTheScreen)
{
    StartGraphics(DriverEga, 1);
    setviewport(10, 10, 20, 20, 1);
    // 640 is one past the last column. Neither this rectangle nor the next, whose left is beyond
    // its right, may replace the valid one set first.
    setviewport(0, 0, 640, 349, 1);
    EXPECT_LT(graphresult(), 0);
    setviewport(30, 10, 20, 20, 1);
    EXPECT_LT(graphresult(), 0);
    ViewportSettings v{};
    getviewsettings(v);
    EXPECT_EQ(v.left, 10);
    EXPECT_EQ(v.right, 20);
    EXPECT_EQ(v.clip, 1);
}

TEST(Graphics, ClearViewportClearsOnlyItAndMovesToItsOrigin)
{
    StartGraphics(DriverVga, 2);
    setcolor(3);
    for (int y = 0; y < 100; ++y)
        line(0, y, 99, y);
    setviewport(10, 10, 19, 19, 1);
    moveto(5, 5);
    clearviewport();
    EXPECT_EQ(getx(), 0);
    EXPECT_EQ(gety(), 0);
    // The lines filled a square of 100 by 100, and the viewport of 10 by 10 inside it was cleared,
    // which leaves 9900 pixels.
    EXPECT_EQ(PixelsOf(3).size(), 100u * 100u - 100u);
    EXPECT_EQ(getpixel(0, 0), 0);        // (10, 10) absolute
    // Negative coordinates reach outside the viewport: reading is not held back by the clipping
    // that applies to drawing.
    EXPECT_EQ(getpixel(-1, -1), 3);      // (9, 9) absolute
    cleardevice();
    EXPECT_TRUE(PixelsOf(3).empty());
}

TEST(Graphics, PagesAreDrawnAndShownSeparately)
{
    StartGraphics(DriverVga, 2);
    setactivepage(1);
    setcolor(5);
    line(0, 0, 9, 0);
    // BiosReadPixel names its page in the first argument, so both pages can be checked whichever
    // one is active.
    EXPECT_EQ(BiosReadPixel(1, 5, 0), 5);
    EXPECT_EQ(BiosReadPixel(0, 5, 0), 0);
    setactivepage(0);
    EXPECT_EQ(getpixel(5, 0), 0);
    // The picture shown is the visual page, whichever page is drawn on.
    int width = 0, height = 0;
    std::vector<uint8_t> rgb = platform::VisibleRgb(width, height);
    // Three bytes make a pixel, so index 15 is the red of x = 5 in the top row. It stays 0 while
    // page 0 is shown, although page 1 already has the line.
    EXPECT_EQ(rgb[15], 0);
    setvisualpage(1);
    rgb = platform::VisibleRgb(width, height);
    EXPECT_EQ((std::vector<uint8_t>(rgb.begin() + 15, rgb.begin() + 18)), (std::vector<uint8_t>{170, 0, 170}));
    setvisualpage(2);
    EXPECT_LT(graphresult(), 0);
}

TEST(Graphics, XorImageTwiceRestoresTheScreen)
{
    StartGraphics(DriverVga, 2);
    setcolor(15);
    line(0, 0, 24, 24);
    line(0, 0, 8, 15);
    // An image is a header of four bytes followed by one byte for each pixel, here 4 + 625. The
    // image tests below index into the buffer by this layout.
    ASSERT_EQ(imagesize(0, 0, 24, 24), 4u + 25u * 25u);
    std::vector<unsigned char> image(imagesize(0, 0, 24, 24));
    getimage(0, 0, 24, 24, image.data());
    const auto arrow = PixelsOf(15);

    cleardevice();
    setcolor(6);
    for (int y = 90; y < 140; y += 2)
        line(90, y, 140, y);
    const auto before6 = PixelsOf(6);
    // The last argument 1 combines by exclusive or, while 0 copies. Since (u ^ 15) ^ 15 is u
    // again, drawing the image a second time brings back what lay under it.
    putimage(100, 100, image.data(), 1);
    // Where the arrow lands on colour 6 the pixel becomes 15 ^ 6 = 9.
    size_t changed = 0;
    for (auto [x, y] : arrow) {
        const int under = before6.count({x + 100, y + 100}) ? 6 : 0;
        EXPECT_EQ(getpixel(x + 100, y + 100), under ^ 15);
        ++changed;
    }
    EXPECT_EQ(changed, arrow.size());
    putimage(100, 100, image.data(), 1);
    EXPECT_EQ(PixelsOf(6), before6);
    EXPECT_TRUE(PixelsOf(15).empty());
    EXPECT_TRUE(PixelsOf(9).empty());

    // COPY puts the image as it was, background included.
    putimage(100, 100, image.data(), 0);
    for (auto [x, y] : arrow)
        EXPECT_EQ(getpixel(x + 100, y + 100), 15);
    // Row 100 was colour 6 up to x = 140, and (24, 0) of the image is background. A copy therefore
    // has to write 0 here, where the exclusive or would have left 6.
    EXPECT_EQ(getpixel(124, 100), 0);
}

TEST(Graphics, ImagesAreClippedToTheScreen)
{
    StartGraphics(DriverVga, 2);
    setcolor(1);
    for (int y = 0; y < 10; ++y)
        line(0, y, 9, y);
    std::vector<unsigned char> image(imagesize(0, 0, 9, 9));
    getimage(0, 0, 9, 9, image.data());
    // Viewport clipping is switched off, so the edge of the screen is the only bound left to stop
    // the image.
    setviewport(0, 0, getmaxx(), getmaxy(), 0);
    putimage(635, 475, image.data(), 0);  // runs off the right and bottom
    EXPECT_EQ(getpixel(639, 479), 1);
    EXPECT_EQ(getpixel(634, 475), 0);
    // Reading beyond the screen gives colour 0.
    getimage(635, 475, 644, 484, image.data());
    EXPECT_EQ(image[4 + 0], 1);
    // Offset 4 + 99 is the image's last pixel, (9, 9), read from (644, 484) beyond the screen. The
    // first pixel comes from (635, 475), which is still on it.
    EXPECT_EQ(image[4 + 9 * 10 + 9], 0);
}

TEST(Graphics, HerculesMemoryInterleavesFourBanks)
{
    StartGraphics(DriverHercules, 0);
    setcolor(1);
    putpixel(0, 0, 1);
    putpixel(9, 1, 1);
    putpixel(719, 4, 1);
    putpixel(3, 347, 1);
    const uint8_t* memory = HerculesVideoMemory();
    // Row y lies in bank y % 4, each 8192 bytes, at 90 * (y / 4) + x / 8, with the leftmost pixel
    // in the high bit. So (9, 1) is byte 1 of bank 1 with 0x80 >> 1, and (719, 4) is byte 179 of
    // bank 0 with its lowest bit.
    EXPECT_EQ(memory[0], 0x80);
    EXPECT_EQ(memory[8192 + 1], 0x40);
    EXPECT_EQ(memory[90 + 89], 0x01);
    EXPECT_EQ(memory[86 * 90 + 3 * 8192], 0x10);  // row 347 = 4 * 86 + 3
    int set = 0;
    for (int i = 0; i < 0x8000; ++i)
        set += __builtin_popcount(memory[i]);
    // Counting the bits of the whole 32 KB shows that the four pixels touched no other place.
    EXPECT_EQ(set, 4);
    // The two rows beyond the picture exist for the dump and stay clear.
    EXPECT_EQ(BiosReadPixel(0, 0, 349), 0);
    EXPECT_EQ(BiosReadPixel(0, 0, 350), 0);
}

TEST(Graphics, ShotsUseTheDumpColours)
{
    StartGraphics(DriverVga, 2);
    putpixel(0, 0, 6);
    putpixel(1, 0, 12);
    const std::string path = "/tmp/varilume-platform-shot-" + std::to_string(getpid()) + ".ppm";
    ASSERT_TRUE(platform::WriteVisiblePpm(path));
    const std::string data = platform_test::ReadFile(path);
    const std::string header = "P6\n640 480\n255\n";
    ASSERT_EQ(data.size(), header.size() + 640u * 480u * 3u);
    EXPECT_EQ(data.substr(0, header.size()), header);
    // The length is given because the text contains a zero byte, at which a plain C string would
    // end.
    EXPECT_EQ(data.substr(header.size(), 6), std::string("\xAA\xAA\x00\xFF\x55\x55", 6));

    StartGraphics(DriverCga, 4);
    putpixel(0, 0, 1);
    ASSERT_TRUE(platform::WriteVisiblePpm(path));
    const std::string cga = platform_test::ReadFile(path);
    const std::string cgaHeader = "P6\n640 200\n255\n";
    EXPECT_EQ(cga.substr(0, cgaHeader.size()), cgaHeader);
    EXPECT_EQ(cga.substr(cgaHeader.size(), 6), std::string("\xFF\xFF\xFF\x00\x00\x00", 6));
    std::remove(path.c_str());
}

TEST(Graphics, NothingIsDrawnWhileGraphicsIsOff)
{
    StartGraphics(DriverVga, 2);
    closegraph();
    setcolor(15);
    line(0, 0, 10, 0);
    putpixel(5, 5, 15);
    closegraph();  // twice is harmless
    // The pages are read directly, since the drawing calls must leave no mark once graphics is
    // closed.
    EXPECT_EQ(BiosReadPixel(0, 0, 0), 0);
    EXPECT_EQ(BiosReadPixel(0, 5, 5), 0);
}

}  // namespace
