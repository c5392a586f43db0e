// Start-up, in the order the rest of the program relies on.
#include "frame/frame.h"

#include <cstdio>
#include <cstring>

#include "config/config.h"
#include "expr/expr.h"
#include "params/params.h"
#include "platform/platform.h"
#include "ui/ui.h"

namespace {

// The one surface and the settings of the run, handed to the main loop by start-up.
SurfaceState Surface;
Config Settings;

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

// Sizes the iso-line buffers for the counts, or reports and ends.
void MainAllocateIsoLines(SurfaceState& surface, const SamplingSettings& settings)
{
    const int16_t samples = settings.NumOfSamples;
    const int sized = IsoLineSizeTables(surface.ULines, surface.VLines, settings.NumOfIsoLines, samples);
    if (sized < settings.NumOfIsoLines) {
        // Bytes of whole pairs of lines (12 per sample each), as 32-bit
        // products: the largest tables need more than 16 bits.
        int32_t needed = int32_t{settings.NumOfIsoLines} * samples * 24;
        int32_t found = int32_t{sized} * samples * 24;
        std::printf("Not enough memory: needed %ld, found only %ld.", long{needed}, long{found});
        std::fflush(stdout);
        ConReadKey();
        MainExit(1);
    }
}

}  // namespace

void MainStart(int argc, char** argv)
{
    DosSetProgramName(argc > 0 ? argv[0] : nullptr);
    MainSetStartDir(DosGetCurrentDir());
    Settings.Mouse = MouseDetect() ? 1 : 0;
    CfgRead(argc > 0 && argv[0] != nullptr && argv[0][0] != '\0' ? argv[0] : MainFixedName,
            CfgTable, CfgTableSize, Settings);
    ParamClampCounts(Settings.Sampling);

    if (HasOptionZ(argc, argv)) {
        std::fprintf(stderr, "\n%s\n", MainBanner);
        std::fputs("\nUsage: varilume [-z]\n", stderr);
        CfgPrint(CfgTable, CfgTableSize, Settings);
        MainExit(0);
    }

    FpeSetTrap();
    MainAllocateIsoLines(Surface, Settings.Sampling);

    MouseSetInUse(Settings.Mouse != 0);
    GrInit(Settings.GraphDriver);
    GrClearMenuWindow();
    GrClearViewWindow();
    if (MouseInUse()) {
        if (const char* message = MouseInit()) {
            std::fprintf(stderr, "\n%s\n\n\tPress any key to continue:", message);
            MouseSetInUse(false);
            ConReadKey();
        }
    }
    MainMenuLoop(Surface, Settings.Sampling);
}
