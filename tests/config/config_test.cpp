// The configuration lines, the file reader on hostile input, and the listing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "config/config.h"

namespace {

// Exactly one of real and integer is set in a row; the null one tells the loop which kind of field
// to check. Both point into the fixture's own config, so a line has to be parsed into that same
// object for the check to see it.
struct GoodLine {
    const char* line;
    double* real;
    int16_t* integer;
    double expectedReal;
    int expectedInteger;
};

class ConfigLineTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so a test starts from the defaults. Within
    // one test the values stay from one parsed line to the next.
    Config config;
};

TEST_F(ConfigLineTest, ValuesAreReadByTheRowType)
{
    // A number ends at the first character that cannot continue it: "+.5e-1xyz" gives 0.05, and an
    // integer row reads "30.7" as 30. A boolean needs only to begin with true or false in any
    // case, so "Truely" counts as 1. The two GraphDriver rows are the ends of the int16_t range.
    const GoodLine cases[] = {
        {"UMin -2\n", &config.Sampling.UMin, nullptr, -2.0, 0},
        {"UMin 1e1\n", &config.Sampling.UMin, nullptr, 10.0, 0},
        {"UMax +.5e-1xyz\n", &config.Sampling.UMax, nullptr, 0.05, 0},
        {"VMin 3.\n", &config.Sampling.VMin, nullptr, 3.0, 0},
        {"VMax 2e\n", &config.Sampling.VMax, nullptr, 2.0, 0},        // an exponent without digits is not read
        {"UMin -2 \n", &config.Sampling.UMin, nullptr, -2.0, 0},      // the comment is cut before this point
        {"UMin\t\t7\r\n", &config.Sampling.UMin, nullptr, 7.0, 0},    // tabs separate, CR ends the value
        {"UMin\xa0-2\n", &config.Sampling.UMin, nullptr, -2.0, 0},     // a byte of 128 and more is a blank
        {"NumOfSamples 30.7\n", nullptr, &config.Sampling.NumOfSamples, 0, 30},
        {"NumOfIsoLines -5\n", nullptr, &config.Sampling.NumOfIsoLines, 0, -5},
        {"GraphDriver 32767\n", nullptr, &config.GraphDriver, 0, 32767},
        {"GraphDriver -32768", nullptr, &config.GraphDriver, 0, -32768},
        {"Mouse true\n", nullptr, &config.Mouse, 0, 1},
        {"Mouse TRUE\n", nullptr, &config.Mouse, 0, 1},
        {"Mouse Truely\n", nullptr, &config.Mouse, 0, 1},
        {"DblBuffer TRUEST\n", nullptr, &config.Sampling.DblBuffer, 0, 1},
        {"DblBuffer fAlSe!\n", nullptr, &config.Sampling.DblBuffer, 0, 0},
    };
    for (const GoodLine& c : cases) {
        // A value no case expects, so that a line that sets nothing is seen.
        if (c.real != nullptr)
            *c.real = 77.0;
        else
            *c.integer = 77;
        // The last argument is the line number, which shows only in error messages.
        CfgParseLine(c.line, CfgTable, CfgTableSize, config, 1);
        if (c.real != nullptr)
            EXPECT_DOUBLE_EQ(*c.real, c.expectedReal) << c.line;
        else
            EXPECT_EQ(*c.integer, c.expectedInteger) << c.line;
    }
}

TEST_F(ConfigLineTest, TheLastLineOfAKeyWins)
{
    // Both calls fill the same config, so the second value replaces the first and a repeated key
    // is no error.
    CfgParseLine("UMin -3\n", CfgTable, CfgTableSize, config, 1);
    CfgParseLine("UMin -4\n", CfgTable, CfgTableSize, config, 2);
    EXPECT_EQ(config.Sampling.UMin, -4.0);
}

TEST_F(ConfigLineTest, AStringRowTakesTheTextBetweenTheOuterQuotes)
{
    // The lambdas in the table capture nothing and can name this variable only because it is
    // static.
    static std::string text;
    // Assigned apart from the declaration, because a static is initialised only once and a
    // repeated run would start with the text left by the previous one.
    text = "old";
    const ConfigEntry table[] = {{"Title", [](Config&) -> void* { return &text; }, CfgString},
                                 {"Odd", [](Config&) -> void* { return &text; }, 7}};
    // The text runs from the first quote to the last one, so the inner pair around b stays in it
    // and the x and y outside are dropped.
    CfgParseLine("Title x\"a \"b\" c\"y\n", table, 2, config, 1);
    EXPECT_EQ(text, "a \"b\" c");
    // Two adjacent quotes are a valid empty text that overwrites the old one; a single quote, as
    // in the last check below, is an error.
    CfgParseLine("Title \"\"\n", table, 2, config, 1);
    EXPECT_EQ(text, "");
    // A row with an unknown type code is never matched.
    EXPECT_EXIT(CfgParseLine("Odd 1\n", table, 2, config, 4), ::testing::ExitedWithCode(99),
                "line 4\\]: No such set up option");
    EXPECT_EXIT(CfgParseLine("Title \"x\n", table, 2, config, 2), ::testing::ExitedWithCode(99),
                "String \\(within \"\\) type expected");
}

