// The file listing and the change of directory shared by the Get Function and
// Save Function menus: the current directory, the matching files with their
// sizes and the subdirectories, a page at a time; and a prompted change of the
// current directory that reports what went wrong.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "ui/ui.h"

namespace {

// Listing layout in real coordinates: lines from the top of the window down
// to just above the message lines, 18 to a page.
constexpr double ListX = 1.25;
constexpr double ListTopY = 0.9;
constexpr double ListStep = 0.09;
constexpr double ListLowestY = -0.7;

// The directory is shown in pieces that fit the window's 20 columns.
constexpr std::size_t PieceWidth = 20;

// The first piece of the directory in DirChange stands this far above the
// input line, so the pieces end above the prompt.
constexpr double ChangeFirstPieceY = -0.9 + 0.38;

constexpr double PromptY = -0.7;
constexpr double InputY = -0.9;

constexpr const char* ChangePrompt = "Enter New Dir :";

// The answer to "Enter New Dir :" holds this many characters and the terminator.
constexpr std::size_t DirTextSize = 128;

// A listing line: a size of up to seven digits, the spacing and a name of up
// to 255 bytes (this system's longest), or the pattern of the no-file line.
constexpr std::size_t ListLineSize = 300;

constexpr int DirColour = 5;
constexpr int EntryColour = 2;

// Shows text in pieces of 20 characters from y downwards; y ends below the last.
void DirShowPieces(const std::string& text, double x, double& y)
{
    for (std::size_t start = 0; start < text.size(); start += PieceWidth) {
        GrTextAt(text.substr(start, PieceWidth).c_str(), x, y);
        y -= ListStep;
    }
}

// Writes one listing line, starting a fresh page first when this one is full.
void DirListLine(const char* line, double& y)
{
    if (y < ListLowestY) {
        MsgWait("");
        GrClearMenuWindow();
        GrSetColor(EntryColour);
        y = ListTopY;
    }
    GrTextAt(line, ListX, y);
    y -= ListStep;
}

// Sizes are shown in kilobytes rounded up; the sum is taken in 64 bits so a
// file near 4 GiB does not wrap round to 0k.
int DirKilobytes(uint32_t size)
{
    return static_cast<int>((uint64_t{size} + 1023) / 1024);
}

}  // namespace

void DirListFiles(const char* pattern)
{
    if (pattern == nullptr)
        pattern = "*.*";
    TextSettings noted{};
    gettextsettings(noted);
    settextjustify(LeftText, TopText);

    double y = ListTopY;
    GrClearMenuWindow();
    GrSetColor(DirColour);
    DirShowPieces(DosGetCurrentDir(), ListX, y);
    y -= ListStep;  // an empty line between the directory and the files

    GrSetColor(EntryColour);
    char line[ListLineSize];
    bool anyFile = false;
    for (const DosDirEntry& entry : DosFindFiles(pattern, 0)) {
        if ((entry.attributes & (DosDirectory | DosHidden | DosSystem)) != 0)
            continue;
        std::snprintf(line, sizeof line, "%3dk   %s", DirKilobytes(entry.size), entry.name.c_str());
        DirListLine(line, y);
        anyFile = true;
    }
    if (!anyFile) {
        std::snprintf(line, sizeof line, "NO '%s' FILE(S)", pattern);
        GrTextAt(line, ListX, y);
        y -= ListStep;
    }
    // Only plain directories: a hidden or read-only one is not offered.
    for (const DosDirEntry& entry : DosFindFiles("*.*", DosDirectory)) {
        if (entry.attributes != DosDirectory)
            continue;
        std::snprintf(line, sizeof line, "<DIR>  %s", entry.name.c_str());
        DirListLine(line, y);
    }
    MsgWait("");
    settextjustify(noted.horizontal, noted.vertical);
}

void DirChange()
{
    TextSettings noted{};
    gettextsettings(noted);
    settextjustify(LeftText, TopText);

    GrSetColor(EntryColour);
    const std::string old = DosGetCurrentDir();
    double y = ChangeFirstPieceY;
    DirShowPieces(old, ListX, y);
    GrTextAt(ChangePrompt, ListX, PromptY);

    char text[DirTextSize] = "";
    MsgEditLine(ListX, InputY, text, sizeof text, EntryColour);

    GrSetColor(0);
    GrTextAt(ChangePrompt, ListX, PromptY);
    y = ChangeFirstPieceY;
    DirShowPieces(old, ListX, y);

    // This system names no drives: the whole text is the path, and a text
    // such as "B:" is an ordinary (relative) path. Selecting a drive, and its
    // "No Such Disk!", belong to systems whose directory services have drives.
    const std::string path = text;
    if (!path.empty() && !DosSetCurrentDir(path))
        MsgWait("No Such Dir!");

    if (DosGetCurrentDir().empty()) {
        // The directory we are in cannot be read (it has gone away): go back.
        MsgWait("CD error - ignored");
        if (!old.empty())
            DosSetCurrentDir(old);
    }
    settextjustify(noted.horizontal, noted.vertical);
}
