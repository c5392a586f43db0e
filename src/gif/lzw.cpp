// The LZW coder of one image: variable-width codes packed least significant
// bit first into data sub-blocks of at most 255 bytes, with its string table.
//
// Sections: code table | coder
//
// The table answers "which code has the string prefix + pixel" with one read
// at [prefix][pixel], where a hash table would probe a run of slots: the
// codes written depend only on which strings the table holds, so any table
// that holds the same strings under the same codes, and is emptied at the
// same moments, writes the same bytes. Compressing never allocates.
#include <algorithm>
#include <new>

#include "gif/error_code.h"
#include "gif/gif.h"

namespace {

// The entry for prefix extended by pixel (below the row width): the code in
// its low 12 bits when it was stored in this epoch.
uint32_t LzwEntry(const LzwTable& table, uint32_t prefix, uint32_t pixel)
{
    return table.Entry[prefix * table.RowWidth + pixel];
}

bool LzwEntryIsCurrent(const LzwTable& table, uint32_t entry) { return (entry >> 12) == table.Epoch; }

// Empties the rows in use: no entry of any epoch is left.
void LzwTableErase(LzwTable& table)
{
    std::fill_n(table.Entry.begin(), LzwCodeCount * table.RowWidth, 0u);
    table.Epoch = 1;
}

// Resets the code numbering and width after a clear code (and at the start).
void LzwRestartCodes(GifWriterState& state)
{
    state.NextCode = static_cast<uint16_t>(state.EndCode + 1);
    state.CodeWidth = static_cast<uint16_t>(state.BaseBits + 1);
    state.CodeLimit = static_cast<uint16_t>(1u << state.CodeWidth);
}

// Writes what the block holds, then the zero-length terminator block.
bool LzwFlushBlock(std::FILE* stream, GifBlock& block)
{
    bool written = true;
    if (block[0] > 0) {
        const std::size_t size = std::size_t{block[0]} + 1;
        written = std::fwrite(block.data(), 1, size, stream) == size;
    }
    block[0] = 0;
    if (std::fputc(0, stream) == EOF) written = false;
    if (!written) GifSetErrorCode(GifErrWriteFailed);
    return written;
}

}  // namespace

// ---------------------------------------------------------------- code table

std::unique_ptr<LzwTable> LzwTableNew()
{
    // Rows of no width hold nothing; LzwTableReshape erases what an image uses.
    return std::unique_ptr<LzwTable>(new (std::nothrow) LzwTable);
}

void LzwTableClear(LzwTable& table)
{
    // Once the epochs run out, old entries must not come back to life.
    if (table.Epoch == LzwLastEpoch)
        LzwTableErase(table);
    else
        ++table.Epoch;
}

void LzwTableReshape(LzwTable& table, int bits)
{
    table.RowWidth = 1u << bits;
    LzwTableErase(table);
}

void LzwTableInsert(LzwTable& table, uint32_t key, int code)
{
    const uint32_t prefix = key / LzwByteCount, pixel = key % LzwByteCount;
    if (pixel >= table.RowWidth) return;  // no image of these rows has that pixel
    // A key stored twice keeps its first code, the one a lookup finds.
    uint32_t& entry = table.Entry[prefix * table.RowWidth + pixel];
    if (!LzwEntryIsCurrent(table, entry))
        entry = (table.Epoch << 12) | (static_cast<uint32_t>(code) & 0xFFF);
}

int LzwTableFind(const LzwTable& table, uint32_t key)
{
    const uint32_t prefix = key / LzwByteCount, pixel = key % LzwByteCount;
    if (pixel >= table.RowWidth) return -1;
    const uint32_t entry = LzwEntry(table, prefix, pixel);
    return LzwEntryIsCurrent(table, entry) ? static_cast<int>(entry & 0xFFF) : -1;
}

// ---------------------------------------------------------------- coder

bool LzwBegin(GifWriter& writer)
{
    GifWriterState& state = *writer.State;
    int baseBits;
    if (writer.LocalMap)
        baseBits = writer.ImageBitsPerPixel;
    else if (writer.GlobalMap)
        baseBits = writer.ScreenBitsPerPixel;
    else {
        GifSetErrorCode(GifErrNoColorMap);
        return false;
    }
    // Two is the smallest minimum code size decoders accept: with one bit the
    // clear and end codes would leave no room for the pixel values.
    if (baseBits < 2) baseBits = 2;

    std::fputc(baseBits, state.Stream);  // a full disk shows at the next block write

    state.Block[0] = 0;
    state.BaseBits = static_cast<uint16_t>(baseBits);
    state.ClearCode = static_cast<uint16_t>(1u << baseBits);
    state.EndCode = static_cast<uint16_t>(state.ClearCode + 1);
    LzwRestartCodes(state);
    state.Prefix = LzwNoPrefix;
    state.BitCount = 0;
    state.BitAccumulator = 0;
    LzwTableReshape(*state.Table, baseBits);

    if (!LzwEmitCode(state, state.ClearCode)) {
        GifSetErrorCode(GifErrDiskFull);
        return false;
    }
    return true;
}

