// Round trips through an independent decoder: every image written here is
// read back by Pillow and compared with its source pixels exactly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "gif/gif.h"
#include "gif_images.h"
#include "gif_support.h"

using namespace gif_test;

namespace {

// Runs the decoder script over the files; one result line per file.
std::vector<std::string> DecodeWithPillow(const TempDir& dir, const std::vector<std::string>& paths)
{
    const std::string output = dir.File("decoded.txt");
    std::string command = "/usr/bin/python3 " VARILUME_SOURCE_DIR "/tests/gif/gif_decode.py";
    // The quotes keep a path with spaces together as one shell argument.
    for (const std::string& path : paths) command += " '" + path + "'";
    command += " > '" + output + "'";
    // A failed run is only recorded, since this function returns a value; the callers notice
    // missing lines when they check the results.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(output);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(GifPillow, DecodedPixelsEqualTheSource)
{
    TempDir dir;
    uint32_t seed = 1;
    // That is 8 depths * (5 sizes * 2 contents + 1) = 88 images, plus 7 special ones: 95. The seed
    // runs on into WriteGif, so every run repeats the same data.
    std::vector<Image> images = RoundTripImages(seed);

    std::vector<std::string> paths;
    for (std::size_t i = 0; i < images.size(); ++i) {
        Image& image = images[i];
        std::ostringstream name;
        // The index keeps names unique, as size and depth occur more than once.
        name << "image" << i << "_" << image.Width << "x" << image.Height << "_" << image.Bits << ".gif";
        image.Name = name.str();
        paths.push_back(dir.File(image.Name));
        WriteGif(paths.back(), image, seed++);
    }

    const std::vector<std::string> results = DecodeWithPillow(dir, paths);
    // This must stop the test on a mismatch, because the loop indexes both vectors.
    ASSERT_EQ(results.size(), images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const Image& image = images[i];
        SCOPED_TRACE(image.Name);
        std::ostringstream expected;
        expected << "ok " << image.Width << " " << image.Height;
        ASSERT_EQ(results[i], expected.str());
        // Pixels are in row order even for interlaced images, so the decoder must have undone the
        // interlacing. Comparing inside EXPECT_TRUE avoids printing whole images.
        EXPECT_TRUE(ReadFile(paths[i] + ".idx") == image.Pixels) << "pixels differ";
    }
}

TEST(GifPillow, ImageThatClearsTheTableManyTimes)
{
    TempDir dir;
    const Image image{"big.gif", 1024, 768, 8, MakePixels(1024, 768, 8, Content::Random, 77)};
    const std::string path = dir.File(image.Name);
    WriteGif(path, image, 78);

    const LzwReading reading = ReadLzw(ReadFile(path), RoundTripData(image));
    // A table holds 4096 codes, of which 258 are taken at the start, leaving 3838. Random pixels
    // seldom repeat a pair, so 786,432 of them fill it about 200 times.
    EXPECT_GE(reading.Clears, 100);
    EXPECT_TRUE(reading.ClearsAtFullTable);

    const std::vector<std::string> results = DecodeWithPillow(dir, {path});
    ASSERT_EQ(results, std::vector<std::string>{"ok 1024 768"});
    EXPECT_TRUE(ReadFile(path + ".idx") == image.Pixels) << "pixels differ";
}

}  // namespace
