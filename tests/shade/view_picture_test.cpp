// The view window's picture drawn into a picture used before (a drag's steps
// use one picture over and over): it is the picture drawn into a new one, in
// every style and after a picture of another size or style, and the screen
// and its K-times picture are as they were before it was drawn.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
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

void ExpectSame(const ShadePicture& want, const ShadePicture& got, const std::string& label)
{
    EXPECT_EQ(want.width, got.width) << label;
    EXPECT_EQ(want.height, got.height) << label;
    ASSERT_EQ(want.pixels.size(), got.pixels.size()) << label;
    EXPECT_EQ(std::memcmp(want.pixels.data(), got.pixels.data(), want.pixels.size() * sizeof(ShadeRgba)), 0) << label;
    ASSERT_EQ(want.depth.size(), got.depth.size()) << label;
    EXPECT_EQ(std::memcmp(want.depth.data(), got.depth.data(), want.depth.size() * sizeof(float)), 0) << label;
    EXPECT_EQ(want.slope, got.slope) << label;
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

}  // namespace
