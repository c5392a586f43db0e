// The GIF87a writer and its LZW coder: a self-contained library (it links
// nothing else of the program). A writer is created by GifCreateFile or
// GifCreateOnHandle, fed a Screen Descriptor, images and their pixels, and
// released by GifFinish. Every failing operation returns false (or no writer)
// and leaves one library-wide error code, read and cleared by GifErrorCode.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

// ---------------------------------------------------------------- codes and constants

// The library-wide error codes (GifErrorCode, GifErrorPrint).
enum GifErr : int16_t {
    GifErrOpenFailed = 1,       // GifCreateFile could not create the file
    GifErrWriteFailed = 2,      // a colour map, raw block or data sub-block write fell short
    GifErrHasScreenDesc = 3,    // GifWriteScreen called a second time
    GifErrHasImageDesc = 4,     // a new image while pixels of the last are still expected
    GifErrNoColorMap = 5,       // an image with neither a global nor a local colour map
    GifErrDataTooBig = 6,       // more pixels than the image has left
    GifErrNotEnoughMem = 7,     // an allocation (writer, maps, table, stream) failed
    GifErrDiskFull = 8,         // the LZW coder could not write its data
    GifErrCloseFailed = 9,      // GifFinish could not close the stream
    GifErrNotWritable = 10,     // the writer is not open for writing (or none)
    GifErrBadBitDepth = 11,     // bits per pixel or colour resolution outside 1..8
};

// Bits of GifWriterState::Flags.
constexpr uint16_t GifFlagOpen = 1;         // opened for writing
constexpr uint16_t GifFlagScreenDesc = 2;   // Screen Descriptor written
constexpr uint16_t GifFlagImageDesc = 4;    // an image has been started

// Pixel mask by base bits 0..8 (2^bits - 1).
constexpr std::array<uint8_t, 9> GifPixelMask = {0, 1, 3, 7, 15, 31, 63, 127, 255};

// Special values of the LZW coder.
constexpr int LzwFlush = 4096;        // as a code or a byte: flush and end the data
constexpr int LzwNoPrefix = 4097;     // current prefix before the first pixel
constexpr int LzwLastCode = 4094;     // the table is cleared when the next code reaches 4095
constexpr int LzwCodeCount = 4096;    // codes 0..4095: rows of the code table
constexpr int LzwByteCount = 256;     // bytes a string can be extended by: columns of a row

// ---------------------------------------------------------------- records

// One colour map entry; a map is 2^bits of them.
struct GifColor {
    uint8_t Red = 0;
    uint8_t Green = 0;
    uint8_t Blue = 0;
};

// The code table: for every code, the codes of the strings that extend it by
// one pixel, so a lookup is one read at [prefix][pixel] and never a search.
// An entry holds the epoch it was stored in above its 12-bit code and counts
// only in that epoch: clearing the table is one increment. A row has one
// column per pixel value of the image (2^base bits), so the part in use is
// small for the screen's depths.
struct LzwTable {
    uint32_t Epoch = 1;     // entries of this epoch are in the table (1..LzwLastEpoch)
    uint32_t RowWidth = 0;  // columns of a row, pixels are below it; 0: not shaped, empty
    std::array<uint32_t, LzwCodeCount * LzwByteCount> Entry;  // [prefix * RowWidth + pixel]: epoch << 12 | code
};
constexpr uint32_t LzwLastEpoch = 0xFFFFF;  // the 20 bits above the code

// A data sub-block being filled: byte 0 is the count (0..255), then the data.
using GifBlock = std::array<uint8_t, 256>;

// The private part of a writer: flags, stream, and the LZW coder's state.
struct GifWriterState {
    uint16_t Flags = 0;             // GifFlag* bits
    int Handle = -1;                // the file handle the stream was opened on
    uint16_t BaseBits = 0;          // LZW minimum code size (2..8)
    uint16_t ClearCode = 0;         // 2^BaseBits
    uint16_t EndCode = 0;           // end-of-information code, ClearCode + 1
    uint16_t NextCode = 0;          // next free code
    uint16_t CodeWidth = 0;         // bits of the code now written
    uint16_t CodeLimit = 0;         // 1 << CodeWidth
    uint16_t Prefix = 0;            // current prefix code; LzwNoPrefix before the first pixel
    int16_t BitCount = 0;           // bits held in BitAccumulator
    uint32_t BitAccumulator = 0;    // bits not yet written, least significant first
    uint32_t PixelsLeft = 0;        // pixels still expected in the current image
    std::FILE* Stream = nullptr;    // buffered write stream on Handle
    GifBlock Block{};               // data sub-block being filled
    std::unique_ptr<LzwTable> Table;  // the code table, owned
    std::array<char, 16384> StreamBuffer{};  // the stream's buffer (lives as long as it)

