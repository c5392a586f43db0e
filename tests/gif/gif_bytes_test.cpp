// Byte-exact output of the writer and its LZW coder, and the code table.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "gif/gif.h"
#include "gif_support.h"
#include "lzw_reference.h"

using namespace gif_test;

namespace {

const GifColor BlackWhite[2] = {{0, 0, 0}, {255, 255, 255}};

const Bytes Gif87a = {'G', 'I', 'F', '8', '7', 'a'};

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Writes one image of width x height at bits per pixel (global map, colour
// resolution = bits), feeding the pixels in pieces of the given lengths
// (cycled; empty: whole rows), and returns the file.
Bytes WriteImage(const TempDir& dir, int width, int height, int bits, Bytes pixels,
                 const std::vector<std::size_t>& pieces = {})
{
    const std::string path = dir.File("image.gif");
    GifWriter* writer = GifCreateFile(path.c_str(), GifReplaceExisting);
    EXPECT_NE(writer, nullptr);
    if (writer == nullptr) return {};
    const std::vector<GifColor> map = ColourMap(bits);
    EXPECT_TRUE(GifWriteScreen(writer, width, height, bits, 0, bits, map.data()));
    EXPECT_TRUE(GifWriteImageHeader(writer, 0, 0, width, height, false, bits, nullptr));
    std::size_t done = 0;
    for (std::size_t n = 0; done < pixels.size(); ++n) {
        std::size_t length = pieces.empty() ? std::size_t(width) : pieces[n % pieces.size()];
        length = std::min(length, pixels.size() - done);
        EXPECT_TRUE(GifWriteRow(writer, pixels.data() + done, length));
        done += length;
    }
    EXPECT_TRUE(GifFinish(writer));
    return ReadFile(path);
}

Bytes RandomPixels(std::size_t count, int bits, uint32_t seed)
{
    Lcg random(seed);
    Bytes pixels(count);
    for (uint8_t& pixel : pixels) pixel = static_cast<uint8_t>(random.Next() & ((1u << bits) - 1));
    return pixels;
}

class GifBytes : public ::testing::Test {
protected:
    TempDir dir;
};

}  // namespace

// ---------------------------------------------------------------- whole small files

TEST_F(GifBytes, TwoByTwoZerosInTwoRows)
{
    const std::string path = dir.File("zeros.gif");
    GifWriter* writer = GifCreateFile(path.c_str(), GifReplaceExisting);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(GifWriteScreen(writer, 2, 2, 1, 0, 1, BlackWhite));
    ASSERT_TRUE(GifWriteImageHeader(writer, 0, 0, 2, 2, false, 1, nullptr));
    uint8_t row[2] = {0, 0};
    ASSERT_TRUE(GifWriteRow(writer, row, 2));
    ASSERT_TRUE(GifWriteRow(writer, row, 0));  // 0 means the image width
    ASSERT_TRUE(GifFinish(writer));

    const Bytes expected = Concat({
        Gif87a,
        {0x02, 0x00, 0x02, 0x00, 0x80, 0x00, 0x00},        // Screen Descriptor
        {0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF},              // global map
        {0x2C, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x02, 0x00, 0x00},  // Image Descriptor
        {0x02, 0x02, 0x84, 0x51, 0x00},                    // LZW data: clear 4, 0, 6, 0, end 5
        {0x3B},
    });
    EXPECT_EQ(ReadFile(path), expected);
}

TEST_F(GifBytes, AlternatingRowWidensAfterNextCodeReachesEight)
{
    const std::string path = dir.File("alternate.gif");
    GifWriter* writer = GifCreateFile(path.c_str(), GifReplaceExisting);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(GifWriteScreen(writer, 8, 1, 1, 0, 1, BlackWhite));
    ASSERT_TRUE(GifWriteImageHeader(writer, 0, 0, 8, 1, false, 1, nullptr));
    uint8_t row[8] = {1, 0, 1, 0, 1, 0, 1, 0};
    ASSERT_TRUE(GifWriteRow(writer, row, 8));
    ASSERT_TRUE(GifFinish(writer));

    const Bytes file = ReadFile(path);
    const Bytes data(file.begin() + std::ptrdiff_t(FirstImageData(1)), file.end());
    // Codes 4, 1, 0, 6 in 3 bits, then 8, 0, 5 in 4 bits.
    EXPECT_EQ(data, (Bytes{0x02, 0x03, 0x0C, 0x8C, 0x50, 0x00, 0x3B}));
}

TEST_F(GifBytes, VgaScreenAndImageDescriptors)
{
    const std::string path = dir.File("vga.gif");
    GifWriter* writer = GifCreateFile(path.c_str(), GifReplaceExisting);
    ASSERT_NE(writer, nullptr);
    const std::vector<GifColor> map = ColourMap(4);
    ASSERT_TRUE(GifWriteScreen(writer, 640, 480, 4, 0, 4, map.data()));
    ASSERT_TRUE(GifWriteImageHeader(writer, 0, 0, 640, 480, false, 1, nullptr));
    GifFinish(writer);  // incomplete image: the trailer follows the data so far

    const Bytes file = ReadFile(path);
    ASSERT_GE(file.size(), 6u + 7 + 48 + 10 + 1);
    EXPECT_EQ(Bytes(file.begin() + 6, file.begin() + 13),
              (Bytes{0x80, 0x02, 0xE0, 0x01, 0xB3, 0x00, 0x00}));
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(file[13 + 3 * i], map[i].Red);
        EXPECT_EQ(file[14 + 3 * i], map[i].Green);
        EXPECT_EQ(file[15 + 3 * i], map[i].Blue);
    }
    EXPECT_EQ(Bytes(file.begin() + 61, file.begin() + 72),
              (Bytes{0x2C, 0x00, 0x00, 0x00, 0x00, 0x80, 0x02, 0xE0, 0x01, 0x00, 0x04}));
}

