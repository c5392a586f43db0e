// The pick cursor, driven by scripted keys and mouse events.
#include <cmath>

#include "ui/ui_script_support.h"

namespace {

const bool reporterInstalled = uitest::InstallFailureReporter();

// The process id keeps runs side by side from sharing a file. The script and the test that reads
// the shot must build this name in the same process.
std::string ShotPath()
{
    return ::testing::TempDir() + "varilume-ui-pick-" + std::to_string(::getpid()) + ".ppm";
}

// One key of the pick cursor and how it moves the cursor.
struct MoveCase {
    const char* key;  // script line
    int dx, dy;
};

// EachKeyMovesTheCursorByItsStep walks this table in the order in which Segments scripts it. The
// steps sum to zero and stay within 30 pixels of the start, so clamping at an edge cannot hide a
// wrong one.
const MoveCase moveCases[] = {
    {"key Home", -1, -1}, {"key Up", 0, -1},   {"key PgUp", 1, -1}, {"key Left", -1, 0},
    {"key Right", 1, 0},  {"key End", -1, 1},  {"key Down", 0, 1},  {"key PgDn", 1, 1},
    {"type 7", -10, -10}, {"type 8", 0, -10},  {"type 9", 10, -10}, {"type 4", -10, 0},
    {"type 6", 10, 0},    {"type 1", -10, 10}, {"type 2", 0, 10},   {"type 3", 10, 10},
    {"type 5", 0, 0},     {"key F1", 0, 0},    {"key Ins", 0, 0},   {"type +", 0, 0},
};

std::vector<uitest::ScriptSegment> Segments()
{
    std::vector<uitest::ScriptSegment> segments;
    segments.push_back({210, {"key Right Right Right Return"}});
    std::vector<std::string> moves;
    for (const MoveCase& m : moveCases) {
        // The Return ends the pick, so each row uses up exactly one GrPickPoint call, even a row
        // whose key does nothing.
        moves.push_back(m.key);
        moves.push_back("key Return");
    }
    segments.push_back({211, moves});
    segments.push_back({212, {"type q", "type 5", "key F1", "type Z", "key #10"}});
    // Each run overshoots its edge at ten pixels a key: 40 fours ask for 400 left from column 319,
    // 70 sixes for 700 right, 30 twos for 300 down from row 174, 40 eights for 400 up.
    segments.push_back({213, {"type " + std::string(40, '4'), "key Return", "type " + std::string(70, '6'),
                              "key Return", "type " + std::string(30, '2'), "key Return",
                              "type " + std::string(40, '8'), "key Return"}});
    // The shot comes before the Return, so it is taken while the pick still has its cursor on the
    // screen.
    segments.push_back({214, {"shot " + ShotPath(), "key Return"}});
    segments.push_back({215, {"click 100 50"}});
    segments.push_back({216, {"mouse 200 100 right", "key Return"}});
    segments.push_back({217, {"point 0.5 0.25"}});
    // Segments stand in the order of the tests, not of their numbers. SkipToSegment only reads
    // forward, so with 218 placed first, skipping to it would leave 219 next, but skipping to 219
    // first would discard 218.
    segments.push_back({219, {"click 100 150"}});
    segments.push_back({218, {"key Alt-Q"}});
    return segments;
}

class PickTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { uitest::UseScript(Segments(), true); }

    void SetUp() override { uitest::StartGraphics(DriverEga, false); }
    void TearDown() override
    {
        MouseClose();
        GrClose();
    }

    // SetUp has already started graphics without the mouse, so that session is closed first. Call
    // this before SkipToSegment, which flushes mouse events only when the mouse is in use.
    static void StartMouse(int driver = DriverEga)
    {
        GrClose();
        uitest::StartGraphics(driver, true);
        ASSERT_EQ(MouseInit(), nullptr);
    }

    // The real point of a pixel, as the pick reports it.
    static std::pair<double, double> RealOf(int px, int py)
    {
        // EGA scale: 174 pixels a unit, x stretched by 1.2, rows counted downwards. Pixel (322,
        // 174) gives x = (268.33 - 174) / 174 = 0.542 and y = 0; row 0 gives y = 1.
        return {(px / 1.2 - 174) / 174, (py - 174) / -174.0};
    }
};

