// Text: the font, the placement by justification, the movement of the current
// position, clipping and the trace line of every outtext.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform_test_support.h"

namespace {

using platform_test::StartGraphics;

// Starts inside out, so the first lit pixel sets all four sides through min and max. On a blank
// screen count stays 0 and right stays -1, so an upper bound on right alone would also hold when
// nothing was drawn.
struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    int count = 0;
};

// The bounding box of every lit pixel on the screen.
Box LitBox()
{
    Box box;
    for (int y = 0; y <= getmaxy(); ++y)
        for (int x = 0; x <= getmaxx(); ++x)
            if (BiosReadPixel(0, x, y) != 0) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x);
                box.bottom = std::max(box.bottom, y);
                ++box.count;
            }
    return box;
}

// Draws one character at the top left corner and packs its 8x8 cell into a word, pixel (x, y) at
// bit y * 8 + x; the bottom row is thus bits 56 to 63. A second element is added when the screen
// holds more lit pixels than the cell, so callers check the size first. The caller must have set a
// nonzero colour, and the justification is left at left, top.
std::vector<uint64_t> CellOf(char c)
{
    cleardevice();
    settextjustify(0, 2);
    moveto(0, 0);
    const char text[2] = {c, '\0'};
    outtext(text);
    std::vector<uint64_t> bits(1, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (BiosReadPixel(0, x, y) != 0)
                bits[0] |= uint64_t{1} << (y * 8 + x);
    // Nothing outside the cell.
    if (LitBox().count != __builtin_popcountll(bits[0]))
        bits.push_back(1);
    return bits;
}

TEST(Text, EveryPrintableCharacterHasItsOwnGlyphInsideItsCell)
{
    StartGraphics(DriverVga, 2);
    setcolor(15);
    std::set<uint64_t> seen;
    // Starts after the space (32), whose blank cell would fail the nonzero check; it is tested on
    // its own below.
    for (int c = 33; c <= 126; ++c) {
        const std::vector<uint64_t> cell = CellOf(static_cast<char>(c));
        ASSERT_EQ(cell.size(), 1u) << "glyph spills out of its cell: " << static_cast<char>(c);
        EXPECT_NE(cell[0], 0u) << static_cast<char>(c);
        EXPECT_TRUE(seen.insert(cell[0]).second) << "two characters look alike: " << static_cast<char>(c);
    }
    EXPECT_EQ(CellOf(' ')[0], 0u);
    // The underscore is the editor's cursor: it lies on the cell's bottom row.
    EXPECT_NE(CellOf('_')[0] >> 56, 0u);
}

TEST(Text, WidthAndHeightAreEightPixelsAChar)
{
    StartGraphics(DriverVga, 2);
    settextstyle(0, 0, 1);
    EXPECT_EQ(textwidth(" "), 8);
    EXPECT_EQ(textwidth("Press Return:"), 13 * 8);
    EXPECT_EQ(textheight("X"), 8);
    settextstyle(0, 0, 2);
    EXPECT_EQ(textwidth(" "), 16);
    settextstyle(0, 0, 1);
}

struct PlacementCase {
    int horizontal, vertical;
    int left, top;   // where the text "HH" drawn about (100, 50) lies
    int advance;     // movement of the current position
};

TEST(Text, JustificationPlacesTextAboutTheCurrentPosition)
{
    StartGraphics(DriverVga, 2);
    setcolor(14);
    // "HH" is 16 pixels wide and 8 high. Centred: 100 - 8 = 92 and 50 - 4 = 46. Right: 100 - 16 =
    // 84. Bottom: 50 - 7 = 43, as row 50 is itself the cell's last row.
    const PlacementCase cases[] = {
        {0, 2, 100, 50, 16},  // left, top: the default
        {1, 1, 92, 46, 0},    // centred both ways
        {2, 2, 84, 50, 0},    // right, top
        {0, 0, 100, 43, 16},  // left, bottom: the cell ends on the row
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.horizontal * 10 + c.vertical);
        cleardevice();
        settextjustify(c.horizontal, c.vertical);
        moveto(100, 50);
        outtext("HH");
        const Box box = LitBox();
        // H fills columns 1..5 of its cell, rows 0..6.
        EXPECT_EQ(box.left, c.left + 1);
        EXPECT_EQ(box.top, c.top);
        // The second H begins 8 columns on, and its last lit column is 5: for the centred case 92
        // + 13 = 105.
        EXPECT_EQ(box.right, c.left + 8 + 5);
        EXPECT_EQ(box.bottom, c.top + 6);
        EXPECT_EQ(getx(), 100 + c.advance);
        EXPECT_EQ(gety(), 50);
    }
    // Reads back what the last case set, so the expected zeros depend on {0, 0} staying last in
    // the table.
    TextSettings settings{};
    gettextsettings(settings);
    EXPECT_EQ(settings.horizontal, 0);
    EXPECT_EQ(settings.vertical, 0);
    settextjustify(0, 2);
}

TEST(Text, ConsecutiveLeftTextsWriteOneLine)
{
    StartGraphics(DriverVga, 2);
    setcolor(15);
    settextjustify(0, 2);
    moveto(0, 0);
    outtext("ab");
    // No moveto in between: the "c" lands right only if the first call moved the position on by
    // 16.
    outtext("c");
    const Box together = LitBox();
    cleardevice();
    moveto(0, 0);
    outtext("abc");
    const Box once = LitBox();
    EXPECT_EQ(together.left, once.left);
    EXPECT_EQ(together.right, once.right);
    EXPECT_EQ(together.count, once.count);
}

TEST(Text, IsClippedAtTheViewportEdge)
{
    StartGraphics(DriverVga, 2);
    setcolor(15);
    settextjustify(0, 2);
    setviewport(0, 0, 11, 100, 1);
    moveto(0, 0);
    // Unclipped, the text would be 32 pixels wide; the edge at column 11 cuts through the second
    // M.
    outtext("MMMM");
    EXPECT_LE(LitBox().right, 11);
    EXPECT_GT(LitBox().count, 0);
}

TEST(Text, EveryOuttextIsTracedAtItsAbsolutePosition)
{
    StartGraphics(DriverEga, 1);
    // The trace already holds earlier output, so its length is noted here and only what follows is
    // compared.
    const size_t before = platform_test::ReadFile(platform_test::TracePath()).size();
    setviewport(459, 5, 626, 342, 1);
    setcolor(4);
    settextjustify(1, 1);
    moveto(10, 20);
    outtext("Press Return:");
    setcolor(0);
    settextjustify(0, 2);
    moveto(0, 0);
    outtext("");
    const std::string trace = platform_test::ReadFile(platform_test::TracePath()).substr(before);
    // The position is the viewport's origin plus the current position, 459 + 10 and 5 + 20, not
    // shifted by the centring. An empty text still gets its line, ending in the space after the
    // colour.
    EXPECT_EQ(trace, "text 469 25 4 Press Return:\ntext 459 5 0 \n");
}

}  // namespace
