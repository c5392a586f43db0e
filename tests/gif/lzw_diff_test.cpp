// The writer's LZW coder against the plain one kept in lzw_reference.h: the
// same image data, byte for byte, for every image of the round trips, for
// noise at 1, 4 and 8 bits at sizes that fill and clear the table up to
// dozens of times, and for long runs; and the code table against the hash
// table it replaces, entry for entry.
#include <gtest/gtest.h>


#include "gif/gif.h"
#include "gif_images.h"
#include "gif_support.h"
#include "lzw_reference.h"

using namespace gif_test;

namespace {

// The image data of the written file: from the minimum code size byte
// through the terminator, without the trailer.
Bytes WrittenData(const TempDir& dir, const Image& image, uint32_t seed)
{
    const std::string path = dir.File("diff.gif");
    WriteGif(path, image, seed);
    const Bytes file = ReadFile(path);
    const std::size_t start = RoundTripData(image);
    if (file.size() < start + 1) return {};
    return Bytes(file.begin() + std::ptrdiff_t(start), file.end() - 1);
}

void ExpectSameData(const TempDir& dir, const Image& image, uint32_t seed)
{
    SCOPED_TRACE(testing::Message() << image.Width << " x " << image.Height << ", " << image.Bits
                                    << " bits" << (image.Interlace ? ", interlaced" : ""));
    const Bytes expected = PlainLzwCoder().Encode(PixelStream(image), image.Bits);
    const Bytes written = WrittenData(dir, image, seed);
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected) << "image data differ";
}

TEST(LzwDiff, RoundTripImagesGiveThePlainCodersBytes)
{
    TempDir dir;
    uint32_t seed = 1;
    for (const Image& image : RoundTripImages(seed)) ExpectSameData(dir, image, seed++);
}

TEST(LzwDiff, NoiseOfOneFourAndEightBitsAtManySizes)
{
    TempDir dir;
    // From a single pixel up to images whose table fills and is cleared
    // dozens of times (8-bit noise clears about every 4000 pixels).
    const std::pair<int, int> sizes[] = {{1, 1},   {3, 1},    {17, 5},   {64, 64},
                                         {255, 17}, {333, 111}, {640, 480}, {1000, 300}};
    uint32_t seed = 500;
    for (int bits : {1, 4, 8}) {
        for (auto [width, height] : sizes) {
            const Image image{"", width, height, bits,
                              MakePixels(width, height, bits, Content::Random, seed++)};
            ExpectSameData(dir, image, seed++);
        }
    }
}

TEST(LzwDiff, RunsAndMixedContent)
{
    TempDir dir;
    // Long runs make long strings (codes deep in the table), a screen gives
    // runs broken by lines and text, and a few bits of noise sit in between.
    uint32_t seed = 900;
    for (int bits : {2, 4, 8}) {
        Image flat{"", 1000, 200, bits, Bytes(200000, 1)};
        ExpectSameData(dir, flat, seed++);
        Image ramp{"", 777, 333, bits, Bytes(777 * 333)};
        for (std::size_t i = 0; i < ramp.Pixels.size(); ++i)
            ramp.Pixels[i] = static_cast<uint8_t>((i / 97) & ((1u << bits) - 1));
        ExpectSameData(dir, ramp, seed++);
        Lcg random(seed);
        Image sparse{"", 640, 480, bits, Bytes(640 * 480, 0)};
        for (uint8_t& pixel : sparse.Pixels)
            if (random.Next() % 29 == 0) pixel = static_cast<uint8_t>(random.Next() & ((1u << bits) - 1));
        ExpectSameData(dir, sparse, seed++);
    }
    ExpectSameData(dir, {"", 640, 480, 4, MakePixels(640, 480, 4, Content::Screen, seed)}, seed + 1);
}

TEST(LzwDiff, TableAnswersAsTheHashTable)
{
    std::unique_ptr<LzwTable> table = LzwTableNew();
    ASSERT_TRUE(table);
    LzwTableReshape(*table, 8);
    PlainTable plain;
    PlainTableClear(plain);
    Lcg random(4242);
    // Keys from a few prefixes and bytes so that they repeat: a second insert
    // of a key keeps the first code in both tables. Clears come now and then,
    // as they come in the coder, between fills of under 4089 entries.
    std::vector<uint32_t> keys;
    int stored = 0;
    for (int step = 0; step < 200000; ++step) {
        const uint32_t prefix = random.Next() % 4095;
        const uint32_t pixel = random.Next() % 256;
        const uint32_t key = (random.Next() % 4 == 0 && !keys.empty()) ? keys[random.Next() % keys.size()]
                                                                        : prefix * 256 + pixel;
        if (random.Next() % 2 == 0 && stored < 4000) {
            const int code = static_cast<int>(random.Next() % 4095);
            LzwTableInsert(*table, key, code);
            PlainTableInsert(plain, key, code);
            keys.push_back(key);
            ++stored;
        }
        ASSERT_EQ(LzwTableFind(*table, key), PlainTableFind(plain, key)) << step;
        if (stored >= 4000 || random.Next() % 5000 == 0) {
            for (uint32_t old : keys) ASSERT_EQ(LzwTableFind(*table, old), PlainTableFind(plain, old));
            LzwTableClear(*table);
            PlainTableClear(plain);
            for (uint32_t old : keys) ASSERT_EQ(LzwTableFind(*table, old), -1);
            keys.clear();
            stored = 0;
        }
    }
}

}  // namespace