TEST_F(PickTest, ThreeStepsRightAndReturnPickThreePixelsRightOfTheStart)
{
    uitest::SkipToSegment(210);
    // Held by reference, so the fields read after the pick show what it changed.
    const GrState& gr = GrGetState();
    ASSERT_EQ(gr.cursorX, 319);
    ASSERT_EQ(gr.cursorY, 174);
    double x = 0, y = 0;
    GrPickPoint(x, y);
    EXPECT_EQ(gr.cursorX, 322);
    EXPECT_EQ(gr.cursorY, 174);
    EXPECT_DOUBLE_EQ(x, RealOf(322, 174).first);
    EXPECT_DOUBLE_EQ(y, 0.0);
    EXPECT_EQ(gr.lastKey, 13);
}

TEST_F(PickTest, EachKeyMovesTheCursorByItsStep)
{
    uitest::SkipToSegment(211);
    const GrState& gr = GrGetState();
    for (const MoveCase& m : moveCases) {
        SCOPED_TRACE(m.key);
        // Copied before the pick, because gr follows the cursor and each pick starts where the
        // last one ended.
        const int x0 = gr.cursorX, y0 = gr.cursorY;
        double x = 0, y = 0;
        GrPickPoint(x, y);
        EXPECT_EQ(gr.cursorX - x0, m.dx);
        EXPECT_EQ(gr.cursorY - y0, m.dy);
    }
}

TEST_F(PickTest, ALetterEndsThePickAndOtherKeysDoNothing)
{
    uitest::SkipToSegment(212);
    const GrState& gr = GrGetState();
    const int x0 = gr.cursorX, y0 = gr.cursorY;
    double x = 0, y = 0;
    GrPickPoint(x, y);
    EXPECT_EQ(gr.lastKey, 'q');
    GrPickPoint(x, y);  // 5 and F1 go by, Z ends it
    EXPECT_EQ(gr.lastKey, 'Z');
    EXPECT_EQ(gr.cursorX, x0);
    EXPECT_EQ(gr.cursorY, y0);
    GrPickPoint(x, y);  // a line feed ends it like Return
    EXPECT_EQ(gr.lastKey, 10);
}

TEST_F(PickTest, TheCursorIsClampedToTheScreen)
{
    uitest::SkipToSegment(213);
    const GrState& gr = GrGetState();
    double x = 0, y = 0;
    GrPickPoint(x, y);
    EXPECT_EQ(gr.cursorX, 0);
    GrPickPoint(x, y);
    // The limit is for the arrow's tip: the shaft reaches 24 pixels further right, to column 639.
    EXPECT_EQ(gr.cursorX, 639 - 24);
    GrPickPoint(x, y);
    // Row 174 + 300 = 474 is held at 337.
    EXPECT_EQ(gr.cursorY, 349 - 12);
    GrPickPoint(x, y);
    EXPECT_EQ(gr.cursorY, 0);
    EXPECT_DOUBLE_EQ(x, RealOf(615, 0).first);
    EXPECT_DOUBLE_EQ(y, 1.0);
}

// Reads a binary PPM: width, height and the RGB bytes.
struct Ppm {
    int width = 0, height = 0;
    std::string rgb;
};

// A file that cannot be opened gives width 0 and no bytes, so check the width before indexing rgb.
Ppm ReadPpm(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    Ppm ppm;
    std::string magic;
    int maxValue = 0;
    in >> magic >> ppm.width >> ppm.height >> maxValue;
    // Drops the single whitespace byte after the header; left in, it would shift every colour by
    // one byte.
    in.get();
    ppm.rgb.assign(std::istreambuf_iterator<char>(in), {});
    return ppm;
}