bool LzwEncodeRow(GifWriter& writer, const uint8_t* pixels, std::size_t count)
{
    GifWriterState& state = *writer.State;
    LzwTable& table = *state.Table;
    bool written = true;

    // The writer has masked the pixels already; masking again here keeps a
    // pixel of any other caller inside its row of the table.
    const uint8_t mask = GifPixelMask[state.BaseBits];
    std::size_t i = 0;
    if (state.Prefix == LzwNoPrefix && count > 0) {
        state.Prefix = pixels[0] & mask;
        i = 1;
    }
    // The prefix carries over between calls: rows are not strings' ends, the
    // pixels of an image form one stream.
    uint32_t prefix = state.Prefix;
    for (; i < count; ++i) {
        const uint8_t pixel = pixels[i] & mask;
        const uint32_t entry = LzwEntry(table, prefix, pixel);
        if (LzwEntryIsCurrent(table, entry)) {
            prefix = entry & 0xFFF;
            continue;
        }
        const uint32_t key = prefix * LzwByteCount + pixel;
        if (!LzwEmitCode(state, static_cast<int>(prefix))) written = false;
        prefix = pixel;
        if (state.NextCode > LzwLastCode) {
            // The table is full at 4095 codes (not 4096): clearing here keeps
            // every code within 12 bits, so the width never has to pass 12.
            if (!LzwEmitCode(state, state.ClearCode)) written = false;
            LzwRestartCodes(state);
            LzwTableClear(table);
        } else {
            LzwTableInsert(table, key, state.NextCode);
            ++state.NextCode;
        }
    }
    state.Prefix = static_cast<uint16_t>(prefix);

    if (state.PixelsLeft == 0) {
        // An image without pixels has no prefix to write, only its end code.
        if (state.Prefix != LzwNoPrefix && !LzwEmitCode(state, state.Prefix)) written = false;
        if (!LzwEmitCode(state, state.EndCode)) written = false;
        if (!LzwEmitCode(state, LzwFlush)) written = false;
        state.Prefix = LzwNoPrefix;
    }
    if (!written) {
        GifSetErrorCode(GifErrDiskFull);
        return false;
    }
    return true;
}

bool LzwEmitCode(GifWriterState& state, int code)
{
    bool written = true;
    if (code == LzwFlush) {
        while (state.BitCount > 0) {
            if (!LzwEmitByte(state.Stream, state.Block, static_cast<int>(state.BitAccumulator & 0xFF)))
                written = false;
            state.BitAccumulator >>= 8;
            state.BitCount = static_cast<int16_t>(state.BitCount - 8);
        }
        state.BitCount = 0;
        state.BitAccumulator = 0;
        if (!LzwEmitByte(state.Stream, state.Block, LzwFlush)) written = false;
    } else {
        // At most 7 bits wait in the accumulator, so 7 + 12 bits always fit.
        state.BitAccumulator |= static_cast<uint32_t>(code) << state.BitCount;
        state.BitCount = static_cast<int16_t>(state.BitCount + state.CodeWidth);
        while (state.BitCount >= 8) {
            if (!LzwEmitByte(state.Stream, state.Block, static_cast<int>(state.BitAccumulator & 0xFF)))
                written = false;
            state.BitAccumulator >>= 8;
            state.BitCount = static_cast<int16_t>(state.BitCount - 8);
        }
    }
    // Widen only now, after the code went out in the old width and before the
    // string that follows it enters the table: a decoder adds its table entry
    // one code later than we do, and widens when that entry reaches the limit,
    // so the first wide code is the one after the code at which our next free
    // code reached 2^width.
    if (state.NextCode >= state.CodeLimit && code <= 4095) {
        ++state.CodeWidth;
        state.CodeLimit = static_cast<uint16_t>(1u << state.CodeWidth);
    }
    return written;
}

bool LzwEmitByte(std::FILE* stream, GifBlock& block, int byte)
{
    if (byte == LzwFlush) return LzwFlushBlock(stream, block);

    bool written = true;
    // A full block goes out only when the next byte arrives, so the last
    // block of an image is always written by the flush, before its terminator.
    if (block[0] == 255) {
        written = std::fwrite(block.data(), 1, block.size(), stream) == block.size();
        if (!written) GifSetErrorCode(GifErrWriteFailed);
        block[0] = 0;
    }
    ++block[0];
    block[block[0]] = static_cast<uint8_t>(byte);
    return written;
}
