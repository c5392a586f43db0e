// Shared by the platform tests: every test program runs as a scripted run
// (no window), with a trace file of its own, set before the platform layer
// first looks at the environment.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace platform_test {

inline std::string TracePath()
{
    static const std::string path = "/tmp/varilume-platform-trace-" + std::to_string(getpid());
    return path;
}

inline bool SetScriptedEnvironment()
{
    setenv("VARILUME_SCRIPT", "/dev/null", 1);
    setenv("VARILUME_TRACE", TracePath().c_str(), 1);
    unsetenv("VARILUME_MOUSE");
    unsetenv("VARILUME_VECTORS_TAKEN");
    std::remove(TracePath().c_str());
    return true;
}

inline const bool scriptedEnvironment = SetScriptedEnvironment();

inline std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Starts the adapter afresh: whole screen, colour the highest, defaults.
inline void StartGraphics(int driver, int mode)
{
    int d = driver;
    int m = mode;
    initgraph(d, m, "");
}

}  // namespace platform_test
