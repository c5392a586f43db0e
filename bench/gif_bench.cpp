// Encoding speed of the GIF writer on a 640 x 480 screen of 4 bits: a
// realistic screen (background with lines and text) and a noisy one; and the
// VGA screen dump of the same two pictures as a whole, the screen's pixels
// read through the adapter included.
// bench/gif_pillow.py runs this and times Pillow's encoder on the same pixels.
//
// With VARILUME_GIF_BENCH_PIXELS=DIR set, the pixels of each image are also
// written to DIR/<name>.raw (one byte per pixel, row by row) for that script.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gif/gif.h"
#include "io/io.h"
#include "platform/platform.h"

namespace {

constexpr int Width = 640;
constexpr int Height = 480;
constexpr int Bits = 4;

// The 16-colour map of the VGA screen dump.
constexpr GifColor VgaMap[16] = {
    {0, 0, 0},    {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
    {170, 0, 0},  {170, 0, 170},  {170, 170, 0},  {170, 170, 170},
    {85, 85, 85}, {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
    {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
};

uint32_t NextRandom(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// What the program's screen looks like: a black drawing window with a frame
// and a wire frame of curves, a menu window at the right with lines of text.
std::vector<uint8_t> ScreenPixels()
{
    std::vector<uint8_t> pixels(std::size_t(Width) * Height, 0);
    auto set = [&](int x, int y, uint8_t colour) {
        if (x >= 0 && x < Width && y >= 0 && y < Height) pixels[std::size_t(y) * Width + x] = colour;
    };
    for (int x = 0; x < Width; ++x) { set(x, 2, 15); set(x, Height - 3, 15); }
    for (int y = 0; y < Height; ++y) { set(2, y, 15); set(500, y, 15); set(Width - 3, y, 15); }
    // Iso-lines: a few dozen curves across the drawing window.
    for (int line = 0; line < 30; ++line)
        for (int x = 20; x < 480; ++x) {
            const double t = (x - 20) / 460.0;
            const int y = 240 + int((line - 15) * 10 * (1.0 - t * t)) + int(60 * t * (1 - t) * (line % 3));
            set(x, y, uint8_t(9 + line % 4));
        }
    // Menu text: glyph-sized blocks of dots, 8 x 8, in rows of words.
    uint32_t random = 12345;
    for (int row = 0; row < 20; ++row)
        for (int column = 0; column < 15; ++column) {
            if (NextRandom(random) % 5 == 0) continue;  // a blank between words
            for (int dy = 0; dy < 7; ++dy)
                for (int dx = 0; dx < 7; ++dx)
                    if (NextRandom(random) % 3 == 0) set(510 + column * 8 + dx, 20 + row * 14 + dy, 14);
        }
    return pixels;
}

std::vector<uint8_t> NoisyPixels()
{
    std::vector<uint8_t> pixels(std::size_t(Width) * Height);
    uint32_t random = 987654321;
    for (uint8_t& pixel : pixels) pixel = uint8_t(NextRandom(random) & 15);
    return pixels;
}

void DumpPixels(const char* name, const std::vector<uint8_t>& pixels)
{
    const char* dir = std::getenv("VARILUME_GIF_BENCH_PIXELS");
    if (dir == nullptr) return;
    const std::string path = std::string(dir) + "/" + name + ".raw";
    if (std::FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(pixels.data(), 1, pixels.size(), out);
        std::fclose(out);
    }
}

// One frame as the screen dump writes it: file, descriptors, 480 rows, trailer.
bool EncodeFrame(const std::string& path, std::vector<uint8_t>& pixels)
{
    GifWriter* writer = GifCreateFile(path.c_str(), GifReplaceExisting);
    if (writer == nullptr) return false;
    bool ok = GifWriteScreen(writer, Width, Height, Bits, 0, Bits, VgaMap) &&
              GifWriteImageHeader(writer, 0, 0, Width, Height, false, 1, nullptr);
    for (int y = 0; ok && y < Height; ++y)
        ok = GifWriteRow(writer, pixels.data() + std::size_t(y) * Width, Width);
    return GifFinish(writer) && ok;
}

void BenchEncode(benchmark::State& state, const char* name, std::vector<uint8_t> pixels)
{
    DumpPixels(name, pixels);
    const std::string path =
        (std::filesystem::temp_directory_path() / (std::string("gif_bench_") + name + ".gif")).string();
    for (auto _ : state) {
        if (!EncodeFrame(path, pixels)) {
            state.SkipWithError("encoding failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * Width * Height);
    state.counters["gif_bytes"] = double(std::filesystem::file_size(path));
    std::filesystem::remove(path);
}

// The dump from the emulated VGA screen (no window: an empty input script),
// the picture drawn pixel by pixel first.
void BenchDump(benchmark::State& state, const char* name, std::vector<uint8_t> pixels)
{
    DumpPixels(name, pixels);
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    const std::string script = (dir / "gif_bench_script").string();
    std::fclose(std::fopen(script.c_str(), "w"));
    ::setenv("VARILUME_SCRIPT", script.c_str(), 1);
    int driver = DriverVga, mode = 2;
    initgraph(driver, mode, "");
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) putpixel(x, y, pixels[std::size_t(y) * Width + x]);

    const std::string path = (dir / (std::string("gif_bench_") + name + ".gif")).string();
    for (auto _ : state) {
        if (GifDumpScreen(path.c_str(), DriverVga, 2) != 0) {
            state.SkipWithError("dump failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * Width * Height);
    state.counters["gif_bytes"] = double(std::filesystem::file_size(path));
    std::filesystem::remove(path);
    closegraph();
    std::filesystem::remove(script);
}

BENCHMARK_CAPTURE(BenchEncode, screen, "screen", ScreenPixels())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BenchEncode, noisy, "noisy", NoisyPixels())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BenchDump, dump_screen, "dump_screen", ScreenPixels())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BenchDump, dump_noisy, "dump_noisy", NoisyPixels())->Unit(benchmark::kMillisecond);

}  // namespace
