// Helpers of the GIF tests: temporary files, whole-file reads, an independent
// reading of the LZW data (so that a test can see the codes and their widths),
// and a small pseudo-random generator for reproducible pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gif/gif.h"

namespace gif_test {

using Bytes = std::vector<uint8_t>;

// A fresh directory for one test program's files, removed at the end.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "gif_test_XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        path_ = pattern;
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Deterministic pixels: the same seed gives the same image on every machine.
class Lcg {
public:
    explicit Lcg(uint32_t seed) : state_(seed) {}
    uint32_t Next()
    {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }

private:
    uint32_t state_;
};

// A palette that no decoder mistakes for grey levels: entries differ in hue.
inline std::vector<GifColor> ColourMap(int bits)
{
    std::vector<GifColor> map(std::size_t{1} << bits);
    for (std::size_t i = 0; i < map.size(); ++i)
        map[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                  static_cast<uint8_t>((i * 37 + 11) & 0xFF)};
    return map;
}

// What an independent reading of one image's LZW data found.
struct LzwReading {
    int MinCodeSize = 0;
    Bytes Pixels;                 // decoded pixel values
    std::vector<int> BlockSizes;  // data sub-block lengths, terminator excluded
    int Clears = 0;               // clear codes after the first
    bool ClearsAtFullTable = true;  // every later clear came at width 12 with 4095 codes
    bool SawEnd = false;          // the end code was read
    std::size_t End = 0;          // offset just past the terminator block
};

// Reads the data that starts at offset (the minimum code size byte) the way
// a GIF decoder does: it widens when its own next code reaches 2^width.
inline LzwReading ReadLzw(const Bytes& file, std::size_t offset)
{
    LzwReading reading;
    reading.MinCodeSize = file.at(offset++);
    Bytes data;
    while (true) {
        const int size = file.at(offset++);
        if (size == 0) break;
        reading.BlockSizes.push_back(size);
        for (int i = 0; i < size; ++i) data.push_back(file.at(offset++));
    }
    reading.End = offset;

    const int clear = 1 << reading.MinCodeSize;
    const int end = clear + 1;
    std::vector<Bytes> strings;
    int width = reading.MinCodeSize + 1;
    int previous = -1;
    bool first = true;
    auto reset = [&] {
        strings.assign(std::size_t(end) + 1, Bytes{});
        for (int i = 0; i < clear; ++i) strings[std::size_t(i)] = {static_cast<uint8_t>(i)};
        width = reading.MinCodeSize + 1;
        previous = -1;
    };
    reset();

    std::size_t bit = 0;
    while (bit + std::size_t(width) <= data.size() * 8) {
        int code = 0;
        for (int i = 0; i < width; ++i, ++bit)
            code |= ((data[bit / 8] >> (bit % 8)) & 1) << i;
        if (code == clear) {
            if (!first) {
                ++reading.Clears;
                if (width != 12 || strings.size() != 4095) reading.ClearsAtFullTable = false;
            }
            first = false;
            reset();
            continue;
        }
        first = false;
        if (code == end) {
            reading.SawEnd = true;
            break;
        }
        Bytes current;
        if (code < static_cast<int>(strings.size()) && !strings[std::size_t(code)].empty()) {
            current = strings[std::size_t(code)];
            if (previous >= 0 && strings.size() < 4096) {
                Bytes added = strings[std::size_t(previous)];
                added.push_back(current[0]);
                strings.push_back(added);
            }
        } else if (previous >= 0 && code == static_cast<int>(strings.size())) {
            current = strings[std::size_t(previous)];
            current.push_back(current[0]);
            strings.push_back(current);
        } else {
            ADD_FAILURE() << "code " << code << " not in the table";
            break;
        }
        reading.Pixels.insert(reading.Pixels.end(), current.begin(), current.end());
        previous = code;
        if (static_cast<int>(strings.size()) == (1 << width) && width < 12) ++width;
    }
    return reading;
}

// Offset of the minimum code size byte of the first image in a file written
// by a screen of the given map bits (0: none) and an image without local map.
inline std::size_t FirstImageData(int screenMapBits)
{
    const std::size_t map = screenMapBits > 0 ? (std::size_t{3} << screenMapBits) : 0;
    return 6 + 7 + map + 10;
}

}  // namespace gif_test
