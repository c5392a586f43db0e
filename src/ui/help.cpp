// The help viewer: one section of the help file, shown in the MenuWindow a
// page at a time, each line broken at spaces into pieces that fit the window.
//
// The file is a plain text file. A section starts after a line equal to its
// key and ends at a line beginning with '$' (or at the end of the file); a
// line beginning with '*' is a heading.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "ui/ui.h"

namespace {

// Page layout in real coordinates: 22 lines from the top of the window down to
// just above the message lines.
constexpr double HelpX = 1.225;
constexpr double FirstLineY = 0.93;
constexpr double LineStep = 0.08;
constexpr double LowestLineY = -0.75;

// The window is 20 characters of the 8-pixel font wide.
constexpr std::size_t PieceWidth = 20;

constexpr int HeadingColour = 14;
constexpr int TextColour = 3;

using HelpFile = DosFile;

// The places a help file may be, in the order they are tried. Beyond the
// current directory and PATH, the program's own directory (a freshly built
// program has its help file beside it) and the installed data directory.
std::vector<std::string> HelpCandidates(const char* fileName)
{
    std::vector<std::string> candidates;
    std::string found = DosSearchPath(fileName);
    if (!found.empty())
        candidates.push_back(found);
    std::string programDir = DosProgramDir();
    if (!programDir.empty())
        candidates.push_back(programDir + "/" + fileName);
#ifdef VARILUME_DATA_DIR
    candidates.push_back(std::string(VARILUME_DATA_DIR) + "/" + fileName);
#endif
    return candidates;
}

// Opens the first help file found; none, after telling the user, when there is none.
HelpFile HelpOpen(const char* fileName)
{
    for (const std::string& candidate : HelpCandidates(fileName)) {
        if (std::FILE* file = std::fopen(candidate.c_str(), "r"))
            return HelpFile(file);
    }
    MsgWait("No Help File Available");
    return nullptr;
}

// Reads the next line without its line end; false at the end of the file.
// A line is read whole however long it is, so an overlong line is shown
// broken like any other rather than cut into a second, spurious line. A
// carriage return before the newline goes too, so a file written with DOS
// line ends reads the same on every system.
bool HelpReadLine(std::FILE* file, std::string& line)
{
    line.clear();
    int c = 0;
    while ((c = std::fgetc(file)) != EOF && c != '\n')
        line.push_back(static_cast<char>(c));
    if (c == EOF && line.empty())
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

// Moves to the next line position; a full window waits for the user and
// starts a fresh page, always in the text colour.
void HelpNextLine(double& y)
{
    y -= LineStep;
    if (y < LowestLineY) {
        MsgWait("");
        GrClearMenuWindow();
        y = FirstLineY;
        GrSetColor(TextColour);
    }
}

void HelpShowPiece(const std::string& piece, double& y)
{
    GrTextAt(piece.c_str(), HelpX, y);
    HelpNextLine(y);
}

// Shows one line of the section in pieces of at most 20 characters, broken at
// the last space that keeps a piece within the width. A run of more than 20
// characters without a space is broken after its 20th character, so nothing
// of it is lost and no piece reaches past the window's edge.
void HelpShowLine(std::string line, double& y)
{
    if (!line.empty() && line[0] == '*') {
        GrSetColor(HeadingColour);
        HelpNextLine(y);
        line[0] = ' ';
    } else {
        GrSetColor(TextColour);
    }
    if (line.size() <= PieceWidth) {
        HelpShowPiece(line, y);
        return;
    }
    std::size_t start = 0;
    while (line.size() - start > PieceWidth) {
        std::size_t space = line.rfind(' ', start + PieceWidth);
        if (space == std::string::npos || space < start) {
            HelpShowPiece(line.substr(start, PieceWidth), y);
            start += PieceWidth;
        } else {
            HelpShowPiece(line.substr(start, space - start), y);
            start = space + 1;
        }
    }
    if (start < line.size())
        HelpShowPiece(line.substr(start), y);
}

}  // namespace

void HelpShow(const char* fileName, const char* key)
{
    TextSettings noted{};
    gettextsettings(noted);
    settextstyle(DefaultFont, HorizontalText, GrGetState().textSize);
    settextjustify(LeftText, TopText);
    GrClearMenuWindow();

    if (HelpFile file = HelpOpen(fileName)) {
        std::string line;
        bool found = false;
        while (!found && HelpReadLine(file.get(), line))
            found = line == key;
        if (!found) {
            MsgWait("No Such Menu in file");
        } else {
            double y = FirstLineY;
            while (HelpReadLine(file.get(), line) && (line.empty() || line[0] != '$'))
                HelpShowLine(line, y);
            file.reset();
            MsgWait("");
            GrClearMenuWindow();
        }
    }
    settextstyle(noted.font, noted.direction, noted.size);
    settextjustify(noted.horizontal, noted.vertical);
}
