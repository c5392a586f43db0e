// The writer's error codes, reached through its public operations, their
// messages, and writes that fail on a full device.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "gif/error_code.h"  // to print codes no writer operation sets
#include "gif/gif.h"
#include "gif_support.h"

using namespace gif_test;

namespace {

// Two colours fill a 1-bit map, which takes 2 * 3 = 6 bytes in a file.
const GifColor BlackWhite[2] = {{0, 0, 0}, {255, 255, 255}};

// Each test runs on a fresh fixture object and so has its own directory. The error code is not
// part of the fixture: it belongs to no writer and outlives each test.
class GifErrors : public ::testing::Test {
protected:
    // Reading the code also resets it to 0, so a code left by an earlier test cannot be taken for
    // one set in this test.
    void SetUp() override { GifErrorCode(); }

    // A new writer on a file of the temporary directory, with a 1-bit screen.
    GifWriter* OpenWithScreen(const std::string& name)
    {
        GifWriter* writer = GifCreateFile(dir.File(name).c_str(), GifReplaceExisting);
        EXPECT_NE(writer, nullptr);
        if (writer != nullptr) {
            // ASSERT macros need a void function, so failures are only recorded here. A failed
            // open reaches the caller as null, and the callers assert on that before using the
            // writer.
            EXPECT_TRUE(GifWriteScreen(writer, 4, 2, 1, 0, 1, BlackWhite));
        }
        return writer;
    }

    TempDir dir;
};

}  // namespace

TEST_F(GifErrors, ErrorCodeIsReadOnceAndSurvivesSuccess)
{
    GifWriter* writer = OpenWithScreen("code.gif");
    ASSERT_NE(writer, nullptr);
    // OpenWithScreen has already written a screen, so this call sets the code that the two
    // successful calls below must leave in place.
    EXPECT_FALSE(GifWriteScreen(writer, 4, 2, 1, 0, 1, BlackWhite));
    uint8_t row[4] = {};
    EXPECT_TRUE(GifWriteImageHeader(writer, 0, 0, 4, 2, false, 1, nullptr));
    EXPECT_TRUE(GifWriteRow(writer, row, 4));  // success leaves the code alone
    EXPECT_EQ(GifErrorCode(), GifErrHasScreenDesc);
    EXPECT_EQ(GifErrorCode(), 0);

    // One row of 4 has gone into the 4 x 2 image, which leaves 4 pixels, so 5 are too many. The
    // code is not read here; otherwise the 0 below would not show that creating a writer clears
    // it.
    EXPECT_FALSE(GifWriteRow(writer, row, 5));
    GifWriter* second = GifCreateFile(dir.File("second.gif").c_str(), GifReplaceExisting);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GifErrorCode(), 0);  // a new writer resets it
    EXPECT_TRUE(GifFinish(second));
    // Four pixels of the image are still missing, and finishing succeeds all the same.
    EXPECT_TRUE(GifFinish(writer));
}

TEST_F(GifErrors, CreateFileRefusesOrReplacesAnExistingFile)
{
    const std::string path = dir.File("old.gif");
    { std::ofstream(path) << "old contents"; }

    EXPECT_EQ(GifCreateFile(path.c_str(), GifKeepExisting), nullptr);
    EXPECT_EQ(GifErrorCode(), GifErrOpenFailed);
    // "old contents" has 12 characters, so the refused call has neither truncated the file nor
    // added to it.
    EXPECT_EQ(ReadFile(path).size(), 12u);

    GifWriter* writer = GifCreateFile(path.c_str(), GifReplaceExisting);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(GifFinish(writer));
    // The new file has 7 bytes against the old 12, so this also shows that the old contents were
    // cut off and not just overwritten from the start.
    EXPECT_EQ(ReadFile(path), (Bytes{'G', 'I', 'F', '8', '7', 'a', ';'}));

    const std::string fresh = dir.File("fresh.gif");
    writer = GifCreateFile(fresh.c_str(), GifKeepExisting);
    ASSERT_NE(writer, nullptr);
    EXPECT_TRUE(GifFinish(writer));

    // Permission to replace a file does not create missing directories. This failure and a null
    // path share one code with the refusal above.
    EXPECT_EQ(GifCreateFile(dir.File("no/such/dir.gif").c_str(), GifReplaceExisting), nullptr);
    EXPECT_EQ(GifErrorCode(), GifErrOpenFailed);
    EXPECT_EQ(GifCreateFile(nullptr, GifReplaceExisting), nullptr);
    EXPECT_EQ(GifErrorCode(), GifErrOpenFailed);
}

