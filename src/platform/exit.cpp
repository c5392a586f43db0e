// The one orderly way out of the program. It lives at the bottom of the house
// so that every layer can end the run (a configuration error, Alt-Q in a pick,
// a failed allocation, the window closed) without calling up: the layers that
// hold something to give back register their step when they take it.
//
// Beside it, the temporaries being written: whatever way the run ends (an
// exit, an interrupt, a hang-up), none is left beside the files it stood for.
#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "platform/platform.h"

namespace {

// The registered action of each step, in the order MainExit takes them; set
// by the owners of graphics and of the mouse handler.
std::array<void (*)(), MainExitStepCount> ExitSteps{};

// The directory current when the program started; set once by start-up.
std::string StartDir;

// One temporary in progress. A signal handler reads the list, so it is plain
// characters behind a flag: the path is whole before the flag is set, and a
// slot is written only while its flag is clear.
struct MainTemporary {
    std::atomic<bool> used{false};
    std::array<char, MainTemporaryPathSize> path{};
};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler reads the flags");

// A save holds at most a file and its matrix file at once; changed by
// MainNoteTemporary and MainForgetTemporary only.
std::array<MainTemporary, 8> Temporaries;

// The interrupting signals: the temporaries go, then the signal ends the
// program as it would have without us, with the status it gives.
extern "C" void MainOnEndingSignal(int signal)
{
    MainRemoveTemporaries();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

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
    // First, while the temporaries' directory is still the current one.
    MainRemoveTemporaries();
    for (void (*action)() : ExitSteps)
        if (action != nullptr)
            action();
    if (!StartDir.empty())
        DosSetCurrentDir(StartDir);
    std::exit(code);
}

int MainNoteTemporary(const std::string& path)
{
    if (path.size() >= MainTemporaryPathSize)
        return -1;
    for (std::size_t slot = 0; slot < Temporaries.size(); ++slot) {
        MainTemporary& temporary = Temporaries[slot];
        if (temporary.used.load())
            continue;
        std::memcpy(temporary.path.data(), path.c_str(), path.size() + 1);
        temporary.used.store(true);
        return static_cast<int>(slot);
    }
    return -1;
}

void MainForgetTemporary(int slot)
{
    if (slot >= 0 && static_cast<std::size_t>(slot) < Temporaries.size())
        Temporaries[static_cast<std::size_t>(slot)].used.store(false);
}

void MainRemoveTemporaries()
{
    for (MainTemporary& temporary : Temporaries)
        if (temporary.used.exchange(false))
            unlink(temporary.path.data());
}

void MainHandleSignals()
{
    // Past a size limit a write fails, and the writer says so, as it does on
    // a full disk; the signal would end the run in the middle of the file.
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    for (const int signal : {SIGINT, SIGTERM
#ifdef SIGHUP
                             , SIGHUP
#endif
         }) {
        // A signal ignored by whoever started us stays ignored.
        if (std::signal(signal, MainOnEndingSignal) == SIG_IGN)
            std::signal(signal, SIG_IGN);
    }
    // An exit that is no MainExit (the script used up, a return from main).
    std::atexit(MainRemoveTemporaries);
}