struct BadLine {
    const char* line;
    const char* message;
};

TEST_F(ConfigLineTest, WrongLinesEndTheProgramWithTheirMessage)
{
    // The integers lie one step outside int16_t on either side, or far beyond it, and are refused
    // rather than wrapped. A key must match in case and start in the first column, and "=" is no
    // separator.
    const BadLine cases[] = {
        {"UMin\n", "Only Name found\n"},
        {"UMin   \t\n", "Only Name found\n"},
        {"Mouse yes\n", "Boolean type expected\n"},
        {"Mouse Tru\n", "Boolean type expected\n"},
        {"NumOfSamples many\n", "Integer type expected\n"},
        {"NumOfSamples 32768\n", "Integer type expected\n"},
        {"NumOfSamples -32769\n", "Integer type expected\n"},
        {"NumOfSamples 99999999999999999999\n", "Integer type expected\n"},
        {"UMin = -2.5\n", "Real type expected\n"},
        {"UMin inf\n", "Real type expected\n"},
        {"UMin nan\n", "Real type expected\n"},
        {"UMin .\n", "Real type expected\n"},
        {"UMin 1e999\n", "Real type expected\n"},
        {"umin -2\n", "No such set up option\n"},
        {" UMin -2\n", "No such set up option\n"},
    };
    for (const BadLine& c : cases) {
        // EXPECT_EXIT runs the call in a child process, so the exit with 99 ends only the child
        // and the loop goes on. HasSubstr compares literally, which spares escaping the bracket.
        EXPECT_EXIT(CfgParseLine(c.line, CfgTable, CfgTableSize, config, 7), ::testing::ExitedWithCode(99),
                    ::testing::HasSubstr(std::string("line 7]: ") + c.message))
            << c.line;
    }
}

TEST_F(ConfigLineTest, HexadecimalIsNoNumber)
{
    // Zero differs from the defaults of both fields, -1 and 50, so the checks also show that the
    // value was really stored.
    CfgParseLine("UMin 0x10\n", CfgTable, CfgTableSize, config, 1);
    EXPECT_EQ(config.Sampling.UMin, 0.0);   // the 0 before the x is the number
    CfgParseLine("NumOfSamples 0x10\n", CfgTable, CfgTableSize, config, 1);
    EXPECT_EQ(config.Sampling.NumOfSamples, 0);
}

// ---------------------------------------------------------------- the file

class ConfigFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old directory has to be saved before the change below, as TearDown returns to it.
        // Working inside dir lets a bare file name lead to the test's own files, and the process
        // id keeps parallel runs apart.
        old = std::filesystem::current_path();
        dir = std::filesystem::temp_directory_path() / ("varilume-cfg-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
    }
    void TearDown() override
    {
        // Leaves the directory before deleting it, so that the process does not stand in a removed
        // one.
        std::filesystem::current_path(old);
        std::filesystem::remove_all(dir);
    }
    void Write(const std::string& content)
    {
        // Binary mode keeps zero bytes and line ends as given. The temporary stream closes at the
        // end of the statement, so the content is written out before CfgRead opens the file.
        std::ofstream(dir / "probe.cfg", std::ios::binary) << content;
    }
    std::filesystem::path old, dir;
    Config config;
};

TEST_F(ConfigFileTest, TheNameComesFromTheProgramPath)
{
    struct Case {
        const char* programPath;
        const char* fileName;
    };
    const Case cases[] = {
        {"c:\\bin\\probe.exe.old", "probe.cfg"},   // cut at the first "." of the name
        {"/opt/v1.2/probe", "probe.cfg"},          // a "." of a directory is not the name's
        {"a:probe", "probe.cfg"},
        {"probe", "probe.cfg"},
        {"\\probe.exe", "\\probe.cfg"},            // a separator in the first place is kept
    };
    // Several cases share the name probe.cfg, so each pass resets config and removes its file;
    // otherwise a leftover could make a later case pass.
    for (const Case& c : cases) {
        config = Config{};
        std::ofstream(dir / c.fileName) << "UMin -5\n";
        CfgRead(c.programPath, CfgTable, CfgTableSize, config);
        EXPECT_EQ(config.Sampling.UMin, -5.0) << c.programPath;
        std::filesystem::remove(dir / c.fileName);
    }
    Write("UMin -5\n");
    config = Config{};
    ::testing::internal::CaptureStderr();
    CfgRead("C:\\BIN\\PROBE.EXE", CfgTable, CfgTableSize, config);   // "PROBE.cfg" is not "probe.cfg"
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Warning: No config. file (PROBE.cfg) found.\n");
    EXPECT_EQ(config.Sampling.UMin, -1.0);
}