TEST_F(GifErrors, CreateOnHandleWritesTheSignature)
{
    const std::string path = dir.File("handle.gif");
    const int handle = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(handle, 0);
    GifWriter* writer = GifCreateOnHandle(handle);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->State->Flags, GifFlagOpen);
    EXPECT_EQ(writer->ScreenWidth, 0);
    EXPECT_FALSE(writer->GlobalMap);
    EXPECT_TRUE(GifFinish(writer));
    // Six signature bytes and the trailer make 7. The size is checked after GifFinish because
    // earlier the bytes may still sit in the stream's buffer.
    EXPECT_EQ(ReadFile(path).size(), 7u);

    EXPECT_EQ(GifCreateOnHandle(-1), nullptr);  // no stream opens on a bad handle
    // A bad handle gives the memory code, while GifCreateFile reports its failures as
    // GifErrOpenFailed.
    EXPECT_EQ(GifErrorCode(), GifErrNotEnoughMem);
}

TEST_F(GifErrors, SecondScreenDescriptorWritesNothing)
{
    const std::string path = dir.File("screen.gif");
    GifWriter* writer = OpenWithScreen("screen.gif");
    ASSERT_NE(writer, nullptr);
    // The arguments differ from those of the first screen, so a call that stored them before
    // refusing would leave a width of 8 instead of 4.
    EXPECT_FALSE(GifWriteScreen(writer, 8, 8, 2, 1, 2, nullptr));
    EXPECT_EQ(GifErrorCode(), GifErrHasScreenDesc);
    EXPECT_EQ(writer->ScreenWidth, 4);
    ASSERT_TRUE(GifFinish(writer));
    // Signature 6, one screen descriptor 7, its two-colour map 6 and the trailer 1: 20 bytes in
    // all.
    EXPECT_EQ(ReadFile(path).size(), 6u + 7 + 6 + 1);
}

TEST_F(GifErrors, NewImageWhilePixelsAreExpected)
{
    GifWriter* writer = OpenWithScreen("image.gif");
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(GifWriteImageHeader(writer, 0, 0, 4, 2, false, 1, nullptr));
    uint8_t row[4] = {1, 0, 1, 1};
    ASSERT_TRUE(GifWriteRow(writer, row, 4));
    // Four of the eight pixels are still due, so a new image is refused. The refusal must not
    // disturb the current one, which takes its last row next.
    EXPECT_FALSE(GifWriteImageHeader(writer, 0, 0, 4, 2, false, 1, nullptr));
    EXPECT_EQ(GifErrorCode(), GifErrHasImageDesc);
    ASSERT_TRUE(GifWriteRow(writer, row, 4));
    EXPECT_TRUE(GifWriteImageHeader(writer, 0, 0, 4, 2, false, 1, nullptr));  // the first is complete
    // The second image has a header but none of its 8 pixels, and finishing still succeeds.
    EXPECT_TRUE(GifFinish(writer));
}

TEST_F(GifErrors, ImageWithoutAnyMapKeepsItsDescriptor)
{
    const std::string path = dir.File("nomap.gif");
    GifWriter* writer = GifCreateFile(path.c_str(), GifReplaceExisting);
    ASSERT_NE(writer, nullptr);
    // The map is looked for only after the descriptor has gone out, so this failing call still
    // adds bytes to the file, as the comparison at the end shows.
    EXPECT_FALSE(GifWriteImageHeader(writer, 1, 2, 3, 4, false, 2, nullptr));
    EXPECT_EQ(GifErrorCode(), GifErrNoColorMap);
    uint8_t row[3] = {};
    // The 3 x 4 size was not taken over as 12 expected pixels. None are expected, so even a single
    // row is too much.
    EXPECT_FALSE(GifWriteRow(writer, row, 3));  // no image was started
    EXPECT_EQ(GifErrorCode(), GifErrDataTooBig);
    ASSERT_TRUE(GifFinish(writer));
    // After the 0x2C separator come left, top, width and height as 16-bit values, low byte first.
    // The 0x01 holds the depth less one, 2 - 1, and 0x3B is the trailer.
    EXPECT_EQ(ReadFile(path), (Bytes{'G', 'I', 'F', '8', '7', 'a', 0x2C, 1, 0, 2, 0, 3, 0, 4, 0,
                                     0x01, 0x3B}));
}

