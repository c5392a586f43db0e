// The view window's picture drawn into a picture used before (a drag's steps
// use one picture over and over): it is the picture drawn into a new one, in
// every style and after a picture of another size or style, and the screen
// and its K-times picture are as they were before it was drawn. The overlay
// of the screen's view window is the plain one kept here, pixel by pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "shade/shade.h"
#include "ui/ui.h"
#include "ui/ui_test_support.h"
#include "view/view.h"

namespace {

// Graphics sends the standard output to the null device: failures go to stderr.
const bool reporterInstalled = uitest::InstallFailureReporter();

constexpr int K = 2;

class ShadeViewPictureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        PlatformSetHeadless(true);
        FpeSetTrap();
        GrInit(DriverVga);
        GraphicsSetHiResScale(K);
    }
    static void TearDownTestSuite()
    {
        GraphicsSetHiResScale(0);
        GrClose();
    }

    // The example torus, drawn, its iso-lines stored.
    void SetUp() override
    {
        const char* texts[] = {"(0.5+0.25*cos(v))*cos(u)", "(0.5+0.25*cos(v))*sin(u)", "0.25*sin(v)"};
        for (std::size_t k = 0; k < 3; ++k) {
            std::snprintf(surface.Texts[k].data(), surface.Texts[k].size(), "%s", texts[k]);
            ExprText scratch = surface.Texts[k];
            surface.Trees[k] = ExprParse(scratch);
            ASSERT_NE(surface.Trees[k], nullptr);
        }
        settings = {0.0, 6.283185, 0.0, 6.283185, 30, 12, 0};
        IsoLineSizeTables(surface.ULines, surface.VLines, settings.NumOfIsoLines, settings.NumOfSamples);
        MatDefaultView(surface.ViewMat);
        surface.Loaded = true;
        ViewDrawPicture(surface, settings);
    }
    void TearDown() override
    {
        for (ExprTree*& tree : surface.Trees) {
            ExprFree(tree);
            tree = nullptr;
        }
    }

    SurfaceState surface;
    SamplingSettings settings;
};

struct Case {
    ShadeStyle style;
    int antiAlias;
    double scale;  // picture pixels per screen pixel
    ShadeAxes axes;
};

ShadeViewOptions Options(const Case& c)
{
    ShadeViewOptions view;
    view.look.style = c.style;
    view.look.antiAlias = c.antiAlias;
    view.axes = c.axes;
    view.scaleX = view.scaleY = c.scale;
    ShadeWindowSize(c.scale, c.scale, view.width, view.height);
    return view;
}

// Byte for byte (a depth's infinity and sign included).
template <typename T>
bool SameBytes(const std::vector<T>& a, const std::vector<T>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

void ExpectSame(const ShadePicture& want, const ShadePicture& got, const std::string& label)
{
    EXPECT_EQ(want.width, got.width) << label;
    EXPECT_EQ(want.height, got.height) << label;
    EXPECT_TRUE(SameBytes(want.pixels, got.pixels)) << label;
    EXPECT_TRUE(SameBytes(want.depth, got.depth)) << label;
    EXPECT_TRUE(SameBytes(want.slope, got.slope)) << label;
    EXPECT_EQ(want.depthSpan, got.depthSpan) << label;
}

std::vector<uint8_t> HiResPage()
{
    int width = 0, height = 0;
    const uint8_t* page = GraphicsHiResPage(width, height);
    return page != nullptr ? std::vector<uint8_t>(page, page + static_cast<std::size_t>(width) * height)
                           : std::vector<uint8_t>{};
}

TEST_F(ShadeViewPictureTest, APictureUsedBeforeGivesThePictureDrawnAfresh)
{
    // One after the other into the same picture: each style, larger and
    // smaller, the box axes drawn on the screen and taken away again.
    const Case cases[] = {
        {ShadeShaded, 2, K, ShadeAxesPlain},       {ShadeHidden, 1, K, ShadeAxesPlain},
        {ShadeShadedWire, 1, 1.5, ShadeAxesBox},   {ShadeWire, 1, K, ShadeAxesNone},
        {ShadeShaded, 1, K, ShadeAxesNone},        {ShadeWire, 2, 3, ShadeAxesPlain},
        {ShadeShadedWire, 2, K, ShadeAxesPlain},
    };
    ShadePicture reused;
    for (const Case& c : cases) {
        const std::string label = std::string(ShadeStyleName(c.style)) + " aa " + std::to_string(c.antiAlias) +
                                  " scale " + std::to_string(c.scale) + " axes " + std::to_string(c.axes);
        std::vector<unsigned char> screen(imagesize(0, 0, getmaxx(), getmaxy()));
        getimage(0, 0, getmaxx(), getmaxy(), screen.data());
        const std::vector<uint8_t> hiRes = HiResPage();

        ShadePicture fresh;
        ShadeViewPicture(surface, settings, Options(c), fresh);
        ShadeViewPicture(surface, settings, Options(c), reused);
        ExpectSame(fresh, reused, label);

        // What was drawn on the screen for it is gone again.
        std::vector<unsigned char> after(screen.size());
        getimage(0, 0, getmaxx(), getmaxy(), after.data());
        EXPECT_EQ(after, screen) << label;
        EXPECT_EQ(HiResPage(), hiRes) << label;
    }
}

// The overlay one picture pixel at a time: the page's pixel under its centre
// covers it in its palette colour unless it is the background.
void ReferenceOverlay(const std::vector<uint8_t>& page, int pageWidth, int k, int windowLeft, int windowTop,
                      const std::vector<ShadeRgba>& palette, const ShadeFrame& frame, ShadePicture& picture)
{
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const int px = static_cast<int>(std::floor((x + 0.5 - frame.left) / frame.scaleX * k));
            const int py = static_cast<int>(std::floor((y + 0.5 - frame.top) / frame.scaleY * k));
            if (px < 0 || py < 0 || px >= frame.windowWidth * k || py >= frame.windowHeight * k)
                continue;
            const uint8_t index = page[static_cast<std::size_t>(windowTop + py) * pageWidth + windowLeft + px];
            if (index != 0 && index < palette.size())
                picture.At(x, y) = palette[index];
        }
}

