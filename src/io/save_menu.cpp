// The Save Function menu and the rule by which every writer turns a typed
// name into the name of the file it writes.
#include <array>
#include <string>

#include "io/save_internal.h"
#include "ui/ui.h"

namespace {

// The menu as the user sees it, title first.
constexpr int SaveMenuEntries = 10;
constexpr std::array<MenuItem, SaveMenuEntries + 1> SaveMenuItems = {{
    {14, "Save Function"},
    {5, "File <- F(u, v)"},
    {5, "Samples <- F(u, v)"},
    {5, "Polys <- F(u, v)"},
    {5, "GIF file"},
    {5, ""},
    {5, "List Files"},
    {5, "Change Dir"},
    {5, ""},
    {3, "Help"},
    {1, "Exit"},
}};

enum SaveMenuEntry {
    SaveEntryFunction = 1,
    SaveEntrySamples = 2,
    SaveEntryPolys = 3,
    SaveEntryGif = 4,
    SaveEntryList = 6,
    SaveEntryChangeDir = 7,
    SaveEntryHelp = 9,
    SaveEntryExit = 10,
};

// Names of character devices: writing to one sends the text to the console or
// a port, so such a name is used as it stands. Where the system has no such
// devices the name is an ordinary file name and gets the ordinary rule; kept
// unchanged it would be written by the function writer and then overwritten by
// the matrix writer under the same name.
constexpr std::array<const char*, 7> SaveDeviceNames = {"con",  "com1", "com2", "com3",
                                                        "lpt1", "lpt2", "lpt3"};
#ifdef _WIN32
constexpr bool SaveSystemHasDevices = true;
#else
constexpr bool SaveSystemHasDevices = false;
#endif

// The typed name without its first "." and all after it.
std::string SaveCutAtFirstDot(const std::string& typed)
{
    return typed.substr(0, typed.find('.'));
}

}  // namespace

bool SaveIsDeviceName(const std::string& typed)
{
    if (!SaveSystemHasDevices) return false;
    for (const char* device : SaveDeviceNames) {
        if (typed == device) return true;
    }
    return false;
}

std::string SaveFileName(const std::string& typed, const char* extension)
{
    if (typed.empty()) return {};
    if (SaveIsDeviceName(typed)) return typed;
    return SaveCutAtFirstDot(typed) + extension;
}

std::string SavePolyFileName(const std::string& typed)
{
    if (typed.empty()) return {};
    if (SaveIsDeviceName(typed)) return typed;
    // A short tail after the dot is taken for an extension and replaced; a
    // longer one is part of the name (a directory such as "../", or a name
    // like mesh.dat) and kept.
    const std::size_t dot = typed.find('.');
    if (dot != std::string::npos && typed.size() - dot < 4) return typed.substr(0, dot) + ".ply";
    return typed + ".ply";
}

std::string SaveAskName()
{
    // The editor refuses characters beyond the buffer, so the name can never
    // pass 127 characters whatever is typed.
    std::array<char, SaveNameSize> buffer{};
    MsgReadLine(nullptr, true, "Enter File Name:", buffer.data(), buffer.size());
    buffer.back() = '\0';
    return std::string(buffer.data());
}

void SaveMenu(const SurfaceState& surface, const SamplingSettings& settings)
{
    for (;;) {
        MenuDraw(SaveMenuEntries, SaveMenuItems.data(), true);
        bool redraw = false;
        while (!redraw) {
            switch (MenuPick()) {
            case SaveEntryFunction:
                SaveFunFile(surface, settings);
                break;
            case SaveEntrySamples:
                SaveRowFile(surface, settings);
                break;
            case SaveEntryPolys:
                SavePlyFile(surface, settings);
                break;
            case SaveEntryGif:
                SaveGifFile();
                break;
            case SaveEntryList:
                DirListFiles("*.fun");
                redraw = true;
                break;
            case SaveEntryChangeDir:
                DirChange();
                break;
            case SaveEntryHelp:
                HelpShow("Varilume.hlp", "SAVEFUNCTION");
                redraw = true;
                break;
            case SaveEntryExit:
                return;
            default:
                break;  // the blank rows cannot be picked
            }
        }
    }
}
