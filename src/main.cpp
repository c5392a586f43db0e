// The entry point: the added command-line forms go to the command-line
// module, every other command line to the program frame (which looks only for -z).
#include <cstdio>
#include <exception>
#include <new>

#include "cli/cli.h"
#include "frame/frame.h"
#include "platform/platform.h"

#ifdef VARILUME_WEB
#include <emscripten/emscripten.h>

#include <string>
#include <vector>

// The page's mesh panel: the `mesh` form on a file of the page's file
// system, its arguments one to a line; the form's exit status.
extern "C" EMSCRIPTEN_KEEPALIVE int VarilumePageMesh(const char* lines)
{
    std::vector<std::string> words{"varilume", "mesh"};
    for (const char* at = lines; *at != '\0';) {
        const char* end = at;
        while (*end != '\0' && *end != '\n')
            ++end;
        words.emplace_back(at, end);
        at = *end == '\n' ? end + 1 : end;
    }
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    return CliRun(static_cast<int>(words.size()), argv.data());
}
#endif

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