TEST_F(GifErrors, MorePixelsThanTheImageHasLeft)
{
    const std::string path = dir.File("toobig.gif");
    GifWriter* writer = OpenWithScreen("toobig.gif");
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(GifWriteImageHeader(writer, 0, 0, 4, 2, false, 1, nullptr));
    // The ninth value does not fit in one bit: masking the buffer in place would turn 7 into 1.
    // Finding 7 after the refusal shows that the count is checked first.
    uint8_t pixels[9] = {1, 1, 1, 1, 1, 1, 1, 1, 7};
    EXPECT_FALSE(GifWriteRow(writer, pixels, 9));
    EXPECT_EQ(GifErrorCode(), GifErrDataTooBig);
    EXPECT_EQ(pixels[8], 7);  // refused before masking
    ASSERT_TRUE(GifWriteRow(writer, pixels, 7));
    // Seven pixels by row and one by GifWritePixel use up the eight, so both functions must draw
    // on the same count.
    ASSERT_TRUE(GifWritePixel(writer, 1));
    EXPECT_FALSE(GifWritePixel(writer, 1));
    EXPECT_EQ(GifErrorCode(), GifErrDataTooBig);
    // This is the largest std::size_t. Narrowed to a signed type it would be -1 and could pass a
    // "not more than left" check, and the array would then be read far past its end.
    EXPECT_FALSE(GifWriteRow(writer, pixels, static_cast<std::size_t>(-1)));
    EXPECT_EQ(GifErrorCode(), GifErrDataTooBig);
    ASSERT_TRUE(GifFinish(writer));
    // The refused calls wrote nothing: the image decodes to its eight pixels.
    const LzwReading reading = ReadLzw(ReadFile(path), FirstImageData(1));
    EXPECT_EQ(reading.Pixels, Bytes(8, 1));
    EXPECT_TRUE(reading.SawEnd);
}

TEST_F(GifErrors, BitDepthsOutsideOneToEightAreRefused)
{
    const std::string path = dir.File("bits.gif");
    GifWriter* writer = GifCreateFile(path.c_str(), GifReplaceExisting);
    ASSERT_NE(writer, nullptr);
    // A full map goes with each call, so a missing map cannot be the reason for a refusal.
    const std::vector<GifColor> big = ColourMap(8);
    struct Case { int resolution, bits; };
    // The first two cases break only the pixel depth, the next two only the resolution, and the
    // last breaks both.
    for (Case c : {Case{1, 0}, Case{1, 9}, Case{0, 4}, Case{9, 4}, Case{-1, -1}}) {
        EXPECT_FALSE(GifWriteScreen(writer, 4, 4, c.resolution, 0, c.bits, big.data()));
        EXPECT_EQ(GifErrorCode(), GifErrBadBitDepth);
    }
    for (int bits : {0, 9, 16}) {
        EXPECT_FALSE(GifWriteImageHeader(writer, 0, 0, 4, 4, false, bits, big.data()));
        EXPECT_EQ(GifErrorCode(), GifErrBadBitDepth);
    }
    EXPECT_FALSE(writer->GlobalMap);
    ASSERT_TRUE(GifFinish(writer));
    // Unlike an image without a map, an image with a bad depth is refused before its descriptor is
    // written.
    EXPECT_EQ(ReadFile(path).size(), 7u);  // nothing but the signature and trailer
}

