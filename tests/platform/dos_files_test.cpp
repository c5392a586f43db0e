// Opening regular files only, and replacing a file only when its new
// contents were written whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "io/safe_file_limit.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a new empty directory and removes it afterwards. Tests compare the complete
// listing from Names, so a temporary that outlives its writer shows up as an extra name.
class DosFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the X characters in place, so the pattern has to be a writable string
        // and holds the real name only after the call.
        std::string pattern = (fs::temp_directory_path() / "varilume-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        directory_ = pattern;
    }
    void TearDown() override { fs::remove_all(directory_); }

    std::string File(const std::string& name) const { return (directory_ / name).string(); }
    static void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The names in the directory: a temporary left behind shows here.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(directory_))
            names.push_back(entry.path().filename().string());
        // A directory iterator has no defined order; sorting lets the tests compare against fixed
        // lists.
        std::sort(names.begin(), names.end());
        return names;
    }
    static mode_t Permissions(const std::string& path)
    {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0);
        // The mask drops the file type and keeps the nine permission bits together with
        // set-user-ID, set-group-ID and sticky, which the commit test needs to see.
        return info.st_mode & 07777;
    }

    fs::path directory_;
};

using safe_test::FileSizeLimit;

TEST_F(DosFiles, OnlyARegularFileOpensAndNothingWaits)
{
    // A plain open of a pipe for reading waits until a writer appears. The time check below the
    // loops shows that the call comes back without one.
    const std::string fifo = File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    fs::create_directory(File("dir"));
    Write(File("plain"), "text\n");
    const auto started = std::chrono::steady_clock::now();
    for (const std::string& path : {fifo, File("dir"), std::string("/dev/zero"), std::string("/dev/null")}) {
        for (const char* mode : {"r", "w", "a"}) {
            SCOPED_TRACE(path + " " + mode);
            // A successful call need not reset errno, so it is cleared first; a nonzero value
            // afterwards then comes from this attempt.
            errno = 0;
            EXPECT_EQ(DosOpenRegular(path, mode), nullptr);
            EXPECT_NE(errno, 0);
        }
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    DosFile plain = DosOpenRegular(File("plain"), "r");
    ASSERT_NE(plain, nullptr);
    char line[16] = {};
    EXPECT_STREQ(std::fgets(line, sizeof line, plain.get()), "text\n");
    EXPECT_EQ(DosOpenRegular(File("missing"), "r"), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(DosFiles, TheOldFileStaysUntilTheNewOneIsWhole)
{
    const std::string target = File("saved.txt");
    Write(target, "old contents\n");
    {
        DosReplacingFile file(target, "w");
        ASSERT_TRUE(file);
        std::fputs("new contents\n", file.get());
        // Pushes the text out of the stream's buffer. Without this the target would look unchanged
        // even if it were being written directly, because nothing would have reached the disk yet.
        std::fflush(file.get());
        EXPECT_EQ(Read(target), "old contents\n");
        EXPECT_EQ(Names().size(), 2u);  // the temporary beside it
        EXPECT_TRUE(file.Commit());
    }
    EXPECT_EQ(Read(target), "new contents\n");
    EXPECT_EQ(Names(), std::vector<std::string>{"saved.txt"});

    // Given up (an unwinding, a writer that stops): the old file and nothing else.
    {
        // This block ends without Commit, so the destructor alone has to discard the temporary.
        DosReplacingFile file(target, "w");
        ASSERT_TRUE(file);
        std::fputs("never saved\n", file.get());
    }
    EXPECT_EQ(Read(target), "new contents\n");
    EXPECT_EQ(Names(), std::vector<std::string>{"saved.txt"});
}

TEST_F(DosFiles, AFullDiskLeavesTheOldFileByteForByte)
{
    const std::string target = File("saved.txt");
    const std::string old(3000, 'o');
    // Written before the limit starts, because 3000 bytes are themselves more than the 1000
    // allowed below.
    Write(target, old);
    FileSizeLimit limit(1000);
    // Lost at the close (still in the stream's buffer), or while writing.
    for (const std::size_t size : {1500u, 20000u}) {
        SCOPED_TRACE(size);
        DosReplacingFile file(target, "w");
        ASSERT_TRUE(file);
        std::fputs(std::string(size, 'n').c_str(), file.get());
        EXPECT_FALSE(file.Commit());
        EXPECT_EQ(Read(target), old);
        // The writer is still in scope here, so it is the failed Commit that has removed the
        // temporary, not the destructor.
        EXPECT_EQ(Names(), std::vector<std::string>{"saved.txt"});
    }
    // Within the limit the same steps save the file: the limit is what failed.
    DosReplacingFile file(target, "w");
    ASSERT_TRUE(file);
    std::fputs(std::string(900, 'n').c_str(), file.get());
    EXPECT_TRUE(file.Commit());
    EXPECT_EQ(Read(target), std::string(900, 'n'));
}

TEST_F(DosFiles, ANameAsLongAsADirectoryEntryTakesIsReplacedToo)
{
    // 255 characters is the usual limit for one directory entry. A temporary named by adding
    // ".tmp" to the target would need 259 and could not be created, so its name must be formed in
    // another way.
    const std::string target = File(std::string(255, 'n'));
    Write(target, "old\n");
    DosReplacingFile file(target, "w");
    ASSERT_TRUE(file);
    std::fputs("new\n", file.get());
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(Read(target), "new\n");
    EXPECT_EQ(Names().size(), 1u);
}

TEST_F(DosFiles, ALinkIsFollowedAndStays)
{
    fs::create_directory(File("real"));
    Write(File("real/data.txt"), "old\n");
    // One link to a link, the last one relative to its own directory.
    fs::create_symlink("data.txt", File("real/inner"));
    // The path goes outer, real/inner, data.txt. The last step counts from real, where the inner
    // link lies; resolved from the directory of outer it would miss the file.
    fs::create_symlink("real/inner", File("outer"));
    DosReplacingFile file(File("outer"), "w");
    ASSERT_TRUE(file);
    std::fputs("new\n", file.get());
    ASSERT_TRUE(file.Commit());
    EXPECT_TRUE(fs::is_symlink(File("outer")));
    EXPECT_TRUE(fs::is_symlink(File("real/inner")));
    EXPECT_EQ(Read(File("real/data.txt")), "new\n");
    // Both links are still links and data.txt has the new text, so the rename happened at the end
    // of the chain. Renaming onto outer would have turned the link into a regular file.
    EXPECT_EQ(Names(), (std::vector<std::string>{"outer", "real"}));

    // A link to a name not there yet makes that file.
    fs::create_symlink("real/later.txt", File("dangling"));
    // The chain ends at a name that does not exist. It is created there, inside real, and the link
    // stays a link.
    DosReplacingFile later(File("dangling"), "w");
    ASSERT_TRUE(later);
    std::fputs("made\n", later.get());
    ASSERT_TRUE(later.Commit());
    EXPECT_TRUE(fs::is_symlink(File("dangling")));
    EXPECT_EQ(Read(File("real/later.txt")), "made\n");
}

TEST_F(DosFiles, TheNewFileKeepsTheOldPermissionsAndANewNameTheUmask)
{
    const std::string target = File("kept");
    Write(target, "old\n");
    ::chmod(target.c_str(), 0640);
    // The umask belongs to the whole process, so it is kept and put back at the end. 022 would
    // give a new file 0644, which tells a copied 0640 apart from a default.
    const mode_t saved = ::umask(022);
    {
        DosReplacingFile file(target, "w");
        ASSERT_TRUE(file);
        ASSERT_TRUE(file.Commit());
    }
    EXPECT_EQ(Permissions(target), 0640u);
    for (const mode_t mask : {022, 077}) {
        ::umask(mask);
        // The mask is written in decimal, so the names are fresh18 and fresh63. Each is new, and
        // its permissions come from the umask: 0666 becomes 0644 under 022 and 0600 under 077.
        const std::string fresh = File("fresh" + std::to_string(mask));
        DosReplacingFile file(fresh, "w");
        ASSERT_TRUE(file);
        ASSERT_TRUE(file.Commit());
        EXPECT_EQ(Permissions(fresh), 0666u & ~mask);
    }
    ::umask(saved);
}

TEST_F(DosFiles, WhatCannotBeReplacedIsRefusedAtOnce)
{
    const std::string fifo = File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    fs::create_directory(File("dir"));
    Write(File("readonly"), "keep\n");
    ::chmod(File("readonly").c_str(), 0444);
    const bool root = ::geteuid() == 0;  // root may write any file
    for (const std::string& path : {fifo, File("dir"), File("missing/name"), std::string("/dev/null"),
                                    File("readonly")}) {
        if (root && path == File("readonly"))
            continue;
        SCOPED_TRACE(path);
        DosReplacingFile file(path, "w");
        // The refusal shows right after construction, before a caller has produced any output.
        // Commit on such a writer must report failure too, and the listing below shows that no
        // temporary was made.
        EXPECT_FALSE(file);
        EXPECT_FALSE(file.Commit());
    }
    EXPECT_EQ(Read(File("readonly")), "keep\n");
    EXPECT_EQ(Names(), (std::vector<std::string>{"dir", "pipe", "readonly"}));
    // A rename onto the pipe would have put a regular file in its place under the same name.
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// However the process ends (the orderly exit, an exit that is no MainExit,
// an interrupting signal) with a save under way, only the old file is left.
TEST_F(DosFiles, EveryWayOutRemovesTheTemporaryInProgress)
{
    // One way for the child process to end: the call that leaves, and the predicate its wait
    // status must satisfy.
    struct WayOut {
        const char* name;
        std::function<void()> leave;
        std::function<bool(int)> status;
    };
    // The signal cases expect death by that same signal, so a handler that cleans up and then
    // exits with a code would not pass. std::exit does not unwind the stack, so the writer's
    // destructor cannot be what removes the temporary there.
    const std::vector<WayOut> ways = {
        {"MainExit", [] { MainExit(3); }, ::testing::ExitedWithCode(3)},
        {"exit", [] { std::exit(2); }, ::testing::ExitedWithCode(2)},
        {"SIGINT", [] { std::raise(SIGINT); }, ::testing::KilledBySignal(SIGINT)},
        {"SIGTERM", [] { std::raise(SIGTERM); }, ::testing::KilledBySignal(SIGTERM)},
        {"SIGHUP", [] { std::raise(SIGHUP); }, ::testing::KilledBySignal(SIGHUP)},
    };
    const std::string target = File("saved.txt");
    Write(target, "old\n");
    for (const WayOut& way : ways) {
        SCOPED_TRACE(way.name);
        // The statement runs in a child process, and the parent looks at the directory after it
        // has ended. Signal handling is set up inside the child, which leaves the test program's
        // own untouched. If the writer does not open, the child aborts, and SIGABRT matches none
        // of the expected endings.
        EXPECT_EXIT(
            {
                MainHandleSignals();
                DosReplacingFile file(target, "w");
                if (!file) std::abort();
                std::fputs("never saved\n", file.get());
                std::fflush(file.get());
                way.leave();
            },
            way.status, "");
        EXPECT_EQ(Read(target), "old\n");
        EXPECT_EQ(Names(), std::vector<std::string>{"saved.txt"});
    }
}

// The temporary is renamed only while its name still leads to the file
// written, and the target may still be written; then only the permission
// bits go over to the new file.
TEST_F(DosFiles, TheCommitChecksTheTemporaryAndTheTargetAgain)
{
    const std::string target = File("saved.txt");
    Write(target, "old\n");
    Write(File("elsewhere"), "other\n");
    {
        DosReplacingFile file(target, "w");
        ASSERT_TRUE(file);
        std::fputs("new\n", file.get());
        // The temporary swapped for a link to another file.
        std::string temporary;
        // The temporary's name is not known in advance, so it is recognised by its last four
        // characters; neither of the other two files ends in ".tmp".
        for (const std::string& name : Names())
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) temporary = File(name);
        ASSERT_FALSE(temporary.empty());
        ASSERT_EQ(::unlink(temporary.c_str()), 0);
        ASSERT_EQ(::symlink("elsewhere", temporary.c_str()), 0);
        // The open stream still leads to the unlinked file while the name now leads to a link.
        // Renaming by name alone would put that link in place of saved.txt.
        EXPECT_FALSE(file.Commit());
    }
    EXPECT_EQ(Read(target), "old\n");
    EXPECT_EQ(Read(File("elsewhere")), "other\n");
    EXPECT_EQ(Names(), (std::vector<std::string>{"elsewhere", "saved.txt"}));

    ::chmod(target.c_str(), 06755);
    // The system may drop the set-ID bits on chmod, so the check runs only where they were kept.
    // There 06755 has to come out as 0755.
    if (Permissions(target) == 06755) {
        DosReplacingFile file(target, "w");
        ASSERT_TRUE(file);
        ASSERT_TRUE(file.Commit());
        EXPECT_EQ(Permissions(target), 0755u);
    }
}

// A pair replaces both old files or neither.
TEST_F(DosFiles, APairIsCommittedWholeOrNotAtAll)
{
    const std::string mesh = File("m.ply"), matrix = File("m.mat");
    Write(mesh, "old mesh\n");
    Write(matrix, "old matrix\n");
    {
        DosReplacingFile first(mesh, "w"), second(matrix, "w");
        ASSERT_TRUE(first);
        ASSERT_TRUE(second);
        std::fputs("new mesh\n", first.get());
        {
            // Four bytes cannot hold "new matrix\n", so the flush fails inside this block. The
            // limit is gone again before the commit, which therefore has to notice the error
            // already recorded on the stream instead of meeting a new one.
            FileSizeLimit limit(4);  // the second cannot be written whole
            std::fputs("new matrix\n", second.get());
            std::fflush(second.get());
        }
        // The result points at the member that failed, or is null when both were replaced. The
        // first file was written without trouble, yet it must stay old because its partner failed.
        EXPECT_EQ(DosCommitTogether(first, second), &second);
    }
    EXPECT_EQ(Read(mesh), "old mesh\n");
    EXPECT_EQ(Read(matrix), "old matrix\n");
    EXPECT_EQ(Names(), (std::vector<std::string>{"m.mat", "m.ply"}));
    DosReplacingFile first(mesh, "w"), second(matrix, "w");
    std::fputs("new mesh\n", first.get());
    std::fputs("new matrix\n", second.get());
    EXPECT_EQ(DosCommitTogether(first, second), nullptr);
    EXPECT_EQ(Read(mesh), "new mesh\n");
    EXPECT_EQ(Read(matrix), "new matrix\n");
}

}  // namespace
