// The Get Function menu: a surface typed on the keyboard or loaded from a
// function file, the listing of function files, the change of directory and
// the help page. A successful load is printed back, sized and drawn.
#include <array>

#include "expr/expr.h"
#include "io/io.h"
#include "params/params.h"
#include "platform/platform.h"
#include "ui/ui.h"
#include "view/view.h"

namespace {

enum FunEntry {
    EntryStdin = 1,
    EntryFile = 2,
    EntryList = 4,
    EntryChangeDir = 5,
    EntryHelp = 7,
    EntryExit = 8,
};
constexpr int FunEntries = 8;

constexpr MenuItem FunMenuItems[FunEntries + 1] = {
    {14, "Get Function"},
    {5, "Stdin -> F(u, v)"},
    {5, "File -> F(u, v)"},
    {5, ""},
    {5, "List Files"},
    {5, "Change Dir"},
    {5, ""},
    {3, "Help"},
    {1, "Exit"},
};

// The typed file name, terminator included.
constexpr std::size_t NameSize = 128;

}  // namespace

void FunGetMenu(SurfaceState& surface, SamplingSettings& settings)
{
    bool drawMenu = true;
    for (;;) {
        if (drawMenu)
            MenuDraw(FunEntries, FunMenuItems, true);
        drawMenu = false;

        std::array<char, NameSize> name{};
        switch (MenuPick()) {
        case EntryStdin:
            break;
        case EntryFile:
            MsgReadLine(nullptr, true, "Enter File Name:", name.data(), name.size());
            if (name[0] == '\0')
                continue;
            break;
        case EntryList:
            DirListFiles("*.fun");
            drawMenu = true;
            continue;
        case EntryChangeDir:
            DirChange();
            continue;
        case EntryHelp:
            HelpShow("Varilume.hlp", "GETFUNCTION");
            drawMenu = true;
            continue;
        case EntryExit:
            return;
        default:
            continue;
        }

        const int oldSamples = settings.NumOfSamples, oldIsoLines = settings.NumOfIsoLines;
        if (!FunLoad(surface, settings, name.data())) {
            surface.Loaded = false;
            PlatformSetTitle(nullptr);
            continue;
        }
        // The stored texts become the canonical form of what was parsed, so
        // the captions and a saved file show what the program understood.
        FunCanonicalTexts(surface);
        if (settings.NumOfSamples != oldSamples || settings.NumOfIsoLines != oldIsoLines)
            ParamRealloc(oldSamples, oldIsoLines, settings, surface.ULines, surface.VLines);
        ViewRedraw(surface, settings);
        surface.Loaded = true;
    }
}
