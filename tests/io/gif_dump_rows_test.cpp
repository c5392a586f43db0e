// The screen dump's rows against the emulated screen: the Hercules banks and
// bit order, the VGA pixel reads, the adapters that cannot be dumped, and the
// first bytes of the files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "io/safe_file_limit.h"
#include "io/save_internal.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

class GifDumpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "varilume-dump-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        directory_ = pattern;
        // The emulated screen without a window: an empty script.
        const fs::path script = directory_ / "script";
        std::ofstream(script.string()).flush();
        ::setenv("VARILUME_SCRIPT", script.c_str(), 1);
    }
    void TearDown() override
    {
        closegraph();
        fs::remove_all(directory_);
    }
    void Start(int driver, int mode)
    {
        int d = driver, m = mode;
        initgraph(d, m, "");
        ASSERT_EQ(graphresult(), 0);
    }
    std::string File(const char* name) const { return (directory_ / name).string(); }
    static Bytes Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path directory_;
};

// A few pixels in every bank, at both ends of the bytes and of the rows.
struct Dot {
    int x, y;
};
constexpr Dot HerculesDots[] = {{0, 0},   {7, 0},   {8, 1},   {719, 1}, {1, 2},   {712, 3},
                                {3, 4},   {100, 5}, {360, 6}, {718, 7}, {9, 346}, {719, 347}};

TEST_F(GifDumpTest, HerculesRowsComeFromTheInterleavedBanksHighBitFirst)
{
    Start(DriverHercules, 0);
    for (const Dot& dot : HerculesDots) putpixel(dot.x, dot.y, 1);

    const uint8_t* memory = HerculesVideoMemory();
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory[0], 0x81);               // row 0: pixels 0 and 7
    EXPECT_EQ(memory[8192 + 1], 0x80);        // row 1: pixel 8
    EXPECT_EQ(memory[8192 + 89], 0x01);       // row 1: pixel 719
    EXPECT_EQ(memory[16384], 0x40);           // row 2: pixel 1
    EXPECT_EQ(memory[24576 + 89], 0x80);      // row 3: pixel 712
    EXPECT_EQ(memory[90], 0x10);              // row 4 follows row 0 in bank 0

    GifDumpSize size{};
    ASSERT_TRUE(GifDumpSelect(DriverHercules, 0, size));
    EXPECT_EQ(size.width, 720);
    EXPECT_EQ(size.height, 350);
    EXPECT_EQ(size.bitsPerPixel, 1);
    std::vector<uint8_t> row(720, 0xAA);
    for (int y = 0; y < 350; ++y) {
        GifDumpRow(row.data(), y);
        for (int x = 0; x < 720; ++x) {
            const int expected = y < 348 ? (getpixel(x, y) != 0 ? 1 : 0) : 0;
            ASSERT_EQ(row[x], expected) << x << ", " << y;
        }
    }
}

TEST_F(GifDumpTest, VgaRowsArePixelReadsOfAllSixteenColours)
{
    Start(DriverVga, 2);
    for (int y = 0; y < 480; y += 7)
        for (int x = 0; x < 640; x += 3) putpixel(x, y, (x + y) % 16);
    GifDumpSize size{};
    ASSERT_TRUE(GifDumpSelect(DriverVga, 2, size));
    EXPECT_EQ(size.width, 640);
    EXPECT_EQ(size.height, 480);
    EXPECT_EQ(size.bitsPerPixel, 4);
    std::vector<uint8_t> row(640);
    for (int y : {0, 7, 238, 476, 479}) {
        GifDumpRow(row.data(), y);
        for (int x = 0; x < 640; ++x) ASSERT_EQ(row[x], getpixel(x, y)) << x << ", " << y;
    }
}

// The dump reads a row at a time; the file is what the encoder makes of the
// screen read pixel by pixel through the video BIOS, as the dump first did.
TEST_F(GifDumpTest, VgaDumpIsTheEncodingOfThePixelReads)
{
    Start(DriverVga, 2);
    uint32_t random = 12345;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            random = random * 1664525u + 1013904223u;
            if (y % 3 != 0) putpixel(x, y, static_cast<int>(random >> 28));
        }
    ASSERT_EQ(GifDumpScreen(File("rows.gif").c_str(), DriverVga, 2), 0);

    const std::string path = File("pixels.gif");
    GifWriter* writer = GifCreateFile(path.c_str(), GifReplaceExisting);
    ASSERT_NE(writer, nullptr);
    const Bytes dump = Read(File("rows.gif"));
    ASSERT_GT(dump.size(), 61u);
    GifColor map[16];
    std::memcpy(map, dump.data() + 13, sizeof map);  // the dump's own map, checked elsewhere
    ASSERT_TRUE(GifWriteScreen(writer, 640, 480, 4, 0, 4, map));
    ASSERT_TRUE(GifWriteImageHeader(writer, 0, 0, 640, 480, false, 1, nullptr));
    std::vector<uint8_t> row(640);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) row[x] = static_cast<uint8_t>(BiosReadPixel(0, x, y));
        ASSERT_TRUE(GifWriteRow(writer, row.data(), row.size()));
    }
    ASSERT_TRUE(GifFinish(writer));
    EXPECT_TRUE(Read(path) == dump);
}

