// The program frame: start-up, the one orderly exit, the main menu loop and
// the report of faults.
#pragma once

#include <cstdint>

#include "view/view.h"

// The current surface, owned by the start-up routine for the whole run.
struct SurfaceState {
    ExprTrees Trees{};      // X, Y, Z; null until a function is loaded
    ExprTexts Texts{};      // their texts, all empty at start
    bool Loaded = false;    // a surface has been read and parsed
    Matrix4 ViewMat{};      // the viewing matrix
    IsoLineTable ULines;    // lines of constant u, the first NumOfIsoLines in use
    IsoLineTable VLines;    // lines of constant v
};

// The program: start-up, then the main loop; ends only through MainExit.
[[noreturn]] void MainStart(int argc, char** argv);
// Leaves graphics and the mouse, restores the start directory, exits with code.
[[noreturn]] void MainExit(int16_t code);
// The main menu loop; never returns.
[[noreturn]] void MainMenuLoop(SurfaceState& surface);
// Shows the division-by-zero flag or the pending fault message, if any.
void MainReportMathError();
