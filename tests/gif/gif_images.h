// The images of the round-trip tests, and how they are written: random,
// smooth and screen-like pixels at every depth and at several sizes, some with
// a local map or interlaced, their pixel stream fed in pieces of varied length.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "gif/gif.h"
#include "gif_support.h"

namespace gif_test {

enum class Content { Random, Smooth, Screen };

// One image to write and decode.
struct Image {
    std::string Name;
    int Width = 0;
    int Height = 0;
    int Bits = 0;
    Bytes Pixels;
    bool Local = false;      // written with a local map instead of the global one
    bool Interlace = false;  // rows handed over in interlaced order
};

inline Bytes MakePixels(int width, int height, int bits, Content content, uint32_t seed)
{
    Lcg random(seed);
    const uint32_t mask = (1u << bits) - 1;
    Bytes pixels(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t value = 0;
            switch (content) {
            case Content::Random: value = random.Next(); break;
            case Content::Smooth:
                value = static_cast<uint32_t>(
                    (std::sin(x * 0.05) + std::cos(y * 0.031) + 2.0) * 0.25 * (mask + 1));
                break;
            case Content::Screen:  // background, a frame, a diagonal, some "text"
                value = 1;
                if (x == 5 || y == 5 || x == width - 6 || y == height - 6) value = 15;
                if (x == y) value = 14;
                if (y % 40 < 8 && x % 9 < 7 && (random.Next() & 3) == 0) value = 10;
                break;
            }
            pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
                static_cast<uint8_t>(value & mask);
        }
    }
    return pixels;
}

// Rows of an interlaced GIF in the order they are stored.
inline std::vector<int> InterlacedOrder(int height)
{
    std::vector<int> order;
    const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = starts[pass]; y < height; y += steps[pass]) order.push_back(y);
    return order;
}

// The pixels in the order they are handed over: by rows, or interlaced.
inline Bytes PixelStream(const Image& image)
{
    if (!image.Interlace) return image.Pixels;
    Bytes stream;
    for (int y : InterlacedOrder(image.Height)) {
        const auto row = image.Pixels.begin() + std::ptrdiff_t(y) * image.Width;
        stream.insert(stream.end(), row, row + image.Width);
    }
    return stream;
}

// Writes the image, feeding its pixel stream in pieces of varied lengths.
inline void WriteGif(const std::string& path, const Image& image, uint32_t seed)
{
    GifWriter* writer = GifCreateFile(path.c_str(), GifReplaceExisting);
    ASSERT_NE(writer, nullptr) << path;
    const std::vector<GifColor> global = ColourMap(image.Bits);
    std::vector<GifColor> local = global;
    std::reverse(local.begin(), local.end());
    ASSERT_TRUE(GifWriteScreen(writer, image.Width, image.Height, 8, 0, image.Bits,
                               image.Local ? nullptr : global.data()));
    ASSERT_TRUE(GifWriteComment(writer, "round trip"));
    ASSERT_TRUE(GifWriteImageHeader(writer, 0, 0, image.Width, image.Height, image.Interlace,
                                    image.Bits, image.Local ? local.data() : nullptr));

    Bytes stream = PixelStream(image);
    Lcg random(seed);
    const std::size_t longest = std::size_t(image.Width) * 3;
    for (std::size_t done = 0; done < stream.size();) {
        const std::size_t length =
            std::min<std::size_t>(1 + random.Next() % longest, stream.size() - done);
        ASSERT_TRUE(GifWriteRow(writer, stream.data() + done, length)) << path;
        done += length;
    }
    EXPECT_EQ(writer->State->PixelsLeft, 0u);
    ASSERT_TRUE(GifFinish(writer)) << path;
}

// The round-trip set; seed is taken and advanced for each image's pixels.
inline std::vector<Image> RoundTripImages(uint32_t& seed)
{
    std::vector<Image> images;
    const std::pair<int, int> sizes[] = {{1, 1}, {2, 3}, {31, 7}, {100, 75}, {257, 3}};
    for (int bits = 1; bits <= 8; ++bits) {
        for (auto [width, height] : sizes)
            for (Content content : {Content::Random, Content::Smooth})
                images.push_back({"", width, height, bits, MakePixels(width, height, bits, content, seed++)});
        images.push_back({"", 640, 480, bits, MakePixels(640, 480, bits, Content::Smooth, seed++)});
    }
    for (int bits : {1, 4, 8})
        images.push_back({"", 640, 480, bits, MakePixels(640, 480, bits, Content::Random, seed++)});
    images.push_back({"", 640, 480, 4, MakePixels(640, 480, 4, Content::Screen, seed++)});
    // Local maps and interlaced row order reach the decoder as well.
    images.push_back({"", 120, 37, 5, MakePixels(120, 37, 5, Content::Random, seed++), true, false});
    images.push_back({"", 64, 45, 3, MakePixels(64, 45, 3, Content::Smooth, seed++), false, true});
    images.push_back({"", 33, 20, 2, MakePixels(33, 20, 2, Content::Random, seed++), true, true});

    return images;
}

// Offset of the minimum code size byte of an image written by WriteGif: its
// one map (global or local) and the comment come before the data.
inline std::size_t RoundTripData(const Image& image)
{
    return FirstImageData(image.Bits) + 2 + 1 + 10 + 1;
}

}  // namespace gif_test
