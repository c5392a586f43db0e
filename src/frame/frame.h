// The program frame: start-up and the main menu loop. The orderly exit
// (MainExit) lives in the platform layer, so that every layer can end the run.
#pragma once

#include "config/config.h"
#include "view/view.h"

// The program: start-up, then the main loop; ends only through MainExit.
[[noreturn]] void MainStart(int argc, char** argv);
// The main menu loop over the surface and the settings of the run; never returns.
[[noreturn]] void MainMenuLoop(SurfaceState& surface, SamplingSettings& settings);