TEST_F(GifBytes, PackedBytesOfDescriptors)
{
    struct Case {
        bool global;
        int resolution, bits;
        uint8_t screenPacked;
        bool local, interlace;
        int imageBits;
        int left, top;
        uint8_t imagePacked;
    };
    const Case cases[] = {
        {true, 1, 1, 0x80, false, false, 1, 0, 0, 0x00},
        {true, 8, 8, 0xF7, false, true, 3, 1, 2, 0x42},
        {false, 3, 2, 0x21, true, false, 2, 300, 513, 0x81},
        {true, 1, 8, 0x87, true, true, 8, 65535, 0, 0xC7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bits " << c.bits << " image bits " << c.imageBits);
        const std::string path = dir.File("packed.gif");
        GifWriter* writer = GifCreateFile(path.c_str(), GifReplaceExisting);
        ASSERT_NE(writer, nullptr);
        const std::vector<GifColor> global = ColourMap(c.bits);
        const std::vector<GifColor> local = ColourMap(c.imageBits);
        ASSERT_TRUE(GifWriteScreen(writer, 0x1234, 0x0102, c.resolution, 7, c.bits,
                                   c.global ? global.data() : nullptr));
        ASSERT_TRUE(GifWriteImageHeader(writer, c.left, c.top, 3, 0x0105, c.interlace, c.imageBits,
                                        c.local ? local.data() : nullptr));
        GifFinish(writer);

        const Bytes file = ReadFile(path);
        const std::size_t globalBytes = c.global ? std::size_t{3} << c.bits : 0;
        ASSERT_GT(file.size(), 13 + globalBytes + 10);
        EXPECT_EQ(Bytes(file.begin() + 6, file.begin() + 13),
                  (Bytes{0x34, 0x12, 0x02, 0x01, c.screenPacked, 0x07, 0x00}));
        const auto image = file.begin() + std::ptrdiff_t(13 + globalBytes);
        EXPECT_EQ(Bytes(image, image + 10),
                  (Bytes{0x2C, uint8_t(c.left), uint8_t(c.left >> 8), uint8_t(c.top),
                         uint8_t(c.top >> 8), 0x03, 0x00, 0x05, 0x01, c.imagePacked}));
        // The minimum code size follows the map the coder uses, and is at least 2.
        const std::size_t localBytes = c.local ? std::size_t{3} << c.imageBits : 0;
        const int base = c.local ? c.imageBits : c.bits;
        EXPECT_EQ(file.at(13 + globalBytes + 10 + localBytes), std::max(base, 2));
        if (c.local) {
            EXPECT_EQ(file.at(13 + globalBytes + 10 + 3), local[1].Red);
            EXPECT_EQ(file.at(13 + globalBytes + 10 + 4), local[1].Green);
        }
    }
}

TEST_F(GifBytes, ExtensionCommentRawBlocksAndTrailer)
{
    const std::string path = dir.File("blocks.gif");
    GifWriter* writer = GifCreateFile(path.c_str(), GifReplaceExisting);
    ASSERT_NE(writer, nullptr);
    const uint8_t payload[3] = {9, 8, 7};
    const uint8_t raw[4] = {3, 0xAA, 0xBB, 0xCC};
    ASSERT_TRUE(GifWriteExtension(writer, 0xF9, 3, payload));
    ASSERT_TRUE(GifWriteComment(writer, "Hi"));
    ASSERT_TRUE(GifWriteRawBlock(writer, 5, raw));
    ASSERT_TRUE(GifWriteRawNext(writer, nullptr));
    ASSERT_TRUE(GifFinish(writer));
    EXPECT_EQ(ReadFile(path), Concat({Gif87a,
                                      {0x21, 0xF9, 0x03, 9, 8, 7, 0x00},
                                      {0x21, 0x43, 0x02, 'H', 'i', 0x00},
                                      {3, 0xAA, 0xBB, 0xCC},
                                      {0x00},
                                      {0x3B}}));
}

TEST_F(GifBytes, LongCommentIsSplitIntoSubBlocks)
{
    const std::string path = dir.File("comment.gif");
    GifWriter* writer = GifCreateFile(path.c_str(), GifReplaceExisting);
    ASSERT_NE(writer, nullptr);
    const std::string text(300, 'x');
    ASSERT_TRUE(GifWriteComment(writer, text.c_str()));
    ASSERT_TRUE(GifFinish(writer));
    const Bytes file = ReadFile(path);
    ASSERT_EQ(file.size(), 6u + 2 + 1 + 255 + 1 + 45 + 1 + 1);
    EXPECT_EQ(file[8], 255);
    EXPECT_EQ(file[8 + 256], 45);
    EXPECT_EQ(file[8 + 256 + 46], 0);
    EXPECT_EQ(file.back(), 0x3B);
}

TEST_F(GifBytes, RawNextEndsTheImage)
{
    const std::string path = dir.File("raw.gif");
    GifWriter* writer = GifCreateFile(path.c_str(), GifReplaceExisting);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(GifWriteScreen(writer, 4, 4, 1, 0, 1, BlackWhite));
    ASSERT_TRUE(GifWriteImageHeader(writer, 0, 0, 4, 4, false, 1, nullptr));
    ASSERT_TRUE(GifWriteRawNext(writer, nullptr));
    // With no pixels expected any more a second image may start.
    EXPECT_TRUE(GifWriteImageHeader(writer, 0, 0, 4, 4, false, 1, nullptr));
    GifFinish(writer);
}

// ---------------------------------------------------------------- pixels and their masks

TEST_F(GifBytes, RowLengthsDoNotChangeTheBytes)
{
    const int width = 97, height = 61, bits = 3;
    const Bytes pixels = RandomPixels(std::size_t(width) * height, bits, 7);
    const Bytes whole = WriteImage(dir, width, height, bits, pixels, {pixels.size()});
    ASSERT_FALSE(whole.empty());
    const std::vector<std::vector<std::size_t>> pieces = {{}, {1}, {2, 255, 3}, {width * 3 + 1}, {4096, 17}};
    for (const auto& lengths : pieces) {
        SCOPED_TRACE(lengths.empty() ? std::size_t{0} : lengths[0]);
        EXPECT_EQ(WriteImage(dir, width, height, bits, pixels, lengths), whole);
    }
    // The same pixels one at a time.
    const std::string path = dir.File("pixels.gif");
    GifWriter* writer = GifCreateFile(path.c_str(), GifReplaceExisting);
    ASSERT_NE(writer, nullptr);
    const std::vector<GifColor> map = ColourMap(bits);
    ASSERT_TRUE(GifWriteScreen(writer, width, height, bits, 0, bits, map.data()));
    ASSERT_TRUE(GifWriteImageHeader(writer, 0, 0, width, height, false, bits, nullptr));
    for (uint8_t pixel : pixels) ASSERT_TRUE(GifWritePixel(writer, pixel));
    ASSERT_TRUE(GifFinish(writer));
    EXPECT_EQ(ReadFile(path), whole);
}

TEST_F(GifBytes, PixelsAreMaskedInPlaceWithTheBaseBits)
{
    // 4 bits: 0x13 is written as 0x03 and left so in the caller's array.
    Bytes high = {0x13, 0xF1, 0x03, 0x01};
    const Bytes low = {0x03, 0x01, 0x03, 0x01};
    const Bytes masked = WriteImage(dir, 4, 1, 4, high);
    EXPECT_EQ(masked, WriteImage(dir, 4, 1, 4, low));
    // WriteImage took a copy; mask the caller's own array here.
    const std::string path = dir.File("mask.gif");
    GifWriter* writer = GifCreateFile(path.c_str(), GifReplaceExisting);
    ASSERT_NE(writer, nullptr);
    const std::vector<GifColor> map = ColourMap(4);
    ASSERT_TRUE(GifWriteScreen(writer, 4, 1, 4, 0, 4, map.data()));
    ASSERT_TRUE(GifWriteImageHeader(writer, 0, 0, 4, 1, false, 4, nullptr));
    ASSERT_TRUE(GifWriteRow(writer, high.data(), 4));
    ASSERT_TRUE(GifFinish(writer));
    EXPECT_EQ(high, low);

    // 1 bit: the coder's base bits are 2, so the mask is 3 and 2 stays 2.
    Bytes ones = {2, 3, 6, 1};
    const Bytes file = WriteImage(dir, 4, 1, 1, ones);
    const LzwReading reading = ReadLzw(file, FirstImageData(1));
    EXPECT_EQ(reading.MinCodeSize, 2);
    EXPECT_EQ(reading.Pixels, (Bytes{2, 3, 2, 1}));
}

TEST_F(GifBytes, ImageWithoutPixelsEndsAtOnce)
{
    const std::string path = dir.File("empty.gif");
    GifWriter* writer = GifCreateFile(path.c_str(), GifReplaceExisting);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(GifWriteScreen(writer, 0, 0, 1, 0, 1, BlackWhite));
    ASSERT_TRUE(GifWriteImageHeader(writer, 0, 0, 0, 5, false, 1, nullptr));
    uint8_t pixel = 1;
    EXPECT_TRUE(GifWriteRow(writer, &pixel, 0));  // width 0: nothing to write
    ASSERT_TRUE(GifFinish(writer));
    const Bytes file = ReadFile(path);
    const Bytes data(file.begin() + std::ptrdiff_t(FirstImageData(1)), file.end());
    EXPECT_EQ(data, (Bytes{0x02, 0x01, 0x2C, 0x00, 0x3B}));  // clear 4, end 5 in 3 bits
}

// ---------------------------------------------------------------- sub-blocks

// Finds a pixel count whose compressed data is exactly target bytes (the
// file then has a known size) and returns that file.
Bytes FileWithDataBytes(const TempDir& dir, std::size_t target)
{
    const std::size_t header = FirstImageData(8) + 1;  // through the minimum code size
    const std::size_t blocks = (target + 254) / 255;
    const std::size_t wanted = header + target + blocks + 1 + 1;
    for (uint32_t seed = 1; seed < 20; ++seed) {
        // Random 8-bit pixels take about one 9-bit code each: the size grows
        // by a byte or two per pixel, so some width hits the target.
        for (int width = 150; width < 400; ++width) {
            const Bytes file = WriteImage(dir, width, 1, 8, RandomPixels(std::size_t(width), 8, seed));
            if (file.size() == wanted) return file;
            if (file.size() > wanted) break;
        }
    }
    ADD_FAILURE() << "no image gives " << target << " data bytes";
    return {};
}

TEST_F(GifBytes, ExactlyOneFullSubBlock)
{
    const Bytes file = FileWithDataBytes(dir, 255);
    ASSERT_FALSE(file.empty());
    const LzwReading reading = ReadLzw(file, FirstImageData(8));
    EXPECT_EQ(reading.BlockSizes, (std::vector<int>{255}));
    EXPECT_TRUE(reading.SawEnd);
    EXPECT_EQ(reading.End, file.size() - 1);  // the terminator, then only the trailer
}

TEST_F(GifBytes, FullSubBlockAndOneByteMore)
{
    const Bytes file = FileWithDataBytes(dir, 256);
    ASSERT_FALSE(file.empty());
    const LzwReading reading = ReadLzw(file, FirstImageData(8));
    EXPECT_EQ(reading.BlockSizes, (std::vector<int>{255, 1}));
    EXPECT_TRUE(reading.SawEnd);
    EXPECT_EQ(reading.End, file.size() - 1);
}

// ---------------------------------------------------------------- long images

TEST_F(GifBytes, FullTableIsClearedWithATwelveBitClearCode)
{
    const int width = 512, height = 256;
    for (int bits : {2, 8}) {
        SCOPED_TRACE(bits);
        const Bytes pixels = RandomPixels(std::size_t(width) * height, bits, 99);
        const Bytes file = WriteImage(dir, width, height, bits, pixels);
        const LzwReading reading = ReadLzw(file, FirstImageData(bits));
        EXPECT_GE(reading.Clears, 3);
        EXPECT_TRUE(reading.ClearsAtFullTable);
        EXPECT_TRUE(reading.SawEnd);
        EXPECT_EQ(reading.Pixels, pixels);
        for (std::size_t i = 0; i + 1 < reading.BlockSizes.size(); ++i)
            ASSERT_EQ(reading.BlockSizes[i], 255);
    }
}

// ---------------------------------------------------------------- code table

// The plain hash table the coder's table is held against (lzw_reference.h).
TEST(PlainLzwTable, HashOfKeys)
{
    EXPECT_EQ(PlainTableHash(0), 0);
    EXPECT_EQ(PlainTableHash(1536), 1536);          // prefix 6, pixel 0
    EXPECT_EQ(PlainTableHash(0x2002), 0);           // (2 ^ 0x2002) & 0x1FFF
    EXPECT_EQ(PlainTableHash(0xFFFFF), (0xFF ^ 0xFFFFF) & 0x1FFF);
}

TEST(PlainLzwTable, CollisionsGoToTheNextEmptySlot)
{
    PlainTable table;
    PlainTableClear(table);
    EXPECT_EQ(PlainTableFind(table, 0), -1);

    PlainTableInsert(table, 0, 6);
    PlainTableInsert(table, 0x2002, 7);  // same slot as key 0
    EXPECT_EQ(table[0], 6u);
    EXPECT_EQ(table[1], (0x2002u << 12) | 7);
    EXPECT_EQ(PlainTableFind(table, 0), 6);
    EXPECT_EQ(PlainTableFind(table, 0x2002), 7);
    EXPECT_EQ(PlainTableFind(table, 0x4004), -1);  // also slot 0, never inserted

    // Probing wraps from the last slot to the first empty one after slot 1.
    std::vector<uint32_t> last;
    for (uint32_t key = 0; last.size() < 2 && key < 0xFFFFF; ++key)
        if (PlainTableHash(key) == 8191) last.push_back(key);
    ASSERT_EQ(last.size(), 2u);
    PlainTableInsert(table, last[0], 100);
    PlainTableInsert(table, last[1], 4094);
    EXPECT_EQ(table[8191] >> 12, last[0]);
    EXPECT_EQ(table[2], (last[1] << 12) | 4094);
    EXPECT_EQ(PlainTableFind(table, last[1]), 4094);

    PlainTableClear(table);
    EXPECT_EQ(PlainTableFind(table, 0), -1);
    EXPECT_EQ(PlainTableFind(table, last[1]), -1);
}

TEST(LzwTable, EntriesAtTheEndsOfTheKeysAndAcrossClears)
{
    std::unique_ptr<LzwTable> table = LzwTableNew();
    ASSERT_TRUE(table);
    const uint32_t keys[] = {0, 255, 256, 4094u * 256 + 255, 4095u * 256 + 255};
    // A table not yet shaped for an image holds nothing and takes nothing.
    LzwTableInsert(*table, 0, 6);
    for (uint32_t key : keys) EXPECT_EQ(LzwTableFind(*table, key), -1) << key;

    LzwTableReshape(*table, 8);
    for (uint32_t key : keys) EXPECT_EQ(LzwTableFind(*table, key), -1) << key;
    LzwTableInsert(*table, 0, 0);
    LzwTableInsert(*table, 4095u * 256 + 255, 4094);
    LzwTableInsert(*table, 0, 9);         // a second insert keeps the first code
    LzwTableInsert(*table, 256, 0x1006);  // only the low 12 bits are kept
    EXPECT_EQ(LzwTableFind(*table, 0), 0);
    EXPECT_EQ(LzwTableFind(*table, 1), -1);  // same row, other pixel
    EXPECT_EQ(LzwTableFind(*table, 256), 6);
    EXPECT_EQ(LzwTableFind(*table, 4095u * 256 + 255), 4094);

    LzwTableClear(*table);
    for (uint32_t key : keys) EXPECT_EQ(LzwTableFind(*table, key), -1) << key;
    LzwTableInsert(*table, 0, 7);  // a key of an old epoch is stored anew
    EXPECT_EQ(LzwTableFind(*table, 0), 7);

    // When the epochs run out they start again, and no entry of an old one
    // comes back: 0 was stored in an early epoch, 512 in the last.
    table->Epoch = LzwLastEpoch;
    EXPECT_EQ(LzwTableFind(*table, 0), -1);
    LzwTableInsert(*table, 512, 8);
    EXPECT_EQ(LzwTableFind(*table, 512), 8);
    for (uint32_t epoch = 2; epoch < 5; ++epoch) {
        LzwTableClear(*table);
        EXPECT_EQ(LzwTableFind(*table, 512), -1);
        EXPECT_EQ(LzwTableFind(*table, 0), -1);
    }

    // Rows of 16 columns for a 4-bit image: what was there is gone, and a
    // pixel past the row is neither stored nor found in the next row.
    LzwTableInsert(*table, 7 * 256 + 3, 30);
    LzwTableReshape(*table, 4);
    EXPECT_EQ(LzwTableFind(*table, 7 * 256 + 3), -1);
    LzwTableInsert(*table, 7 * 256 + 15, 31);
    LzwTableInsert(*table, 7 * 256 + 16, 32);
    EXPECT_EQ(LzwTableFind(*table, 7 * 256 + 15), 31);
    EXPECT_EQ(LzwTableFind(*table, 7 * 256 + 16), -1);
    EXPECT_EQ(LzwTableFind(*table, 8 * 256 + 0), -1);
}