TEST_F(GifErrors, WriterNotOpenForWriting)
{
    GifWriter closed;  // no state: never opened
    uint8_t pixel = 0;
    const uint8_t block[2] = {1, 0};
    // The same nine calls run against a writer without state, one with its flags cleared, and,
    // except for finish, a null one. The lambdas that capture by reference rely on pixel and block
    // outliving this table.
    const std::vector<std::pair<const char*, std::function<bool(GifWriter*)>>> calls = {
        {"screen", [](GifWriter* w) { return GifWriteScreen(w, 1, 1, 1, 0, 1, BlackWhite); }},
        {"image", [](GifWriter* w) { return GifWriteImageHeader(w, 0, 0, 1, 1, false, 1, BlackWhite); }},
        {"row", [&](GifWriter* w) { return GifWriteRow(w, &pixel, 1); }},
        {"pixel", [](GifWriter* w) { return GifWritePixel(w, 0); }},
        {"comment", [](GifWriter* w) { return GifWriteComment(w, "x"); }},
        {"extension", [](GifWriter* w) { return GifWriteExtension(w, 1, 1, "x"); }},
        {"raw block", [&](GifWriter* w) { return GifWriteRawBlock(w, 2, block); }},
        {"raw next", [](GifWriter* w) { return GifWriteRawNext(w, nullptr); }},
        {"finish", [](GifWriter* w) { return GifFinish(w); }},
    };
    GifWriter* open = GifCreateFile(dir.File("flags.gif").c_str(), GifReplaceExisting);
    ASSERT_NE(open, nullptr);
    // With the flags cleared the writer still has its state and stream, but no longer counts as
    // open.
    open->State->Flags = 0;
    for (GifWriter* writer : {&closed, open}) {
        for (const auto& [name, call] : calls) {
            SCOPED_TRACE(name);
            EXPECT_FALSE(call(writer));
            // Reading resets the code, so each call has to set it again and cannot pass on the
            // result of the one before.
            EXPECT_EQ(GifErrorCode(), GifErrNotWritable);
        }
    }
    for (const auto& [name, call] : calls) {
        // GifFinish is left out because a null writer makes it return false without promising a
        // code; it is tried separately below. The std::string makes this a comparison of text, not
        // of pointers.
        if (std::string(name) == "finish") continue;
        SCOPED_TRACE(name);
        EXPECT_FALSE(call(nullptr));
        EXPECT_EQ(GifErrorCode(), GifErrNotWritable);
    }
    open->State->Flags = GifFlagOpen;  // GifFinish refused it, so it is still ours
    EXPECT_TRUE(GifFinish(open));

    // No writer at all: false, and the last code stays.
    EXPECT_FALSE(GifWritePixel(nullptr, 0));
    // The pixel call before this one has set the code. Reading it only afterwards shows that
    // GifFinish does not clear it when given null.
    EXPECT_FALSE(GifFinish(nullptr));
    EXPECT_EQ(GifErrorCode(), GifErrNotWritable);
}

// ---------------------------------------------------------------- full device

TEST_F(GifErrors, FullDeviceFailsTheCoderWith8AndTheCloseWith9)
{
    // On Linux this device opens normally, but every write to it fails for lack of space. Creation
    // succeeds because the signature is only buffered.
    GifWriter* writer = GifCreateFile("/dev/full", GifReplaceExisting);
    ASSERT_NE(writer, nullptr);
    const std::vector<GifColor> map = ColourMap(4);
    ASSERT_TRUE(GifWriteScreen(writer, 640, 480, 4, 0, 4, map.data()));
    ASSERT_TRUE(GifWriteImageHeader(writer, 0, 0, 640, 480, false, 4, nullptr));
    // Random pixels hardly compress: 640 * 480 at 4 bits is about 150,000 bytes, enough to fill
    // the stream's buffer many times.
    Lcg random(5);
    Bytes row(640);
    int failedAt = -1;
    for (int y = 0; y < 480 && failedAt < 0; ++y) {
        for (uint8_t& pixel : row) pixel = static_cast<uint8_t>(random.Next() & 15);
        if (!GifWriteRow(writer, row.data(), row.size())) failedAt = y;
    }
    ASSERT_GE(failedAt, 0);
    EXPECT_EQ(GifErrorCode(), GifErrDiskFull);
    // The writer stays usable: the stream drops what it could not write and
    // takes the next rows, failing again each time its buffer fills.
    int failures = 0;
    for (int y = failedAt + 1; y < 480; ++y) {
        for (uint8_t& pixel : row) pixel = static_cast<uint8_t>(random.Next() & 15);
        if (!GifWriteRow(writer, row.data(), row.size())) {
            ++failures;
            EXPECT_EQ(GifErrorCode(), GifErrDiskFull);
        }
    }
    EXPECT_GE(failures, 1);
    // Rows that failed are counted as well, so the image is complete after 480 rows and no row
    // needs to be sent again.
    EXPECT_EQ(writer->State->PixelsLeft, 0u);
    // Finishing releases everything although the close reports the lost data.
    EXPECT_FALSE(GifFinish(writer));
    EXPECT_EQ(GifErrorCode(), GifErrCloseFailed);
}

