// The GIF screen dump: the whole screen as shown (menu window and drawing),
// read row by row from the adapter and handed to the GIF encoder. Only the
// monochrome Hercules adapter and VGA are supported; the outcome is told by
// tones, never by a message, so the screen stays as it was.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "io/save_internal.h"
#include "platform/platform.h"
#include "ui/ui.h"

namespace {

// ---------------------------------------------------------------- adapter table

// Where the dump takes its rows from.
enum GifRowSource {
    GifRowsHercules,  // straight from the video memory, 8 pixels a byte
    GifRowsBios,      // one video BIOS pixel read per pixel
};

// One supported adapter and mode.
struct GifDumpGeometry {
    int driver;
    int mode;  // -1: any mode
    int width;
    int height;
    int bitsPerPixel;
    GifRowSource source;
};

// The Hercules card shows 348 rows, but its memory holds 350 and all of them
// are dumped.
constexpr std::array<GifDumpGeometry, 4> GifDumpGeometries = {{
    {DriverHercules, -1, 720, 350, 1, GifRowsHercules},
    {DriverVga, 0, 640, 200, 4, GifRowsBios},
    {DriverVga, 1, 640, 350, 4, GifRowsBios},
    {DriverVga, 2, 640, 480, 4, GifRowsBios},
}};

constexpr std::array<GifColor, 2> GifMonoMap = {{{0, 0, 0}, {255, 255, 255}}};

// The sixteen colours of the screen; entry 6 is a dark yellow, as the screen
// shows it, not the brown some cards make of it.
constexpr std::array<GifColor, 16> GifColourMap = {{
    {0, 0, 0},
    {0, 0, 170},
    {0, 170, 0},
    {0, 170, 170},
    {170, 0, 0},
    {170, 0, 170},
    {170, 170, 0},
    {170, 170, 170},
    {85, 85, 85},
    {85, 85, 255},
    {85, 255, 85},
    {85, 255, 255},
    {255, 85, 85},
    {255, 85, 255},
    {255, 255, 85},
    {255, 255, 255},
}};

// Hercules video memory: four interleaved banks, row r in bank r mod 4.
constexpr int HerculesBankSize = 8192;
constexpr int HerculesRowBytes = 90;

// ---------------------------------------------------------------- state of the running dump
// Set by GifDumpScreen before its first row, read by GifDumpRow.

const GifDumpGeometry* DumpGeometry = nullptr;  // the adapter being dumped
const uint8_t* DumpVideoMemory = nullptr;       // Hercules page 0, for this dump

const GifDumpGeometry* GifFindGeometry(int driver, int mode)
{
    for (const GifDumpGeometry& geometry : GifDumpGeometries) {
        if (geometry.driver == driver && (geometry.mode == -1 || geometry.mode == mode))
            return &geometry;
    }
    return nullptr;
}

}  // namespace

void GifDumpRow(uint8_t* buffer, int row)
{
    // Rows outside the screen have no pixels to give; the buffer is left alone.
    if (DumpGeometry == nullptr || row < 0 || row >= DumpGeometry->height) return;
    if (DumpGeometry->source == GifRowsHercules) {
        if (DumpVideoMemory == nullptr) {
            std::fill(buffer, buffer + DumpGeometry->width, uint8_t{0});
            return;
        }
        const uint8_t* bytes = DumpVideoMemory + (row / 4) * HerculesRowBytes +
                               (row % 4) * HerculesBankSize;
        for (int byte = 0; byte < HerculesRowBytes; ++byte) {
            for (int bit = 0; bit < 8; ++bit)  // the leftmost pixel is the high bit
                buffer[byte * 8 + bit] = (bytes[byte] >> (7 - bit)) & 1;
        }
    } else {
        BiosReadRow(0, row, buffer, DumpGeometry->width);
    }
}

int GifDumpEnd(GifWriter* writer)
{
    const int code = GifErrorCode();
    if (writer != nullptr) GifFinish(writer);
    return code;
}

bool GifDumpSelect(int driver, int mode, GifDumpSize& size)
{
    DumpGeometry = GifFindGeometry(driver, mode);
    DumpVideoMemory = nullptr;
    if (DumpGeometry == nullptr) return false;
    if (DumpGeometry->source == GifRowsHercules) DumpVideoMemory = HerculesVideoMemory();
    size = {DumpGeometry->width, DumpGeometry->height, DumpGeometry->bitsPerPixel};
    return true;
}

int GifDumpScreen(const char* name, int driver, int mode)
{
    GifDumpSize size{};
    if (!GifDumpSelect(driver, mode, size)) return -1;
    // Whatever way the dump ends, GifDumpRow must not outlive it.
    struct Forget {
        ~Forget()
        {
            DumpGeometry = nullptr;
            DumpVideoMemory = nullptr;
        }
    } forget;
    const GifColor* map = size.bitsPerPixel == 1 ? GifMonoMap.data() : GifColourMap.data();

    // Short of memory, nothing is created: the encoder's own code for it.
    std::unique_ptr<uint8_t[]> line(new (std::nothrow) uint8_t[size.width]());
    if (!line) return GifErrNotEnoughMem;

    // A failed step must never read as success, even if the encoder left no
    // code behind.
    auto failed = [](GifWriter* open) {
        const int code = GifDumpEnd(open);
        return code != 0 ? code : static_cast<int>(GifErrWriteFailed);
    };
    // The encoder writes a temporary beside the old file, which it replaces
    // only when the dump is whole.
    DosReplacingFile file(name, "wb");
    if (!file) return GifErrOpenFailed;
    const int handle = file.DuplicateHandle();
    if (handle < 0) return GifErrOpenFailed;
    GifWriter* writer = GifCreateOnHandle(handle);
    if (writer == nullptr) return failed(nullptr);
    if (!GifWriteScreen(writer, size.width, size.height, size.bitsPerPixel, 0,
                        size.bitsPerPixel, map))
        return failed(writer);
    if (!GifWriteImageHeader(writer, 0, 0, size.width, size.height, false, 1, nullptr))
        return failed(writer);
    for (int row = 0; row < size.height; ++row) {
        GifDumpRow(line.get(), row);
        if (!GifWriteRow(writer, line.get(), size.width)) return failed(writer);
    }
    // GifFinish releases the writer even when closing fails, so it is not
    // finished a second time.
    if (!GifFinish(writer)) {
        const int code = GifErrorCode();
        return code != 0 ? code : static_cast<int>(GifErrCloseFailed);
    }
    return file.Commit() ? 0 : static_cast<int>(GifErrCloseFailed);
}

void SaveGifFile()
{
    const std::string name = SaveFileName(SaveAskName(), ".gif");
    if (name.empty()) return;
    int code = GifErrNotEnoughMem;
    try {
        code = GifDumpScreen(name.c_str(), GrGetState().driver, GrGetState().mode);
    } catch (const std::bad_alloc&) {
        // Told by the failure's tones, as a full disk is.
    }
    if (code == 0) {
        GrBeep(1000, 100);
    } else {
        GrBeep(400, 300);
        GrBeep(100, 300);
    }
}