TEST(ShadeOverlayTest, ThePagesViewWindowCoversThePictureAsThePlainOverlayDoes)
{
    // A page of 73 x 41 at K = 3 with a view window of 19 x 11 screen pixels
    // at (5, 4): mostly background, a few runs and single pixels, colours
    // past the palette's end among them.
    constexpr int k = 3, pageWidth = 73 * k, pageHeight = 41 * k;
    std::mt19937 random(7);
    std::vector<uint8_t> page(static_cast<std::size_t>(pageWidth) * pageHeight, 0);
    for (int n = 0; n < 400; ++n) {
        const std::size_t at = random() % page.size();
        const std::size_t length = random() % 3 == 0 ? random() % 20 : 1;
        for (std::size_t i = at; i < std::min(page.size(), at + length); ++i)
            page[i] = static_cast<uint8_t>(random() % 20);
    }
    const std::vector<ShadeRgba> palette = {{0, 0, 0, 255}, {200, 10, 10, 255}, {10, 200, 10, 255},
                                            {10, 10, 200, 255}, {90, 90, 90, 255}, {250, 250, 0, 255},
                                            {0, 250, 250, 255}, {250, 0, 250, 255}, {128, 64, 32, 255},
                                            {32, 64, 128, 255}, {255, 255, 255, 255}, {1, 2, 3, 255}};
    struct Framing {
        double scaleX, scaleY, left, top;
        int width, height;
    };
    // As the window shows it, scaled up and down, centred in a larger
    // picture, and cut by a smaller one.
    const Framing framings[] = {{3, 3, 0, 0, 57, 33},       {1.5, 1.5, 0, 0, 29, 17},   {4.25, 3.5, 7.5, 3.25, 100, 60},
                                {0.75, 0.6, 2, 1, 16, 9},   {3, 3, -10, -4, 40, 20},    {2, 2.5, 1.1, 0.3, 23, 13}};
    for (const Framing& f : framings) {
        ShadeFrame frame;
        frame.scaleX = f.scaleX;
        frame.scaleY = f.scaleY;
        frame.left = f.left;
        frame.top = f.top;
        frame.width = f.width;
        frame.height = f.height;
        frame.windowLeft = 5;
        frame.windowTop = 4;
        frame.windowWidth = 19;
        frame.windowHeight = 11;
        ShadePicture want;
        want.width = f.width;
        want.height = f.height;
        want.pixels.assign(static_cast<std::size_t>(f.width) * f.height, ShadeRgba{7, 7, 7, 255});
        ShadePicture got = want;
        ReferenceOverlay(page, pageWidth, k, frame.windowLeft * k, frame.windowTop * k, palette, frame, want);
        ShadeOverlay(page.data(), pageWidth, k, frame.windowLeft * k, frame.windowTop * k, palette, frame, got);
        EXPECT_TRUE(SameBytes(want.pixels, got.pixels))
            << "scale " << f.scaleX << " x " << f.scaleY << " at " << f.left << ", " << f.top;
    }
}

}  // namespace