TEST_F(GifErrors, FullDeviceFailsRawBlocksAndMapsWith2)
{
    GifWriter* writer = GifCreateFile("/dev/full", GifReplaceExisting);
    ASSERT_NE(writer, nullptr);
    // A raw block is a length byte followed by its data, here 255 and 255 bytes.
    Bytes block(256, 0x55);
    block[0] = 255;
    bool failed = false;
    // The limit of 1000 blocks, 256,000 bytes, only ends the loop if the error never appears;
    // normally the buffer fills long before.
    for (int i = 0; i < 1000 && !failed; ++i) failed = !GifWriteRawNext(writer, block.data());
    ASSERT_TRUE(failed);
    // Raw blocks and maps report code 2 for the same full device that makes the pixel coder report
    // 8.
    EXPECT_EQ(GifErrorCode(), GifErrWriteFailed);

    // Images without pixels may follow each other at once; each writes a
    // 768-byte local map until one of them meets the full device.
    const std::vector<GifColor> map = ColourMap(8);
    failed = false;
    // A 0 x 0 image expects no pixels, so the next header is not refused as coming too early.
    for (int i = 0; i < 1000 && !failed; ++i)
        failed = !GifWriteImageHeader(writer, 0, 0, 0, 0, false, 8, map.data());
    ASSERT_TRUE(failed);
    EXPECT_EQ(GifErrorCode(), GifErrWriteFailed);
    EXPECT_FALSE(GifFinish(writer));
    EXPECT_EQ(GifErrorCode(), GifErrCloseFailed);
}

TEST_F(GifErrors, FullDeviceShowsOnlyAtCloseForASmallFile)
{
    GifWriter* writer = GifCreateFile("/dev/full", GifReplaceExisting);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(GifWriteScreen(writer, 4, 2, 1, 0, 1, BlackWhite));
    ASSERT_TRUE(GifWriteImageHeader(writer, 0, 0, 4, 2, false, 1, nullptr));
    uint8_t row[4] = {0, 1, 0, 1};
    ASSERT_TRUE(GifWriteRow(writer, row, 4));
    ASSERT_TRUE(GifWriteRow(writer, row, 4));
    // The whole file fits in the buffer, so nothing reaches the device until the close. A caller
    // that ignores this result would not learn that the file was lost.
    EXPECT_FALSE(GifFinish(writer));
    EXPECT_EQ(GifErrorCode(), GifErrCloseFailed);
}

// ---------------------------------------------------------------- messages

TEST(GifErrorPrint, PrintsTheMessageOrTheUndefinedLine)
{
    struct Case { int code; const char* line; };
    // Codes 1 to 11 and 101 to 113 have messages, some shared, such as 5 and 106. The rest lie
    // outside: 0, 100 and 114 at the edges, 42 in the gap and -3 below zero.
    const Case cases[] = {
        {1, "\nRASTRO error: Failed to open given file\n"},
        {2, "\nRASTRO error: Failed to Write to given file\n"},
        {3, "\nRASTRO error: Screen Descriptor already been set\n"},
        {4, "\nRASTRO error: Image Descriptor is still active\n"},
        {5, "\nRASTRO error: Neither Global Nor Local color map\n"},
        {6, "\nRASTRO error: #Pixels bigger than Width * Height\n"},
        {7, "\nRASTRO error: Fail to allocate required memory\n"},
        {8, "\nRASTRO error: Write failed (disk full?)\n"},
        {9, "\nRASTRO error: Failed to close given file\n"},
        {10, "\nRASTRO error: Given file was not opened for write\n"},
        {11, "\nRASTRO error: Bits per pixel not from 1 to 8\n"},
        {101, "\nRASTRO error: Failed to open given file\n"},
        {102, "\nRASTRO error: Failed to Read from given file\n"},
        {103, "\nRASTRO error: Given file is NOT GIF file\n"},
        {104, "\nRASTRO error: No Screen Descriptor detected\n"},
        {105, "\nRASTRO error: No Image Descriptor detected\n"},
        {106, "\nRASTRO error: Neither Global Nor Local color map\n"},
        {107, "\nRASTRO error: Wrong record type detected\n"},
        {108, "\nRASTRO error: #Pixels bigger than Width * Height\n"},
        {109, "\nRASTRO error: Fail to allocate required memory\n"},
        {110, "\nRASTRO error: Failed to close given file\n"},
        {111, "\nRASTRO error: Given file was not opened for read\n"},
        {112, "\nRASTRO error: Image is defective, decoding aborted\n"},
        {113, "\nRASTRO error: Image EOF detected, before image complete\n"},
        {0, "\nRASTRO undefined error 0\n"},
        {42, "\nRASTRO undefined error 42\n"},
        {100, "\nRASTRO undefined error 100\n"},
        {114, "\nRASTRO undefined error 114\n"},
        {-3, "\nRASTRO undefined error -3\n"},
    };
    for (const Case& c : cases) {
        GifSetErrorCode(c.code);
        // Capturing starts just before the print and ends with GetCapturedStderr, so each
        // comparison sees the output of one code only.
        testing::internal::CaptureStderr();
        GifErrorPrint();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
        // This read also resets the code, so the last case leaves nothing behind for another test.
        EXPECT_EQ(GifErrorCode(), c.code);  // printing keeps the code
    }
}
