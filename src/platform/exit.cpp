// The one orderly way out of the program. It lives at the bottom of the house
// so that every layer can end the run (a configuration error, Alt-Q in a pick,
// a failed allocation, the window closed) without calling up: the layers that
// hold something to give back register their step when they take it.
#include <array>
#include <cstdlib>
#include <string>

#include "platform/platform.h"

namespace {

// The registered action of each step, in the order MainExit takes them; set
// by the owners of graphics and of the mouse handler.
std::array<void (*)(), MainExitStepCount> ExitSteps{};

// The directory current when the program started; set once by start-up.
std::string StartDir;

}  // namespace

void MainSetExitStep(MainExitStep step, void (*action)())
{
    ExitSteps[step] = action;
}

void MainSetStartDir(const std::string& dir)
{
    StartDir = dir;
}

void MainExit(int16_t code)
{
    for (void (*action)() : ExitSteps)
        if (action != nullptr)
            action();
    if (!StartDir.empty())
        DosSetCurrentDir(StartDir);
    std::exit(code);
}
