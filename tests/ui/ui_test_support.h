// Shared by the user-interface tests: graphics started on an emulated
// adapter in a scripted run, and failure reports that still reach the
// terminal while graphics mode sends the standard output to the null device.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "config/config.h"
#include "platform/platform.h"
#include "ui/ui.h"
#include "ui/ui_internal.h"

namespace uitest {

// GoogleTest reports on the standard output, which is the null device while
// graphics is on; this copies every failure to the error stream as it happens.
class FailuresToStderr : public ::testing::EmptyTestEventListener {
    void OnTestPartResult(const ::testing::TestPartResult& result) override
    {
        if (result.failed())
            std::fprintf(stderr, "%s:%d: Failure\n%s\n", result.file_name() ? result.file_name() : "?",
                         result.line_number(), result.summary());
    }
};

inline bool InstallFailureReporter()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new FailuresToStderr);
    return true;
}

// The input script of the whole test program: written once, before anything
// asks the platform for a backend, so every test runs without a window.
inline std::string ScriptPath()
{
    static const std::string path = [] {
        std::string p = ::testing::TempDir() + "varilume-ui-" + std::to_string(::getpid()) + ".script";
        std::ofstream(p) << "# no input: the tests call the handlers themselves\n";
        return p;
    }();
    return path;
}

inline void UseScriptedPlatform(bool mouse)
{
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("VARILUME_SCRIPT", ScriptPath().c_str(), 1);
    if (mouse)
        ::setenv("VARILUME_MOUSE", "1", 1);
}

// Starts graphics on driver with the mouse setting given.
inline void StartGraphics(int driver, bool mouse = false)
{
    MouseSetInUse(mouse);
    GrInit(static_cast<int16_t>(driver));
}

}  // namespace uitest
