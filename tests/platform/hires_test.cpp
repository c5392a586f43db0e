// The picture at K times the resolution: at K = 1 it is the adapter's
// screen; at K = 2 and 3 text and pixels are their blocks, thin lines stay
// one pixel wide near the scaled adapter line, thick lines are 3K across,
// and images taken with getimage bring their K-times pixels back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "platform_test_support.h"

namespace {

using platform_test::StartGraphics;

struct HiResPicture {
    int width, height;
    std::vector<uint8_t> pixels;
    int at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

HiResPicture Shown()
{
    HiResPicture p{0, 0, {}};
    const uint8_t* page = GraphicsHiResPage(p.width, p.height);
    if (page != nullptr)
        p.pixels.assign(page, page + static_cast<size_t>(p.width) * p.height);
    return p;
}

// The adapter's page in view, each pixel as its k x k block.
HiResPicture AdapterScaled(int k)
{
    const platform::GraphicsState& g = platform::Graphics();
    const int w = getmaxx() + 1, h = getmaxy() + 1;
    HiResPicture p{w * k, h * k, std::vector<uint8_t>(static_cast<size_t>(w) * k * h * k)};
    for (int y = 0; y < h * k; ++y)
        for (int x = 0; x < w * k; ++x)
            p.pixels[static_cast<size_t>(y) * p.width + x] = g.pages[g.visual][static_cast<size_t>(y / k) * w + x / k];
    return p;
}

// A bit of everything the program draws: frames, clears, text, pixels, an
// image put back with exclusive or, on both pages.
void DrawScene()
{
    setcolor(10);
    line(0, 0, 200, 60);
    setlinestyle(1, 0, 3);
    line(5, 100, 300, 140);
    setlinestyle(SolidLine, 0, 1);
    setviewport(20, 30, 300, 200, 1);
    clearviewport();
    setcolor(12);
    moveto(4, 4);
    outtext("Get Function");
    settextstyle(DefaultFont, 1, 2);
    moveto(100, 150);
    outtext("V");
    settextstyle(DefaultFont, 0, 1);
    putpixel(250, 20, 14);
    std::vector<uint8_t> image(imagesize(0, 0, 30, 20));
    getimage(0, 0, 30, 20, image.data());
    putimage(40, 60, image.data(), XorPut);
    putimage(-10, 150, image.data(), CopyPut);   // clipped on the left
    setviewport(0, 0, getmaxx(), getmaxy(), 1);
    setactivepage(1);
    line(0, 10, 50, 10);
    setactivepage(0);
}

TEST(HiRes, NoneIsKeptInAScriptedRunUntilAsked)
{
    StartGraphics(DriverVga, 2);
    EXPECT_EQ(GraphicsHiResScale(), 0);
    int w = -1, h = -1;
    EXPECT_EQ(GraphicsHiResPage(w, h), nullptr);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST(HiRes, AtScaleOneItIsTheAdaptersScreenOnEveryAdapter)
{
    const std::pair<int, int> adapters[] = {{DriverCga, 4}, {DriverEga, 1}, {DriverHercules, 0}, {DriverVga, 2}};
    for (auto [driver, mode] : adapters) {
        SCOPED_TRACE(driver);
        GraphicsSetHiResScale(1);
        StartGraphics(driver, mode);
        DrawScene();
        const HiResPicture shown = Shown();
        EXPECT_EQ(shown.width, getmaxx() + 1);
        EXPECT_EQ(shown.height, getmaxy() + 1);
        EXPECT_EQ(shown.pixels, AdapterScaled(1).pixels);
        setvisualpage(1);
        EXPECT_EQ(Shown().pixels, AdapterScaled(1).pixels);
        GraphicsSetHiResScale(0);
    }
}

TEST(HiRes, TextIsTheFontScaledAndPixelsAreBlocks)
{
    for (int k : {2, 3}) {
        SCOPED_TRACE(k);
        GraphicsSetHiResScale(k);
        StartGraphics(DriverVga, 2);
        setviewport(10, 20, 400, 300, 1);
        setcolor(15);
        moveto(0, 0);
        outtext("Redraw, Quit 0123 (u, v)");
        settextstyle(DefaultFont, 0, 2);
        settextjustify(CentreText, TopText);
        moveto(200, 40);
        outtext("Sampling");
        settextstyle(DefaultFont, 1, 1);
        moveto(380, 200);
        outtext("Xyz");
        putpixel(5, 100, 9);
        putpixel(-20, 100, 9);   // outside the viewport: nowhere
        EXPECT_EQ(Shown().pixels, AdapterScaled(k).pixels);
        GraphicsSetHiResScale(0);
    }
}

TEST(HiRes, ThinLinesStayOnePixelWideWithinAPixelOfTheAdaptersLine)
{
    // Lines in the top-left corner, looked at there only.
    constexpr int Corner = 120;
    std::mt19937 random(5);
    for (int k : {2, 3}) {
        SCOPED_TRACE(k);
        GraphicsSetHiResScale(k);
        StartGraphics(DriverVga, 2);
        const int size = Corner * k;
        for (int n = 0; n < 150; ++n) {
            cleardevice();
            const int x1 = static_cast<int>(random() % Corner), y1 = static_cast<int>(random() % Corner);
            const int x2 = static_cast<int>(random() % Corner), y2 = static_cast<int>(random() % Corner);
            line(x1, y1, x2, y2);
            const HiResPicture shown = Shown();
            const bool xMajor = std::abs(x2 - x1) >= std::abs(y2 - y1);
            // One pixel across the major axis at every step between the ends' blocks.
            const int from = k * std::min(xMajor ? x1 : y1, xMajor ? x2 : y2) + k / 2;
            const int to = k * std::max(xMajor ? x1 : y1, xMajor ? x2 : y2) + k / 2;
            for (int major = 0; major < size; ++major) {
                int across = 0;
                for (int minor = 0; minor < size; ++minor)
                    across += (xMajor ? shown.at(major, minor) : shown.at(minor, major)) != 0;
                ASSERT_EQ(across, major >= from && major <= to ? 1 : 0) << x1 << "," << y1 << " " << x2 << "," << y2;
            }
            // Every pixel lit lies within one adapter pixel of the adapter's line.
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) {
                    if (shown.at(x, y) == 0)
                        continue;
                    bool near = false;
                    for (int dy = -1; dy <= 1 && !near; ++dy)
                        for (int dx = -1; dx <= 1 && !near; ++dx)
                            near = getpixel(x / k + dx, y / k + dy) != 0;
                    ASSERT_TRUE(near) << x << "," << y << " of " << x1 << "," << y1 << " " << x2 << "," << y2;
                }
        }
        GraphicsSetHiResScale(0);
    }
}

TEST(HiRes, APolylineDrawsWhatItsRunOfLinesDraws)
{
    // Walks of small steps with jumps now and then, some far out, under a
    // viewport that clips and one that does not: on the K-times page the
    // thin solid polyline sets exactly the pixels of its lines drawn one by one.
    std::mt19937 random(9);
    for (int k : {2, 3}) {
        SCOPED_TRACE(k);
        GraphicsSetHiResScale(k);
        StartGraphics(DriverEga, 1);
        for (int round = 0; round < 40; ++round) {
            setviewport(30 + round, 20, 400, 300 - round, round % 2);
            std::vector<int> points;
            int x = 100, y = 100;
            for (int i = 0; i < 300; ++i) {
                points.push_back(x);
                points.push_back(y);
                const int jump = static_cast<int>(random() % 20);
                if (jump == 0) {
                    x = static_cast<int>(random() % 800) - 200;
                    y = static_cast<int>(random() % 600) - 150;
                } else if (jump == 1) {
                    x = static_cast<int>(random()) / 2;
                } else {
                    x += static_cast<int>(random() % 7) - 3;
                    y += static_cast<int>(random() % 7) - 3;
                }
            }
            const int count = static_cast<int>(points.size() / 2);
            cleardevice();
            drawpoly(count, points.data());
            const HiResPicture polyline = Shown();
            cleardevice();
            for (int i = 0; i + 1 < count; ++i)
                line(points[2 * i], points[2 * i + 1], points[2 * i + 2], points[2 * i + 3]);
            ASSERT_EQ(polyline.pixels, Shown().pixels) << "round " << round;
        }
        GraphicsSetHiResScale(0);
    }
}

TEST(HiRes, ThickLinesAreThreeTimesKAcrossAndClipLikeTheScreen)
{
    GraphicsSetHiResScale(2);
    StartGraphics(DriverVga, 2);
    setlinestyle(SolidLine, 0, 3);
    line(10, 20, 14, 20);
    // The adapter's rows 19 .. 21 are rows 38 .. 43 here, from column 20 + 1
    // (the first block's centre) to 28 + 1.
    const HiResPicture shown = Shown();
    for (int y = 36; y <= 45; ++y)
        for (int x = 18; x <= 32; ++x)
            EXPECT_EQ(shown.at(x, y) != 0, y >= 38 && y <= 43 && x >= 21 && x <= 29) << x << "," << y;
    // Clipped to the viewport's blocks, as the screen is to the viewport.
    cleardevice();
    setviewport(100, 100, 110, 110, 1);
    line(-50, 5, 50, 5);
    const HiResPicture clipped = Shown();
    for (int y = 0; y < clipped.height; ++y)
        for (int x = 0; x < clipped.width; ++x)
            if (clipped.at(x, y) != 0) {
                ASSERT_GE(x, 200);
                ASSERT_LE(x, 221);
            }
    EXPECT_NE(clipped.at(200, 2 * 105), 0);
    EXPECT_NE(clipped.at(221, 2 * 105), 0);
    GraphicsSetHiResScale(0);
}

TEST(HiRes, ImagesBringTheirKTimesPixelsBack)
{
    GraphicsSetHiResScale(3);
    StartGraphics(DriverVga, 2);
    setcolor(15);
    line(0, 0, 24, 24);
    line(0, 0, 8, 12);
    std::vector<uint8_t> arrow(imagesize(0, 0, 24, 24));
    getimage(0, 0, 24, 24, arrow.data());
    const HiResPicture drawn = Shown();
    cleardevice();
    setcolor(4);
    line(0, 40, 300, 40);
    const HiResPicture background = Shown();

    // Exclusive or twice gives the background back; once, it is the
    // background with the sharp arrow's pixels flipped.
    putimage(100, 30, arrow.data(), XorPut);
    const HiResPicture once = Shown();
    for (int y = 0; y < 25 * 3; ++y)
        for (int x = 0; x < 25 * 3; ++x)
            ASSERT_EQ(once.at(300 + x, 90 + y), background.at(300 + x, 90 + y) ^ drawn.at(x, y)) << x << "," << y;
    putimage(100, 30, arrow.data(), XorPut);
    EXPECT_EQ(Shown().pixels, background.pixels);

    // A copy puts back the thin lines, not the adapter's pixels scaled up.
    putimage(0, 0, arrow.data(), CopyPut);
    const HiResPicture copied = Shown();
    for (int y = 0; y < 25 * 3; ++y)
        for (int x = 0; x < 25 * 3; ++x)
            ASSERT_EQ(copied.at(x, y), drawn.at(x, y));

    // A buffer the program changed since is put as its own pixels, scaled.
    arrow[4] ^= 7;
    cleardevice();
    putimage(0, 0, arrow.data(), CopyPut);
    EXPECT_EQ(Shown().pixels, AdapterScaled(3).pixels);
    GraphicsSetHiResScale(0);
}

TEST(HiRes, TakenUpLateItStartsAsTheScreenScaled)
{
    StartGraphics(DriverEga, 1);
    DrawScene();
    GraphicsSetHiResScale(2);
    EXPECT_EQ(GraphicsHiResScale(), 2);
    EXPECT_EQ(Shown().pixels, AdapterScaled(2).pixels);
    setvisualpage(1);
    EXPECT_EQ(Shown().pixels, AdapterScaled(2).pixels);
    GraphicsSetHiResScale(0);
    EXPECT_EQ(GraphicsHiResScale(), 0);
}

// DrawScene at k from the start: both pages as the K-times picture shows them.
std::vector<uint8_t> BothPagesDrawnAt(int k, void (*scene)())
{
    GraphicsSetHiResScale(k);
    StartGraphics(DriverEga, 1);
    scene();
    std::vector<uint8_t> pixels = Shown().pixels;
    setvisualpage(1);
    const std::vector<uint8_t> second = Shown().pixels;
    pixels.insert(pixels.end(), second.begin(), second.end());
    setvisualpage(0);
    GraphicsSetHiResScale(0);
    return pixels;
}

// DrawScene, then a session of the pick cursor and a turned picture over it:
// the cursor moved with exclusive or, the view window cleared and drawn
// again, the page cleared and drawn on afresh.
void SessionScene()
{
    DrawScene();
    std::vector<uint8_t> arrow(imagesize(0, 0, 24, 24));
    setcolor(15);
    line(0, 0, 24, 24);
    getimage(0, 0, 24, 24, arrow.data());
    for (int i = 0; i < 30; ++i) {
        putimage(100 + 3 * i, 80 + i, arrow.data(), XorPut);
        putimage(100 + 3 * i, 80 + i, arrow.data(), XorPut);
    }
    putimage(200, 90, arrow.data(), XorPut);
    for (int turn = 0; turn < 5; ++turn) {
        setviewport(30, 40, 400, 300, 1);
        clearviewport();
        setcolor(5);
        const int points[] = {10, 10, 200 + turn * 20, 40, 60, 250, 10, 10};
        drawpoly(4, points);
        setlinestyle(1, 0, 1);   // dotted
        line(0, 0, 370, 260 - turn);
        setlinestyle(SolidLine, 0, 1);
        setviewport(0, 0, getmaxx(), getmaxy(), 1);
    }
    setactivepage(1);
    cleardevice();
    setcolor(3);
    line(600, 0, 0, 340);
    putimage(10, 10, arrow.data(), CopyPut);
    setactivepage(0);
}

TEST(HiRes, KeptStepsDrawThePictureAgainAtANewScaleAsIfDrawnThere)
{
    for (void (*scene)() : {DrawScene, SessionScene}) {
        const std::vector<uint8_t> atThree = BothPagesDrawnAt(3, scene);
        for (int first : {0, 2, 4}) {
            SCOPED_TRACE(first);
            GraphicsKeepSteps(true);
            GraphicsSetHiResScale(first);
            StartGraphics(DriverEga, 1);
            scene();
            GraphicsSetHiResScale(3);
            std::vector<uint8_t> again = Shown().pixels;
            setvisualpage(1);
            const std::vector<uint8_t> second = Shown().pixels;
            again.insert(again.end(), second.begin(), second.end());
            setvisualpage(0);
            EXPECT_EQ(again, atThree);
            GraphicsSetHiResScale(0);
            GraphicsKeepSteps(false);
        }
    }
}

TEST(HiRes, APageDrawnOnBeforeStepsWereKeptIsScaledUpUntilCleared)
{
    StartGraphics(DriverVga, 2);
    DrawScene();
    GraphicsKeepSteps(true);
    GraphicsSetHiResScale(2);
    EXPECT_EQ(Shown().pixels, AdapterScaled(2).pixels);
    GraphicsSetHiResScale(0);
    // Cleared, its steps are all of it: a new K draws a thin line thin.
    cleardevice();
    setcolor(15);
    line(0, 0, 300, 100);
    GraphicsSetHiResScale(2);
    const HiResPicture shown = Shown();
    int lit = 0;
    for (uint8_t p : shown.pixels)
        lit += p != 0;
    EXPECT_EQ(lit, 2 * 300 + 1);
    GraphicsSetHiResScale(0);
    GraphicsKeepSteps(false);
}

// Turn after turn the view window drawn again, kept, drawn over for a moment
// and put back, as a drag in the shaded styles does: more turns than the kept
// steps could hold if each left its image behind, and a new K still draws the
// last turn's line one pixel wide.
TEST(HiRes, AViewWindowKeptAndPutBackTurnAfterTurnStaysSharpAtANewScale)
{
    StartGraphics(DriverVga, 2);
    GraphicsKeepSteps(true);
    cleardevice();
    std::vector<uint8_t> window(imagesize(20, 20, 619, 459));
    for (int turn = 0; turn < 300; ++turn) {
        setviewport(20, 20, 619, 459, 1);
        clearviewport();
        setcolor(5);
        line(0, 0, 300, 100);
        setviewport(0, 0, getmaxx(), getmaxy(), 1);
        getimage(20, 20, 619, 459, window.data());
        setcolor(14);
        line(40, 50, 500, 60 + turn % 100);
        putimage(20, 20, window.data(), CopyPut);
    }
    GraphicsSetHiResScale(2);
    const HiResPicture shown = Shown();
    EXPECT_EQ(std::count(shown.pixels.begin(), shown.pixels.end(), 5), 2 * 300 + 1);
    EXPECT_EQ(std::count(shown.pixels.begin(), shown.pixels.end(), 14), 0);
    GraphicsSetHiResScale(0);
    GraphicsKeepSteps(false);
}

// The true-colour layer: a layer set is shown in place of the one before,
// which comes back to the caller as it was given, without the hole the pick
// cursor made in it; the one shown has the hole, and loses it with the cursor.
TEST(HiRes, ALayerSetHandsBackTheOneShownAsItWasGiven)
{
    GraphicsSetHiResScale(2);
    StartGraphics(DriverVga, 2);
    setcolor(15);
    line(0, 0, 9, 9);
    std::vector<uint8_t> arrow(imagesize(0, 0, 9, 9));
    getimage(0, 0, 9, 9, arrow.data());
    cleardevice();
    const auto opaque = [](int left, int top, int width, int height, uint8_t shade) {
        GraphicsLayer layer{left, top, width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
        for (size_t i = 0; i < layer.rgba.size(); ++i)
            layer.rgba[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(shade + i);
        return layer;
    };
    GraphicsLayer first = opaque(20, 20, 40, 30, 1);
    const GraphicsLayer firstGiven = first;
    GraphicsSetLayer(first);
    EXPECT_TRUE(first.rgba.empty());  // none was shown

    // The arrow at adapter pixel (14, 14): its K-times line from the centre
    // of its first block, (29, 29), over the layer's corner at (20, 20).
    GraphicsCursorShown(arrow.data(), 14, 14);
    const auto holes = [] {
        const GraphicsLayer& shown = *GraphicsShownLayer();
        std::vector<std::pair<int, int>> at;
        for (int y = 0; y < shown.height; ++y)
            for (int x = 0; x < shown.width; ++x)
                if (shown.rgba[(static_cast<size_t>(y) * shown.width + x) * 4 + 3] == 0)
                    at.emplace_back(x, y);
        return at;
    };
    // The arrow's diagonal, K pixels a step, within the layer.
    const std::vector<std::pair<int, int>> diagonal = holes();
    ASSERT_FALSE(diagonal.empty());
    for (const auto& [x, y] : diagonal)
        EXPECT_EQ(x, y);
    EXPECT_EQ(diagonal.front(), std::make_pair(9, 9));

    GraphicsLayer second = opaque(20, 20, 40, 30, 7);
    const GraphicsLayer secondGiven = second;
    GraphicsSetLayer(second);
    EXPECT_EQ(second.rgba, firstGiven.rgba);
    EXPECT_EQ(second.left, 20);
    EXPECT_EQ(second.width, 40);
    EXPECT_EQ(holes(), diagonal);
    GraphicsCursorHidden();
    EXPECT_EQ(GraphicsShownLayer()->rgba, secondGiven.rgba);
    GraphicsSetHiResScale(0);
}

}  // namespace
