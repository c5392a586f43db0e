// The text part of the graphics library: our own 8 x 8 font for the
// characters 32 to 126, text style and justification, and outtext with the
// trace of every text a person would read.
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform_internal.h"

namespace platform {
namespace {

constexpr int CellSize = 8;
constexpr int FirstGlyph = 32;
constexpr int LastGlyph = 126;
constexpr int GlyphCount = LastGlyph - FirstGlyph + 1;

// Justification codes of settextjustify.
enum Justify { JustifyLeft = 0, JustifyCentre = 1, JustifyRight = 2, JustifyBottom = 0, JustifyTop = 2 };

// One character as drawn: up to 8 rows of 5 columns, '#' set; the rows not
// given are empty. Capitals and digits stand on row 6; row 7 is for descenders.
// The glyph sits in columns 1 to 5 of its 8 x 8 cell, so letters keep a gap.
struct GlyphArt {
    const char* rows[CellSize];
};

constexpr GlyphArt FontArt[GlyphCount] = {
    {},  // space
    {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."},  // !
    {".#.#.", ".#.#.", ".#.#."},  // "
    {".#.#.", ".#.#.", "#####", ".#.#.", "#####", ".#.#.", ".#.#."},  // #
    {"..#..", ".####", "#.#..", ".###.", "..#.#", "####.", "..#.."},  // $
    {"##...", "##..#", "...#.", "..#..", ".#...", "#..##", "...##"},  // %
    {".##..", "#..#.", "#.#..", ".#...", "#.#.#", "#..#.", ".##.#"},  // &
    {"..#..", "..#..", ".#..."},  // '
    {"...#.", "..#..", ".#...", ".#...", ".#...", "..#..", "...#."},  // (
    {".#...", "..#..", "...#.", "...#.", "...#.", "..#..", ".#..."},  // )
    {".....", "..#..", "#.#.#", ".###.", "#.#.#", "..#..", "....."},  // *
    {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."},  // +
    {".....", ".....", ".....", ".....", ".....", "..#..", "..#..", ".#..."},  // ,
    {".....", ".....", ".....", "#####"},  // -
    {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."},  // .
    {".....", "....#", "...#.", "..#..", ".#...", "#....", "....."},  // /
    {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."},  // 0
    {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."},  // 1
    {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"},  // 2
    {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."},  // 3
    {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."},  // 4
    {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."},  // 5
    {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."},  // 6
    {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."},  // 7
    {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."},  // 8
    {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."},  // 9
    {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."},  // :
    {".....", ".##..", ".##..", ".....", ".##..", ".##..", ".#..."},  // ;
    {"...#.", "..#..", ".#...", "#....", ".#...", "..#..", "...#."},  // <
    {".....", ".....", "#####", ".....", "#####", ".....", "....."},  // =
    {".#...", "..#..", "...#.", "....#", "...#.", "..#..", ".#..."},  // >
    {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."},  // ?
    {".###.", "#...#", "....#", ".##.#", "#.#.#", "#.#.#", ".###."},  // @
    {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"},  // A
    {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."},  // B
    {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."},  // C
    {"###..", "#..#.", "#...#", "#...#", "#...#", "#..#.", "###.."},  // D
    {"#####", "#....", "#....", "####.", "#....", "#....", "#####"},  // E
    {"#####", "#....", "#....", "####.", "#....", "#....", "#...."},  // F
    {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"},  // G
    {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"},  // H
    {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."},  // I
    {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."},  // J
    {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"},  // K
    {"#....", "#....", "#....", "#....", "#....", "#....", "#####"},  // L
    {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"},  // M
    {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"},  // N
    {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."},  // O
    {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."},  // P
    {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"},  // Q
    {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"},  // R
    {".####", "#....", "#....", ".###.", "....#", "....#", "####."},  // S
    {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."},  // T
    {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."},  // U
    {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."},  // V
    {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."},  // W
    {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"},  // X
    {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."},  // Y
    {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"},  // Z
    {".###.", ".#...", ".#...", ".#...", ".#...", ".#...", ".###."},  // [
    {".....", "#....", ".#...", "..#..", "...#.", "....#", "....."},  // backslash
    {".###.", "...#.", "...#.", "...#.", "...#.", "...#.", ".###."},  // ]
    {"..#..", ".#.#.", "#...#"},  // ^
    {".....", ".....", ".....", ".....", ".....", ".....", ".....", "#####"},  // _
    {".#...", "..#.."},  // `
    {".....", ".....", ".###.", "....#", ".####", "#...#", ".####"},  // a
    {"#....", "#....", "#.##.", "##..#", "#...#", "#...#", "####."},  // b
    {".....", ".....", ".###.", "#....", "#....", "#...#", ".###."},  // c
    {"....#", "....#", ".##.#", "#..##", "#...#", "#...#", ".####"},  // d
    {".....", ".....", ".###.", "#...#", "#####", "#....", ".###."},  // e
    {"..##.", ".#..#", ".#...", "###..", ".#...", ".#...", ".#..."},  // f
    {".....", ".....", ".####", "#...#", "#...#", ".####", "....#", ".###."},  // g
    {"#....", "#....", "#.##.", "##..#", "#...#", "#...#", "#...#"},  // h
    {"..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."},  // i
    {"...#.", ".....", "..##.", "...#.", "...#.", "...#.", "#..#.", ".##.."},  // j
    {"#....", "#....", "#..#.", "#.#..", "##...", "#.#..", "#..#."},  // k
    {".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."},  // l
    {".....", ".....", "##.#.", "#.#.#", "#.#.#", "#...#", "#...#"},  // m
    {".....", ".....", "#.##.", "##..#", "#...#", "#...#", "#...#"},  // n
    {".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."},  // o
    {".....", ".....", "####.", "#...#", "#...#", "####.", "#....", "#...."},  // p
    {".....", ".....", ".####", "#...#", "#...#", ".####", "....#", "....#"},  // q
    {".....", ".....", "#.##.", "##..#", "#....", "#....", "#...."},  // r
    {".....", ".....", ".###.", "#....", ".###.", "....#", "####."},  // s
    {".#...", ".#...", "###..", ".#...", ".#...", ".#..#", "..##."},  // t
    {".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#"},  // u
    {".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#.."},  // v
    {".....", ".....", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#."},  // w
    {".....", ".....", "#...#", ".#.#.", "..#..", ".#.#.", "#...#"},  // x
    {".....", ".....", "#...#", "#...#", "#...#", ".####", "....#", ".###."},  // y
    {".....", ".....", "#####", "...#.", "..#..", ".#...", "#####"},  // z
    {"...#.", "..#..", "..#..", ".#...", "..#..", "..#..", "...#."},  // {
    {"..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."},  // |
    {".#...", "..#..", "..#..", "...#.", "..#..", "..#..", ".#..."},  // }
    {".....", ".....", ".#...", "#.#.#", "...#.", ".....", "....."},  // ~
};

constexpr int GlyphColumn = 1;  // cell column of the art's first column

using GlyphBits = std::array<uint8_t, CellSize>;  // one byte a row, bit 7 = cell column 0

constexpr std::array<GlyphBits, GlyphCount> BuildFont()
{
    std::array<GlyphBits, GlyphCount> font{};
    for (int g = 0; g < GlyphCount; ++g)
        for (int row = 0; row < CellSize; ++row) {
            const char* art = FontArt[g].rows[row];
            if (art == nullptr)
                continue;
            for (int column = 0; art[column] != '\0'; ++column)
                if (art[column] == '#')
                    font[g][row] = static_cast<uint8_t>(font[g][row] | (0x80 >> (column + GlyphColumn)));
        }
    return font;
}

constexpr std::array<GlyphBits, GlyphCount> Font = BuildFont();

int CharSize()
{
    const int size = Graphics().text.size;
    return size >= 1 ? size : 1;
}

// Draws one character cell with its top-left corner at (x, y), relative to
// the viewport. Characters outside the font take their cell and draw nothing.
void DrawCell(unsigned char c, int x, int y, bool vertical)
{
    if (c < FirstGlyph || c > LastGlyph)
        return;
    const GlyphBits& bits = Font[c - FirstGlyph];
    const int size = CharSize();
    const int colour = Graphics().colour;
    for (int row = 0; row < CellSize; ++row)
        for (int column = 0; column < CellSize; ++column) {
            if ((bits[row] & (0x80 >> column)) == 0)
                continue;
            // Vertical text is the horizontal cell turned a quarter to the left.
            const int cx = vertical ? row : column;
            const int cy = vertical ? CellSize - 1 - column : row;
            for (int dy = 0; dy < size; ++dy)
                for (int dx = 0; dx < size; ++dx)
                    PlotRelative(x + cx * size + dx, y + cy * size + dy, colour);
        }
}

}  // namespace
}  // namespace platform

void settextstyle(int font, int direction, int size)
{
    // There is one font, the 8 x 8 bitmap; sizes magnify it.
    platform::Graphics().text.font = 0;
    platform::Graphics().text.direction = direction == 1 ? 1 : 0;
    platform::Graphics().text.size = size >= 1 && size <= 10 ? size : 1;
    (void)font;
}

void settextjustify(int horizontal, int vertical)
{
    TextSettings& text = platform::Graphics().text;
    if (horizontal >= 0 && horizontal <= 2)
        text.horizontal = horizontal;
    if (vertical >= 0 && vertical <= 2)
        text.vertical = vertical;
}

void gettextsettings(TextSettings& settings)
{
    settings = platform::Graphics().text;
}

int textwidth(const char* text)
{
    if (text == nullptr)
        return 0;
    return static_cast<int>(std::strlen(text)) * platform::CellSize * platform::CharSize();
}

int textheight(const char* /*text*/)
{
    return platform::CellSize * platform::CharSize();
}

void outtext(const char* text)
{
    platform::GraphicsState& g = platform::Graphics();
    if (!g.on || text == nullptr)
        return;

    // The trace names the current position as the program set it, before
    // justification moves the text about it.
    char head[64];
    std::snprintf(head, sizeof head, "text %d %d %d ", g.view.left + g.cpX, g.view.top + g.cpY, g.colour);
    platform::TraceLine(head + std::string(text));

    const int width = textwidth(text);
    const int height = textheight(text);
    const bool vertical = g.text.direction == 1;
    // Along the text, then across it; a vertical text runs upwards.
    const int along = g.text.horizontal == platform::JustifyCentre ? width / 2
                      : g.text.horizontal == platform::JustifyRight ? width : 0;
    const int across = g.text.vertical == platform::JustifyCentre ? height / 2
                       : g.text.vertical == platform::JustifyBottom ? height - 1 : 0;
    const int cell = platform::CellSize * platform::CharSize();
    const size_t length = std::strlen(text);
    for (size_t i = 0; i < length; ++i) {
        const int offset = static_cast<int>(i) * cell - along;
        if (vertical)
            platform::DrawCell(static_cast<unsigned char>(text[i]), g.cpX - across, g.cpY - offset - cell + 1, true);
        else
            platform::DrawCell(static_cast<unsigned char>(text[i]), g.cpX + offset, g.cpY - across, false);
    }
    // Left-justified horizontal text moves the current position past itself,
    // so that consecutive calls write one line; centred and right-justified
    // text leaves it where it was, as the program's centred labels expect.
    if (!vertical && g.text.horizontal == platform::JustifyLeft)
        g.cpX += width;
    platform::NoteDrawing();
}
