// Start-up, in the order the rest of the program relies on.
#include "frame/frame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "config/config.h"
#include "expr/expr.h"
#include "params/params.h"
#include "platform/platform.h"
#include "ui/ui.h"

namespace {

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
void MainAllocateIsoLines(SurfaceState& surface, const SamplingSettings& settings)
{
    const int16_t samples = settings.NumOfSamples;
    for (int i = 0; i < settings.NumOfIsoLines; ++i) {
        if (!IsoLineAllocate(surface.ULines[i], samples) ||
            !IsoLineAllocate(surface.VLines[i], samples)) {
            // The products are 32-bit, as the message has always shown them.
            int32_t needed = int32_t{settings.NumOfIsoLines} * samples * 24;
            int32_t found = int32_t{i} * samples * 24;
            std::printf("Not enough memory: needed %ld, found only %ld.", long{needed}, long{found});
            std::fflush(stdout);
            ConReadKey();
            MainExit(1);
        }
    }
}

}  // namespace

void MainStart(int argc, char** argv)
{
    DosSetProgramName(argc > 0 ? argv[0] : nullptr);
    MainSetStartDir(DosGetCurrentDir());
    Mouse = MouseDetect() ? 1 : 0;
    CfgRead(argc > 0 && argv[0] != nullptr && argv[0][0] != '\0' ? argv[0] : MainFixedName,
            CfgTable, CfgTableSize);
    // The file may give any 16-bit count; the tables hold 100 lines at most,
    // and outside the ranges of Set Parameters a count is of no use.
    Sampling.NumOfIsoLines = std::clamp(Sampling.NumOfIsoLines, ParamMinIsoLines, ParamMaxIsoLines);
    Sampling.NumOfSamples = std::clamp(Sampling.NumOfSamples, ParamMinSamples, ParamMaxSamples);

    if (HasOptionZ(argc, argv)) {
        std::fprintf(stderr, "\n%s\n", MainBanner);
        std::fputs("\nUsage: varilume [-z]\n", stderr);
        CfgPrint(CfgTable, CfgTableSize);
        MainExit(0);
    }

    FpeSetTrap();
    MainAllocateIsoLines(Surface, Sampling);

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
    MainMenuLoop(Surface, Sampling);
}
