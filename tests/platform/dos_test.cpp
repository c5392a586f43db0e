// The directory search (patterns without regard to case, the attribute bits
// and which entries each request finds) and standard output sent to the
// null device and back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

class DosFindFilesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Found uses patterns without a path, so the tests search the current directory. The
        // starting one is kept for TearDown, which goes back before deleting the directory it
        // stood in.
        start_ = fs::current_path();
        // The process number keeps runs at the same time apart. Numbers are reused, so whatever an
        // earlier run left under this name is cleared first.
        dir_ = fs::temp_directory_path() / ("varilume-find-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "sub");
        fs::create_directories(dir_ / ".hiddendir");
        Write("torus.fun", 1);
        Write("SPHERE.FUN", 1024);
        Write("moebius.Fun", 1025);
        Write("empty.fun", 0);
        Write(".secret.fun", 5);
        Write("locked.fun", 3);
        Write("notes", 2);
        Write("a.funny", 2);
        // Made read-only only after Write has filled it, as an ordinary user could not open it for
        // writing afterwards.
        chmod((dir_ / "locked.fun").c_str(), 0444);
        fs::current_path(dir_);
    }
    void TearDown() override
    {
        fs::current_path(start_);
        fs::remove_all(dir_);
    }
    void Write(const std::string& name, size_t size)
    {
        std::ofstream(dir_ / name) << std::string(size, 'x');
    }

    // Keying by name gives a fixed order whatever order the search returns. Comparison is by
    // character code, so capitals come first and SPHERE.FUN precedes empty.fun.
    static std::map<std::string, DosDirEntry> Found(const char* pattern, uint16_t attributes)
    {
        std::map<std::string, DosDirEntry> byName;
        for (const DosDirEntry& e : DosFindFiles(pattern, attributes))
            byName[e.name] = e;
        return byName;
    }
    static std::vector<std::string> Names(const std::map<std::string, DosDirEntry>& found)
    {
        std::vector<std::string> names;
        for (const auto& [name, entry] : found)
            names.push_back(name);
        return names;
    }

    fs::path start_;
    fs::path dir_;
};

TEST_F(DosFindFilesTest, PatternsMatchWithoutRegardToCase)
{
    // Two files are left out on purpose: .secret.fun is hidden and not asked for, and the
    // extension of a.funny is longer than the pattern.
    const std::vector<std::string> funs = {"SPHERE.FUN", "empty.fun", "locked.fun", "moebius.Fun", "torus.fun"};
    EXPECT_EQ(Names(Found("*.fun", 0)), funs);
    EXPECT_EQ(Names(Found("*.FUN", 0)), funs);
    EXPECT_EQ(Names(Found("t?rus.*", 0)), std::vector<std::string>{"torus.fun"});
    // A question mark stands for exactly one character: torus.fun has none left for it, and
    // a.funny has two.
    EXPECT_EQ(Names(Found("*.fun?", 0)), std::vector<std::string>{});
    EXPECT_EQ(Names(Found("*.fun*", 0)).size(), 6u);  // a.funny too
    // "*.*" also finds names without an extension.
    EXPECT_EQ(Found("*.*", 0).count("notes"), 1u);
    EXPECT_EQ(Found("", 0).count("notes"), 1u);
}

TEST_F(DosFindFilesTest, SizesAndAttributesOfEachEntry)
{
    // Asks for the special kinds together so that the listing holds all the entries checked below.
    // The attributes are compared exactly, which means an extra bit fails as well as a missing
    // one.
    auto all = Found("*.*", DosHidden | DosDirectory | DosSystem);
    EXPECT_EQ(all["torus.fun"].size, 1u);
    EXPECT_EQ(all["SPHERE.FUN"].size, 1024u);
    EXPECT_EQ(all["moebius.Fun"].size, 1025u);
    EXPECT_EQ(all["empty.fun"].size, 0u);
    EXPECT_EQ(all["torus.fun"].attributes, 0);
    EXPECT_EQ(all["locked.fun"].attributes, DosReadOnly);
    EXPECT_EQ(all[".secret.fun"].attributes, DosHidden);
    EXPECT_EQ(all["sub"].attributes, DosDirectory);
    EXPECT_EQ(all[".hiddendir"].attributes, DosDirectory | DosHidden);
    EXPECT_EQ(all["."].attributes, DosDirectory);
    EXPECT_EQ(all[".."].attributes, DosDirectory);
}

TEST_F(DosFindFilesTest, SpecialEntriesOnlyWhenAskedFor)
{
    // An entry is found only if the request covers its hidden and directory bits. A hidden
    // directory carries both, so neither DosDirectory nor DosHidden alone brings it up, while
    // read-only never needs asking for.
    auto plain = Found("*.*", 0);
    EXPECT_EQ(plain.count(".secret.fun"), 0u);
    EXPECT_EQ(plain.count("sub"), 0u);
    EXPECT_EQ(plain.count("locked.fun"), 1u);  // read-only files are ordinary
    auto dirs = Found("*.*", DosDirectory);
    EXPECT_EQ(dirs.count("sub"), 1u);
    EXPECT_EQ(dirs.count(".."), 1u);
    EXPECT_EQ(dirs.count(".hiddendir"), 0u);  // hidden as well: needs both bits
    EXPECT_EQ(dirs.count(".secret.fun"), 0u);
    auto hidden = Found("*.*", DosHidden);
    EXPECT_EQ(hidden.count(".secret.fun"), 1u);
    EXPECT_EQ(hidden.count(".hiddendir"), 0u);
}

TEST_F(DosFindFilesTest, TheRootHasNoDotEntries)
{
    // Elsewhere a directory search lists "." and ".."; the root is the exception. TearDown changes
    // back from here before it removes the test directory.
    fs::current_path("/");
    auto dirs = Found("*.*", DosDirectory);
    EXPECT_EQ(dirs.count("."), 0u);
    EXPECT_EQ(dirs.count(".."), 0u);
    EXPECT_EQ(dirs.count("tmp"), 1u);
}

TEST(DosOutput, StandardOutputGoesToTheNullDeviceAndBack)
{
    // Descriptors are compared by what fstat reports about them. For a device node st_rdev names
    // the device itself, and inode with device number identify the file that output went to at
    // first.
    struct stat before {}, during {}, after {}, null {};
    ASSERT_EQ(fstat(STDOUT_FILENO, &before), 0);
    ASSERT_EQ(stat("/dev/null", &null), 0);
    int saved = -1;
    ASSERT_TRUE(DosRedirectOutputToNull(saved));
    ASSERT_GE(saved, 0);
    ASSERT_EQ(fstat(STDOUT_FILENO, &during), 0);
    EXPECT_EQ(during.st_rdev, null.st_rdev);
    EXPECT_EQ(during.st_ino, null.st_ino);
    DosRestoreOutput(saved);
    ASSERT_EQ(fstat(STDOUT_FILENO, &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_dev, before.st_dev);
    // F_GETFD fails on a descriptor that is not open, so -1 shows that restoring did not leak the
    // saved one.
    EXPECT_EQ(fcntl(saved, F_GETFD), -1);  // the duplicate is closed again
}

}  // namespace
