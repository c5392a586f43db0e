// Start-up, in the order the rest of the program relies on, and the one
// orderly way out.
#include "frame/frame.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/config.h"
#include "expr/expr.h"
#include "params/params.h"
#include "platform/platform.h"
#include "ui/ui.h"

namespace {

// The directory current when the program started; MainExit goes back to it.
std::string StartDir;

// The one surface of the run, handed to the main loop by start-up.
SurfaceState Surface;

// The base name for the configuration file when the system gives no path.
constexpr const char* MainFixedName = "Varilume";

constexpr const char* MainBanner =
    "Varilume " VARILUME_VERSION " - an interactive plotter of parametric surfaces";

bool HasOptionZ(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-z") == 0)
            return true;
    return false;
}

// Allocates the iso-line buffers pair by pair, or reports and ends.
void MainAllocateIsoLines(SurfaceState& surface)
{
    for (int i = 0; i < NumOfIsoLines; ++i) {
        if (!IsoLineAllocate(surface.ULines[i], NumOfSamples) ||
            !IsoLineAllocate(surface.VLines[i], NumOfSamples)) {
            // The products are 32-bit, as the message has always shown them.
            int32_t needed = int32_t{NumOfIsoLines} * NumOfSamples * 24;
            int32_t found = int32_t{i} * NumOfSamples * 24;
            std::printf("Not enough memory: needed %ld, found only %ld.", long{needed}, long{found});
            std::fflush(stdout);
            ConReadKey();
            MainExit(1);
        }
    }
}

void MainQuitFromWindow()
{
    MainExit(0);
}

}  // namespace

void MainStart(int argc, char** argv)
{
    DosSetProgramName(argc > 0 ? argv[0] : nullptr);
    PlatformSetQuitHandler(MainQuitFromWindow);

    StartDir = DosGetCurrentDir();
    Mouse = MouseDetect() ? 1 : 0;
    CfgRead(argc > 0 && argv[0] != nullptr && argv[0][0] != '\0' ? argv[0] : MainFixedName,
            CfgTable, CfgTableSize);
    // The file may give any 16-bit count; the tables hold 100 lines at most,
    // and outside the ranges of Set Parameters a count is of no use.
    NumOfIsoLines = std::clamp(NumOfIsoLines, ParamMinIsoLines, ParamMaxIsoLines);
    NumOfSamples = std::clamp(NumOfSamples, ParamMinSamples, ParamMaxSamples);

    if (HasOptionZ(argc, argv)) {
        std::fprintf(stderr, "\n%s\n", MainBanner);
        std::fputs("\nUsage: varilume [-z]\n", stderr);
        CfgPrint(CfgTable, CfgTableSize);
        MainExit(0);
    }

    FpeSetTrap();
    MainAllocateIsoLines(Surface);

    GrInit();
    GrClearMenuWindow();
    GrClearViewWindow();
    if (Mouse != 0) {
        if (const char* message = MouseInit()) {
            std::fprintf(stderr, "\n%s\n\n\tPress any key to continue:", message);
            Mouse = 0;
            ConReadKey();
        }
    }
    MainMenuLoop(Surface);
}

void MainExit(int16_t code)
{
    GrClose();
    MouseClose();
    if (!StartDir.empty())
        DosSetCurrentDir(StartDir);
    std::exit(code);
}