TEST_F(PickTest, TheCursorIsAnExclusiveOrArrowThatLeavesTheScreenAsItWas)
{
    uitest::SkipToSegment(214);
    const GrState& gr = GrGetState();
    const int cx = gr.cursorX, cy = gr.cursorY;
    // Something under the cursor that exclusive-or must give back.
    GrClearScreen();
    GrSetColor(14);
    // The line runs past both sides of the arrow, so the shot shows it both crossed and untouched.
    line(cx - 5, cy + 3, cx + 30, cy + 3);
    std::vector<int> before;
    for (int y = cy; y < cy + 25; ++y)
        for (int x = cx; x < cx + 25; ++x)
            before.push_back(getpixel(x, y));
    // A viewport other than the full screen, so that a pick that failed to restore it would be
    // noticed.
    GrSetMenuViewport();
    const ViewportSettings noted = GrNoteViewport();

    double x = 0, y = 0;
    GrPickPoint(x, y);

    // During the pick: the arrow's tip and its shaft in the foreground colour,
    // and the line under it inverted (yellow 14 xor white 15 = blue 1).
    const Ppm shot = ReadPpm(ShotPath());
    ASSERT_EQ(shot.width, 640);
    auto rgb = [&](int px, int py) {
        // Rows are packed with three bytes a pixel: (319, 174) starts at (174 * 640 + 319) * 3 =
        // 335037.
        const std::size_t at = (static_cast<std::size_t>(py) * shot.width + px) * 3;
        return std::array{static_cast<unsigned char>(shot.rgb[at]), static_cast<unsigned char>(shot.rgb[at + 1]),
                          static_cast<unsigned char>(shot.rgb[at + 2])};
    };
    using Rgb = std::array<unsigned char, 3>;
    // The outer parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(rgb(cx, cy), (Rgb{255, 255, 255}));
    EXPECT_EQ(rgb(cx + 24, cy + 24), (Rgb{255, 255, 255}));
    EXPECT_EQ(rgb(cx + 8, cy + 15), (Rgb{255, 255, 255}));  // the longest barb
    EXPECT_EQ(rgb(cx + 3, cy + 3), (Rgb{0, 0, 170}));       // over the yellow line
    EXPECT_EQ(rgb(cx + 20, cy + 3), (Rgb{255, 255, 85}));   // the line beside the arrow
    EXPECT_EQ(rgb(cx + 20, cy + 2), (Rgb{0, 0, 0}));

    // After it: the caller's viewport and every pixel as before.
    const ViewportSettings after = GrNoteViewport();
    EXPECT_EQ((std::array{after.left, after.top, after.right, after.bottom, after.clip}),
              (std::array{noted.left, noted.top, noted.right, noted.bottom, noted.clip}));
    setviewport(0, 0, getmaxx(), getmaxy(), 0);  // to read in screen coordinates, not clearing
    std::vector<int> afterPixels;
    for (int y = cy; y < cy + 25; ++y)
        for (int x = cx; x < cx + 25; ++x)
            afterPixels.push_back(getpixel(x, y));
    EXPECT_EQ(afterPixels, before);
}

TEST_F(PickTest, ALeftClickPicksItsPixel)
{
    StartMouse();
    uitest::SkipToSegment(215);
    double x = 0, y = 0;
    GrPickPoint(x, y);
    EXPECT_EQ(GrGetState().cursorX, 100);
    EXPECT_EQ(GrGetState().cursorY, 50);
    EXPECT_DOUBLE_EQ(x, RealOf(100, 50).first);
    EXPECT_DOUBLE_EQ(y, RealOf(100, 50).second);
    EXPECT_EQ(GrGetState().lastKey, 1);  // no key was read
    // The events of the click's aftermath are dropped with the queue.
    EXPECT_FALSE(MouseQueue().full);
    // Equal indexes could also mean a full ring, hence the check of the flag as well.
    EXPECT_EQ(MouseQueue().write, MouseQueue().read);
}

TEST_F(PickTest, TheMouseMovesTheCursorAndAKeyEndsThePickThere)
{
    StartMouse();
    uitest::SkipToSegment(216);
    double x = 0, y = 0;
    GrPickPoint(x, y);
    EXPECT_EQ(GrGetState().cursorX, 200);
    EXPECT_EQ(GrGetState().cursorY, 100);
    // The right button did not end the pick; the Return after it did.
    EXPECT_EQ(GrGetState().lastKey, 13);
}

TEST_F(PickTest, APointClickComesBackAsItsRealCoordinates)
{
    StartMouse();
    uitest::SkipToSegment(217);
    double x = 0, y = 0;
    GrPickPoint(x, y);
    // A click lands on whole pixels, so the answer may be off by up to one: y = 0.25 falls at row
    // 130.5, and either neighbour is about 0.003 away.
    EXPECT_NEAR(x, 0.5, 1.0 / 174);
    EXPECT_NEAR(y, 0.25, 1.0 / 174);
}

TEST_F(PickTest, ACgaClickUsesTheLoweredScreenForItsScale)
{
    // CGA's maxY is two rows below the library's, so its mouse scale is ours.
    StartMouse(DriverCga);
    uitest::SkipToSegment(219);
    double x = 0, y = 0;
    GrPickPoint(x, y);
    EXPECT_EQ(GrGetState().cursorX, 100);
    // Low on the screen a wrong scale shows: two rows in 200 would move row 150 by about 1.5.
    EXPECT_EQ(GrGetState().cursorY, 150);
}

TEST_F(PickTest, AltQEndsTheProgramWithCodeZero)
{
    // This style runs the test program afresh for the child, which writes its own script and reads
    // it from the start.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto pickThroughAltQ = [] {
        // Inside the death statement, so that the child does the skipping and the parent's place
        // in its script stays put.
        uitest::SkipToSegment(218);
        double x = 0, y = 0;
        GrPickPoint(x, y);
    };
    EXPECT_EXIT(pickThroughAltQ(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
