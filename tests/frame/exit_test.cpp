// The ways out of start-up and of the program, seen from inside the process:
// the iso-line buffers that cannot be had, and the start directory given back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "config/config.h"
#include "frame/frame.h"

namespace {

namespace fs = std::filesystem;

// A fresh directory with a sub-directory, made current for the test.
class ExitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        old = fs::current_path();
        dir = fs::canonical(fs::temp_directory_path()) / ("varilume-exit-" + std::to_string(getpid()));
        fs::create_directories(dir / "sub");
        fs::current_path(dir);
    }
    void TearDown() override
    {
        fs::current_path(old);
        fs::remove_all(dir);
    }
    fs::path old, dir;
};

// Written at the very end of the process, after MainExit has done its steps.
void ShowDirectoryAtExit()
{
    std::fprintf(stderr, "\ncurrent at exit: %s\n", fs::current_path().c_str());
}

// Runs the program as started without arguments; returns only through MainExit.
void StartProgram()
{
    char program[] = "varilume";
    char* argv[] = {program, nullptr};
    MainStart(1, argv);
}

TEST_F(ExitTest, QuitGivesTheStartDirectoryBack)
{
    std::ofstream(dir / "script") << "key g\nkey c\ntype sub\nkey Return\nkey e\nkey q\nkey y\n";
    const std::string expected = "current at exit: " + dir.string() + "\n";
    EXPECT_EXIT(
        {
            setenv("VARILUME_SCRIPT", (dir / "script").c_str(), 1);
            unsetenv("DISPLAY");
            std::atexit(ShowDirectoryAtExit);
            StartProgram();
        },
        ::testing::ExitedWithCode(0), ::testing::EndsWith(expected));
}

TEST_F(ExitTest, IsoLineBuffersThatCannotBeHadEndTheStartWithOne)
{
    // No buffer of the default 50 samples is granted, so the first pair fails.
    EXPECT_EXIT(
        {
            IsoLineSetAllocationLimit(10);
            dup2(2, 1);   // the message goes to the standard output
            StartProgram();
        },
        ::testing::ExitedWithCode(1), ::testing::EndsWith("Not enough memory: needed 24000, found only 0."));
}

}  // namespace