TEST_F(ConfigFileTest, CommentsBlankLinesAndLineEndsChangeNothing)
{
    // The line of bytes 1, 2 and 255 counts as blank. UMin keeps its default because its only line
    // is commented out.
    Write("; only comments\n\n   \t\n\x01\x02\xff\n;UMin 3\r\nUMax 4 ; upper bound\r\nVMin -7");
    CfgRead("probe", CfgTable, CfgTableSize, config);
    EXPECT_EQ(config.Sampling.UMin, -1.0);
    EXPECT_EQ(config.Sampling.UMax, 4.0);
    EXPECT_EQ(config.Sampling.VMin, -7.0);   // the last line has no line end
}

TEST_F(ConfigFileTest, AMissingFileOnlyWarns)
{
    ::testing::internal::CaptureStderr();
    CfgRead("/bin/absent-program", CfgTable, CfgTableSize, config);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Warning: No config. file (absent-program.cfg) found.\n");
    EXPECT_EQ(config.Sampling.UMin, -1.0);
}

TEST_F(ConfigFileTest, AnErrorNamesTheFoundPathAndTheLine)
{
    // Comment lines count too, so the wrong Mouse line is number 3.
    Write("; settings\nUMin -2\nMouse maybe\nUMax 9\n");
    std::string path = (dir / "probe.cfg").string();
    EXPECT_EXIT(CfgRead("probe", CfgTable, CfgTableSize, config), ::testing::ExitedWithCode(99),
                ::testing::HasSubstr("Config. file error [" + path + " line 3]: Boolean type expected\n"));
}

TEST_F(ConfigFileTest, LongLinesAreReadInPiecesOf127Characters)
{
    // 126 characters and the line end make one piece; one more character
    // starts a second "line": a key alone, an error.
    std::string fits = "UMin 2" + std::string(120, ' ') + "\n";
    ASSERT_EQ(fits.size(), 127u);
    Write(fits + "UMax 3\n");
    CfgRead("probe", CfgTable, CfgTableSize, config);
    EXPECT_EQ(config.Sampling.UMin, 2.0);
    EXPECT_EQ(config.Sampling.UMax, 3.0);

    std::string spills = "UMin 2" + std::string(121, ' ') + "x\n";
    Write(spills);
    EXPECT_EXIT(CfgRead("probe", CfgTable, CfgTableSize, config), ::testing::ExitedWithCode(99),
                ::testing::HasSubstr("line 2]: Only Name found"));
}

bool ExitedCleanlyOrWithConfigError(int status)
{
    // A child killed by a signal fails WIFEXITED, which is how a crash shows. Both statuses pass,
    // since a hostile file may be read through or refused.
    return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 99);
}

TEST_F(ConfigFileTest, HostileFilesNeverCrash)
{
    std::string garbage;
    // The fixed seed produces the same bytes in each run, so a failure can be repeated.
    unsigned seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1103515245u + 12345u;
        garbage += static_cast<char>(seed >> 16);
    }
    // The explicit length 12 is needed because a string built from the literal alone would end at
    // its first zero byte.
    const std::string files[] = {
        garbage,
        std::string("UMin 1\0\0\0 2\n", 12) + std::string(3, '\0'),
        "UMin " + std::string(100000, '5') + "\n",
        std::string(100000, ';') + "\n",
        std::string(100000, ' ') + "\n",
    };
    for (const std::string& content : files) {
        Write(content);
        EXPECT_EXIT(
            {
                CfgRead("probe", CfgTable, CfgTableSize, config);
                std::exit(0);
            },
            ExitedCleanlyOrWithConfigError, "");
    }
}

TEST(ConfigListing, ShowsEveryRowInTableOrder)
{
    // Only Mouse and UMax are changed; the other rows print the defaults, so a new default value
    // must be entered in the expected text as well.
    Config config;
    config.Mouse = 1;
    config.Sampling.UMax = 2.5;
    ::testing::internal::CaptureStderr();
    CfgPrint(CfgTable, CfgTableSize, config);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "\nCurrent defaults:\n\n"
              "\tUMin                 = -1\n"
              "\tUMax                 = 2.5\n"
              "\tVMin                 = -1\n"
              "\tVMax                 = 1\n"
              "\tNumOfSamples         = 50\n"
              "\tNumOfIsoLines        = 20\n"
              "\tGraphDriver          = 0\n"
              "\tDblBuffer            = FALSE\n"
              "\tMouse                = TRUE\n");
}

}  // namespace
