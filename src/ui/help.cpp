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

constexpr int HeadingColour = 14;
constexpr int TextColour = 3;

using HelpFile = DosFile;

// The places a help file may be, in the order they are tried. Beyond the
// current directory and PATH, the program's own directory (a freshly built
// program has its help file beside it), the data directory of an installed
// tree beside it, and the data directory of the configured install.
std::vector<std::string> HelpCandidates(const char* fileName)
{
    std::vector<std::string> candidates;
    std::string found = DosSearchPath(fileName);
    if (!found.empty())
        candidates.push_back(found);
    std::string programDir = DosProgramDir();
    if (!programDir.empty()) {
        candidates.push_back(programDir + "/" + fileName);
        // An installed program finds its data beside its own directory,
        // wherever the installed tree was put.
        candidates.push_back(programDir + "/../share/varilume/" + fileName);
    }
#ifdef VARILUME_DATA_DIR
    candidates.push_back(std::string(VARILUME_DATA_DIR) + "/" + fileName);
#endif
    return candidates;
}

// Opens the first help file found; none, after telling the user, when there is none.
HelpFile HelpOpen(const char* fileName)
{
    for (const std::string& candidate : HelpCandidates(fileName)) {
        if (HelpFile file = DosOpenRegular(candidate, "r"))
            return file;
    }
    MsgWait("No Help File Available");
    return nullptr;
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

// Shows one line of the section: a heading after an empty line in its own
// colour, with its '*' shown as a space.
void HelpShowLine(std::string line, double& y)
{
    if (!line.empty() && line[0] == '*') {
        GrSetColor(HeadingColour);
        HelpNextLine(y);
        line[0] = ' ';
    } else {
        GrSetColor(TextColour);
    }
    for (const std::string& piece : HelpBreakLine(line)) {
        GrTextAt(piece.c_str(), HelpX, y);
        HelpNextLine(y);
    }
}

}  // namespace

// A line is read with at most HelpLineLimit characters of text, what the
// viewer's line buffer holds beside its line end; the rest of a longer line
// is skipped without being kept, so a file without line ends (or a device
// that never ends) costs no more memory than one such line. A carriage
// return before the newline goes too, so a file written with DOS line ends
// reads the same on every system: one character more than the limit is kept
// for it.
bool HelpReadLine(std::FILE* file, std::string& line)
{
    line.clear();
    int c = 0;
    while ((c = std::fgetc(file)) != EOF && c != '\n')
        if (line.size() <= HelpLineLimit)
            line.push_back(static_cast<char>(c));
    if (c == EOF && line.empty())
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.size() > HelpLineLimit)
        line.resize(HelpLineLimit);
    return true;
}

// Pieces of at most 20 characters, broken at the last space that keeps a
// piece within the width. A run of more than 20 characters without a space
// is broken after its 20th character, so nothing of it is lost and no piece
// reaches past the window's edge. An empty line is one empty piece: it keeps
// its place on the page.
std::vector<std::string> HelpBreakLine(const std::string& line)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (line.size() - start > HelpPieceWidth) {
        std::size_t space = line.rfind(' ', start + HelpPieceWidth);
        if (space == std::string::npos || space < start) {
            pieces.push_back(line.substr(start, HelpPieceWidth));
            start += HelpPieceWidth;
        } else {
            pieces.push_back(line.substr(start, space - start));
            start = space + 1;
        }
    }
    if (start < line.size() || pieces.empty())
        pieces.push_back(line.substr(start));
    return pieces;
}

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