    GifWriterState() = default;
    GifWriterState(const GifWriterState&) = delete;
    GifWriterState& operator=(const GifWriterState&) = delete;
    ~GifWriterState();  // closes the stream if GifFinish has not
};

// The record the caller holds; created by the open operations, released by
// GifFinish. All zero (maps and state none) when default-constructed.
struct GifWriter {
    uint16_t ScreenWidth = 0;
    uint16_t ScreenHeight = 0;
    uint16_t ColorResolution = 0;     // bits per primary colour
    uint16_t ScreenBitsPerPixel = 0;
    uint16_t BackgroundColor = 0;
    uint16_t ImageLeft = 0;
    uint16_t ImageTop = 0;
    uint16_t ImageWidth = 0;
    uint16_t ImageHeight = 0;
    uint16_t Interlace = 0;
    uint16_t ImageBitsPerPixel = 0;
    std::unique_ptr<GifColor[]> GlobalMap;  // the writer's own copy, or none
    std::unique_ptr<GifColor[]> LocalMap;   // of the current image: own copy, or none
    std::unique_ptr<GifWriterState> State;  // none: not open for writing
};

// ---------------------------------------------------------------- writer operations

// How GifCreateFile treats a file that already exists.
enum GifCreateMode : int {
    GifReplaceExisting = 0,  // empty it
    GifKeepExisting = 1,     // fail with 1
};

// Creates the file (read/write, byte-exact) and a writer on it; none with code 1 or as GifCreateOnHandle.
GifWriter* GifCreateFile(const char* name, GifCreateMode mode);
// A writer on an open handle, "GIF87a" written; none with 2 or 7 (the handle is closed then). Resets the code to 0.
GifWriter* GifCreateOnHandle(int handle);
// Writes the Screen Descriptor and the global map (may be none); fails with 3, 10, 11, 2 or 7.
bool GifWriteScreen(GifWriter* writer, int width, int height, int colorResolution,
                    int background, int bitsPerPixel, const GifColor* globalMap);
// Writes an Image Descriptor and local map (may be none), starts the coder; fails with 4, 10, 11, 2, 7 or 5.
bool GifWriteImageHeader(GifWriter* writer, int left, int top, int width, int height,
                         bool interlace, int bitsPerPixel, const GifColor* localMap);
// Masks length pixels in place (0: the image width) and compresses them; fails with 10, 6 or 8.
bool GifWriteRow(GifWriter* writer, uint8_t* pixels, std::size_t length);
// The same for one pixel; fails with 10, 6 or 8.
bool GifWritePixel(GifWriter* writer, int pixel);
// A comment extension (code 0x43) with the text; fails with 10.
bool GifWriteComment(GifWriter* writer, const char* text);
// "!", code, then data in sub-blocks of at most 255 bytes and a 0; fails with 10.
bool GifWriteExtension(GifWriter* writer, int code, std::size_t length, const void* data);
// GifWriteRawNext after the writer test (the code size is not used); fails with 10 or 2.
bool GifWriteRawBlock(GifWriter* writer, int codeSize, const uint8_t* block);
// Writes a block (its first byte is its length), or with none a 0 that ends the image; fails with 10 or 2.
bool GifWriteRawNext(GifWriter* writer, const uint8_t* block);
// Writes ";", closes and releases the writer; false for none, fails with 10 (kept) or 9 (released).
bool GifFinish(GifWriter* writer);
// Writes value's low 16 bits, low byte first; true when both bytes were written.
bool GifWriteWord(int value, std::FILE* stream);

// The last error code; resets it to 0.
int GifErrorCode();
// Prints the message of the last error code to the error stream; keeps the code.
void GifErrorPrint();

// ---------------------------------------------------------------- LZW coder

// Writes the minimum code size, resets the coder and emits the clear code; fails with 5 or 8.
bool LzwBegin(GifWriter& writer);
// Compresses count masked pixels, ending the data after the image's last one; fails with 8.
bool LzwEncodeRow(GifWriter& writer, const uint8_t* pixels, std::size_t count);
// Adds a code to the bit stream, or with LzwFlush writes the rest and ends the data; false if a write failed.
bool LzwEmitCode(GifWriterState& state, int code);
// Adds a byte to the sub-block, or with LzwFlush writes it and the terminator; fails with 2.
bool LzwEmitByte(std::FILE* stream, GifBlock& block, int byte);

// A new, empty code table; none when memory is short.
std::unique_ptr<LzwTable> LzwTableNew();
// Empties every entry.
void LzwTableClear(LzwTable& table);
// Empties the table and gives the rows 2^bits columns (bits 0..8): keys' pixels are below that.
void LzwTableReshape(LzwTable& table, int bits);
// Stores code (its low 12 bits) with key (prefix * 256 + pixel, prefix below 4096) unless key has one already.
void LzwTableInsert(LzwTable& table, uint32_t key, int code);
// The code stored with key, or -1.
int LzwTableFind(const LzwTable& table, uint32_t key);