TEST_F(GifDumpTest, OtherAdaptersAndModesCreateNoFile)
{
    const struct {
        int driver, mode;
    } unsupported[] = {{DriverCga, 4}, {DriverEga, 1}, {DriverEga64, 1}, {DriverEgaMono, 0},
                       {DriverVga, 3}, {DriverVga, -1}, {0, 0},          {2, 0}};
    for (const auto& c : unsupported) {
        EXPECT_EQ(GifDumpScreen(File("x.gif").c_str(), c.driver, c.mode), -1) << c.driver;
        EXPECT_FALSE(fs::exists(File("x.gif"))) << c.driver;
    }
}

TEST_F(GifDumpTest, FilesStartWithTheDescriptorsAndEndWithTheTrailer)
{
    Start(DriverVga, 2);
    ASSERT_EQ(GifDumpScreen(File("vga.gif").c_str(), DriverVga, 2), 0);
    const Bytes vga = Read(File("vga.gif"));
    const Bytes vgaStart = {'G', 'I', 'F', '8', '7', 'a', 0x80, 0x02, 0xE0, 0x01, 0xB3, 0, 0,
                            0,   0,   0,   0,   0,   170, 0,    170,  0,    0,    170, 170,
                            170, 0,   0,   170, 0,   170, 170,  170,  0,    170,  170, 170,
                            85,  85,  85,  85,  85,  255, 85,   255,  85,   85,   255, 255,
                            255, 85,  85,  255, 85,  255, 255,  255,  85,   255,  255, 255,
                            0x2C, 0,  0,   0,   0,   0x80, 0x02, 0xE0, 0x01, 0x00, 0x04};
    ASSERT_GT(vga.size(), vgaStart.size());
    EXPECT_EQ(Bytes(vga.begin(), vga.begin() + vgaStart.size()), vgaStart);
    EXPECT_EQ(Bytes(vga.end() - 2, vga.end()), (Bytes{0x00, 0x3B}));
    closegraph();

    Start(DriverHercules, 0);
    ASSERT_EQ(GifDumpScreen(File("herc.gif").c_str(), DriverHercules, 0), 0);
    const Bytes herc = Read(File("herc.gif"));
    const Bytes hercStart = {'G', 'I', 'F', '8', '7', 'a', 0xD0, 0x02, 0x5E, 0x01, 0x80, 0, 0,
                             0,   0,   0,   0xFF, 0xFF, 0xFF,
                             0x2C, 0,  0,   0,   0,   0xD0, 0x02, 0x5E, 0x01, 0x00, 0x02};
    ASSERT_GT(herc.size(), hercStart.size());
    EXPECT_EQ(Bytes(herc.begin(), herc.begin() + hercStart.size()), hercStart);
    EXPECT_EQ(Bytes(herc.end() - 2, herc.end()), (Bytes{0x00, 0x3B}));
}

TEST_F(GifDumpTest, AFileThatCannotBeCreatedGivesTheEncodersCode)
{
    Start(DriverVga, 2);
    EXPECT_EQ(GifDumpScreen(File("missing/x.gif").c_str(), DriverVga, 2), GifErrOpenFailed);
    EXPECT_EQ(GifErrorCode(), 0);  // taken by the dump
}

TEST_F(GifDumpTest, AFullDiskGivesTheCodeOfTheStepThatFailed)
{
    // A blank screen compresses into less than the stream's buffer, so the
    // loss shows only when the finished file is closed (9); a noisy one
    // fills the buffer while its rows are written (8), and the dump finishes
    // the file where it stands.
    const struct {
        bool noisy;
        int code;
    } cases[] = {{false, GifErrCloseFailed}, {true, GifErrDiskFull}};
    for (const auto& c : cases) {
        Start(DriverVga, 2);
        if (c.noisy) {
            for (int y = 0; y < 480; ++y)
                for (int x = 0; x < 640; ++x) putpixel(x, y, (x * 7 + y * 13 + x * y) % 16);
        }
        const std::string old(100, 'o');
        std::ofstream(File("full.gif")) << old;
        {
            safe_test::FileSizeLimit full(200);
            EXPECT_EQ(GifDumpScreen(File("full.gif").c_str(), DriverVga, 2), c.code) << c.noisy;
        }
        GifErrorCode();  // finishing after the 8 leaves its own 9 behind
        // The old file is kept as it was, and nothing is left beside it.
        EXPECT_EQ(Read(File("full.gif")), Bytes(old.begin(), old.end()));
        EXPECT_EQ(std::distance(fs::directory_iterator(directory_), fs::directory_iterator()), 2);
        closegraph();
    }
}

}  // namespace
