// Menus on the EGA screen: the layout of the box and its labels, the entry
// mask, choosing by letter and by pointing, and the Yes/No question.
#include <cmath>
#include <cstring>

#include "ui/ui_script_support.h"

namespace {

const bool reporterInstalled = uitest::InstallFailureReporter();

// EGA: 174 pixels a unit of y, x scaled by 1.2.
int Px(double x)
{
    return static_cast<int>((x * 1.0 * 174 + 174) * 1.2);
}
int Py(double y)
{
    return static_cast<int>(-y * 174 + 174);
}

// The real y of the middle of entry row i of any menu.
double RowMiddle(int i)
{
    return 0.74 - (i - 0.5) * 0.11;
}

// The colour of the screen pixel (x, y); the library reads relative to the viewport.
int ScreenPixel(int x, int y)
{
    ViewportSettings viewport{};
    getviewsettings(viewport);
    return getpixel(x - viewport.left, y - viewport.top);
}

std::string Point(double x, double y)
{
    char line[64];
    std::snprintf(line, sizeof line, "point %.6f %.6f", x, y);
    return line;
}

// A menu with a blank row and two entries sharing a letter.
const MenuItem FourEntries[] = {
    {14, "Title"}, {5, "Alpha"}, {5, ""}, {3, "Beta"}, {1, "Bravo"},
};

// A label that fills all 20 bytes: only 19 characters of it may be used.
const MenuItem Unterminated[] = {
    {14, {'T', 'i', 't', 'l', 'e', 'T', 'i', 't', 'l', 'e', 'T', 'i', 't', 'l', 'e', 'T', 'i',
          't', 'l', 'X'}},
    {5, "Only"},
};

constexpr const char* SharedBeeps[] = {"beep 2000 100", "beep 500 100"};

class MenuTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        uitest::UseScript(
            {
                {200, {"key a", "key A", "key #13", "key 5 b", "key x", "key 1 a"}},
                {201, {Point(1.6, 0.85), "key a",            // title band
                       Point(1.6, RowMiddle(2)), "key a",    // blank row
                       Point(1.6, -0.5), "key a",            // below the box
                       Point(1.21, RowMiddle(1)), "key a",   // left of it
                       Point(1.6, RowMiddle(1)), Point(1.3, RowMiddle(3)),
                       Point(1.95, RowMiddle(4))}},
                {202, {"key y", "key Y", "key n", "key N", Point(1.6, RowMiddle(1)),
                       Point(1.6, RowMiddle(2))}},
                {203, {"key y"}},
            },
            true);
    }
    void SetUp() override
    {
        uitest::StartGraphics(DriverEga, true);
        ASSERT_EQ(MouseInit(), nullptr);
    }
    void TearDown() override
    {
        GrClose();
        MouseClose();
    }
};

TEST_F(MenuTest, DrawPlacesTitleAndEntriesAndReturnsTheMask)
{
    std::size_t from = uitest::TraceLines().size();
    EXPECT_EQ(MenuDraw(4, FourEntries, true), 0b1101u);
    std::vector<uitest::TracedText> texts = uitest::TracedTexts(uitest::TraceLines(), from);
    ASSERT_EQ(texts.size(), 5u);
    const double base = 0.94 - 4 * 0.11 - 0.2;
    EXPECT_EQ(texts[0].y, Py(base + 4.7 * 0.11));
    for (int i = 0; i <= 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(texts[i].x, Px(1.6));
        EXPECT_EQ(texts[i].colour, FourEntries[i].colour);
        EXPECT_EQ(texts[i].text, FourEntries[i].label);
        if (i > 0) {
            EXPECT_EQ(texts[i].y, Py(base + (4 - i + 0.4) * 0.11));
        }
    }
    // The red box: its top at 0.94, its bottom at the base, a separator under the title.
    for (double y : {0.94, base, 0.74})
        EXPECT_EQ(ScreenPixel(Px(1.6), Py(y)), 4) << y;
    EXPECT_EQ(ScreenPixel(Px(1.225), Py(0.5)), 4);
    EXPECT_EQ(ScreenPixel(Px(1.975) - 1, Py(0.5)), 4);
}

TEST_F(MenuTest, DrawGivesTheTextAndLineSettingsBack)
{
    settextjustify(2, 0);
    setlinestyle(0, 0, 1);
    MenuDraw(4, FourEntries, true);
    TextSettings text{};
    gettextsettings(text);
    EXPECT_EQ(text.horizontal, 2);
    EXPECT_EQ(text.vertical, 0);
    LineSettings line{};
    getlinesettings(line);
    EXPECT_EQ(line.thickness, 1);
    settextjustify(0, 2);
}

TEST_F(MenuTest, DrawWithoutClearingGivesTheViewportBack)
{
    GrClearViewWindow();
    ViewportSettings before{};
    getviewsettings(before);
    MenuDraw(4, FourEntries, false);
    uitest::ExpectViewportUnchanged(before);

    MenuDraw(4, FourEntries, true);
    ViewportSettings after{};
    getviewsettings(after);
    EXPECT_EQ(after.left, Px(1.2));  // the MenuWindow stays set
}

