// The page's way into the command line's `mesh` form, for the mesh panel
// (web/mesh_panel.js) in the page and in its worker (web/mesh_worker.js).
#include <emscripten/emscripten.h>

#include <string>
#include <vector>

#include "cli/cli.h"

// The `mesh` form on a file of the page's file system, its arguments one to
// a line; the form's exit status.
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
