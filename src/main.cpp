// The entry point: the added command-line forms go to the command-line
// module, every other command line to the program frame (which looks only for -z).
#include <cstdio>
#include <exception>
#include <new>

#include "cli/cli.h"
#include "frame/frame.h"
#include "platform/platform.h"

int main(int argc, char** argv)
{
    MainHandleSignals();
    if (CliSelects(argc, argv))
        return CliRun(argc, argv);
    try {
        MainStart(argc, argv);
    } catch (const std::bad_alloc&) {
        // Memory short where no step could take it: graphics off and the
        // reason said, never an abort.
        std::fputs("out of memory\n", stderr);
        MainExit(2);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        MainExit(2);
    }
}