TEST_F(MenuTest, FourteenEntriesReachTheMessageLineAndFifteenDrawNothing)
{
    MenuItem items[16];
    for (int i = 0; i < 16; ++i) {
        items[i].colour = 5;
        std::snprintf(items[i].label, sizeof items[i].label, "%c entry", 'A' + i);
    }
    EXPECT_EQ(MenuDraw(14, items, true), 0x3fffu);
    EXPECT_EQ(ScreenPixel(Px(1.6), Py(-0.8)), 4);

    GrClearMenuWindow();
    std::size_t from = uitest::TraceLines().size();
    EXPECT_EQ(MenuDraw(15, items, true), 0u);
    EXPECT_EQ(MenuDraw(0, items, true), 0u);
    EXPECT_TRUE(uitest::TracedTexts(uitest::TraceLines(), from).empty());
    EXPECT_EQ(ScreenPixel(Px(1.6), Py(0.94)), 0);
}

TEST_F(MenuTest, ALabelIsNeverReadPastItsTwentyBytes)
{
    std::size_t from = uitest::TraceLines().size();
    MenuDraw(1, Unterminated, true);
    std::vector<uitest::TracedText> texts = uitest::TracedTexts(uitest::TraceLines(), from);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0].text, "TitleTitleTitleTitl");
}

TEST_F(MenuTest, PickByLetter)
{
    uitest::SkipToSegment(200);
    MenuDraw(4, FourEntries, true);
    std::size_t from = uitest::TraceLines().size();
    EXPECT_EQ(MenuPick(), 1);  // a
    EXPECT_EQ(MenuPick(), 1);  // A
    // Return with the cursor off the menu, then the digit 5 (nothing) and b:
    // b is shared by Beta and Bravo, so it sounds the two tones and chooses
    // nothing; x begins no entry and the cursor is off the menu; 1 moves the
    // cursor; a chooses.
    EXPECT_EQ(MenuPick(), 1);
    std::vector<std::string> lines = uitest::TraceLines();
    std::vector<std::string> beeps;
    for (std::size_t i = from; i < lines.size(); ++i)
        if (lines[i].rfind("beep ", 0) == 0)
            beeps.push_back(lines[i]);
    EXPECT_EQ(beeps, std::vector<std::string>(std::begin(SharedBeeps), std::end(SharedBeeps)));
}

TEST_F(MenuTest, PickByPointing)
{
    uitest::SkipToSegment(201);
    MenuDraw(4, FourEntries, true);
    // Title band, blank row, below and left of the box choose nothing: each
    // time the letter a that follows makes the choice. (Right of the box is
    // out of the cursor's reach: it stops 24 pixels before the screen's edge.)
    for (const char* where : {"title band", "blank row", "below", "left"})
        EXPECT_EQ(MenuPick(), 1) << where;
    // The whole width of the box counts.
    EXPECT_EQ(MenuPick(), 1);
    EXPECT_EQ(MenuPick(), 3);
    EXPECT_EQ(MenuPick(), 4);
}

TEST_F(MenuTest, ConfirmAsksTheQuestionAndTakesYesOnly)
{
    uitest::SkipToSegment(202);
    std::size_t from = uitest::TraceLines().size();
    EXPECT_TRUE(MenuConfirm("Quit Program"));
    std::vector<uitest::TracedText> texts = uitest::TracedTexts(uitest::TraceLines(), from);
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0].text, "Quit Program");
    EXPECT_EQ(texts[0].colour, 14);
    EXPECT_EQ(texts[0].y, Py(0.94 - 0.2 + 0.7 * 0.11));
    EXPECT_EQ(texts[1].text, "Yes");
    EXPECT_EQ(texts[1].colour, 5);
    EXPECT_EQ(texts[2].text, "No");

    EXPECT_TRUE(MenuConfirm("Quit Program"));   // Y
    EXPECT_FALSE(MenuConfirm("Quit Program"));  // n
    EXPECT_FALSE(MenuConfirm("Quit Program"));  // N
    EXPECT_TRUE(MenuConfirm("Quit Program"));   // pointing at Yes
    EXPECT_FALSE(MenuConfirm("Quit Program"));  // pointing at No
    // The window is left empty for the caller's menu.
    EXPECT_EQ(ScreenPixel(Px(1.6), Py(0.94)), 0);
}

TEST_F(MenuTest, ConfirmCutsALongQuestionToNineteenCharacters)
{
    uitest::SkipToSegment(203);
    std::size_t from = uitest::TraceLines().size();
    EXPECT_TRUE(MenuConfirm("A question far too long for a label"));
    std::vector<uitest::TracedText> texts = uitest::TracedTexts(uitest::TraceLines(), from);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0].text, "A question far too ");
}

}  // namespace
