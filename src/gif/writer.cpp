// The GIF87a writer: signature, descriptors with their colour maps, pixels
// (through the LZW coder), extension and raw blocks, and the trailer.
//
// Sections: creation and release | descriptors | pixels | other blocks
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "gif/error_code.h"
#include "gif/gif.h"

namespace {

constexpr char Signature[] = "GIF87a";
constexpr int ImageSeparator = 0x2C;   // ","
constexpr int ExtensionIntroducer = 0x21;  // "!"
constexpr int CommentCode = 0x43;      // "C"
constexpr int Trailer = 0x3B;          // ";"
constexpr std::size_t MaxSubBlock = 255;

// True when the writer exists and is open for writing; sets 10 otherwise.
bool GifIsWritable(const GifWriter* writer)
{
    if (writer == nullptr || !writer->State || (writer->State->Flags & GifFlagOpen) == 0) {
        GifSetErrorCode(GifErrNotWritable);
        return false;
    }
    return true;
}

// The packed bytes have three bits for each depth, so anything outside 1..8
// would spill into the neighbouring fields (and past the pixel mask table).
bool GifIsBitDepth(int bits) { return bits >= 1 && bits <= 8; }

// A copy of a map of 2^bits entries; none with 7 when memory is short.
bool GifCopyMap(const GifColor* map, int bits, std::unique_ptr<GifColor[]>& copy)
{
    const std::size_t entries = std::size_t{1} << bits;
    std::unique_ptr<GifColor[]> fresh(new (std::nothrow) GifColor[entries]);
    if (!fresh) {
        GifSetErrorCode(GifErrNotEnoughMem);
        return false;
    }
    std::memcpy(fresh.get(), map, entries * sizeof(GifColor));
    copy = std::move(fresh);
    return true;
}

// Writes the 2^bits entries of a map; fails with 2 on the first short entry.
bool GifWriteMap(std::FILE* stream, const GifColor* map, int bits)
{
    const std::size_t entries = std::size_t{1} << bits;
    for (std::size_t i = 0; i < entries; ++i) {
        const uint8_t entry[3] = {map[i].Red, map[i].Green, map[i].Blue};
        if (std::fwrite(entry, 1, 3, stream) != 3) {
            GifSetErrorCode(GifErrWriteFailed);
            return false;
        }
    }
    return true;
}

// Takes length pixels off the image's count; fails with 6 when it has fewer left.
bool GifTakePixels(GifWriterState& state, std::size_t length)
{
    if (length > state.PixelsLeft) {
        GifSetErrorCode(GifErrDataTooBig);
        return false;
    }
    state.PixelsLeft -= static_cast<uint32_t>(length);
    return true;
}

}  // namespace

// ---------------------------------------------------------------- creation and release

GifWriterState::~GifWriterState()
{
    if (Stream != nullptr) std::fclose(Stream);
}

// Where the system translates line ends, the image's bytes must pass as they are.
#ifdef O_BINARY
constexpr int GifUntranslated = O_BINARY;
#else
constexpr int GifUntranslated = 0;
#endif

GifWriter* GifCreateFile(const char* name, GifCreateMode mode)
{
    if (name == nullptr) {
        GifSetErrorCode(GifErrOpenFailed);
        return nullptr;
    }
    const int existing = mode == GifKeepExisting ? O_EXCL : O_TRUNC;
    const int handle = ::open(name, O_RDWR | O_CREAT | existing | GifUntranslated, 0666);
    if (handle < 0) {
        GifSetErrorCode(GifErrOpenFailed);
        return nullptr;
    }
    return GifCreateOnHandle(handle);
}

// Everything is allocated before the stream is opened, so that the stream's
// buffer can live in the state and no failure leaves a half-built writer.
// POSIX streams never translate line ends, so "wb" is byte-exact already.
GifWriter* GifCreateOnHandle(int handle)
{
    std::unique_ptr<GifWriter> writer(new (std::nothrow) GifWriter);
    if (writer) writer->State.reset(new (std::nothrow) GifWriterState);
    if (writer && writer->State) writer->State->Table = LzwTableNew();
    if (!writer || !writer->State || !writer->State->Table) {
        ::close(handle);
        GifSetErrorCode(GifErrNotEnoughMem);
        return nullptr;
    }
    GifWriterState& state = *writer->State;
    state.Stream = ::fdopen(handle, "wb");
    if (state.Stream == nullptr) {
        ::close(handle);
        GifSetErrorCode(GifErrNotEnoughMem);
        return nullptr;
    }
    state.Handle = handle;
    std::setvbuf(state.Stream, state.StreamBuffer.data(), _IOFBF, state.StreamBuffer.size());

    if (std::fwrite(Signature, 1, 6, state.Stream) != 6) {
        GifSetErrorCode(GifErrWriteFailed);
        return nullptr;  // the state's destructor closes the stream
    }
    state.Flags = GifFlagOpen;
    GifSetErrorCode(0);
    return writer.release();
}

bool GifFinish(GifWriter* writer)
{
    if (writer == nullptr) return false;
    if (!GifIsWritable(writer)) return false;

    std::unique_ptr<GifWriter> owned(writer);
    GifWriterState& state = *owned->State;
    std::fputc(Trailer, state.Stream);  // a full disk shows when closing
    const bool closed = std::fclose(state.Stream) == 0;
    state.Stream = nullptr;
    owned.reset();  // maps, table, state and record
    if (!closed) {
        GifSetErrorCode(GifErrCloseFailed);
        return false;
    }
    return true;
}

bool GifWriteWord(int value, std::FILE* stream)
{
    const bool low = std::fputc(value & 0xFF, stream) != EOF;
    const bool high = std::fputc((value >> 8) & 0xFF, stream) != EOF;
    return low && high;
}

// ---------------------------------------------------------------- descriptors

bool GifWriteScreen(GifWriter* writer, int width, int height, int colorResolution,
                    int background, int bitsPerPixel, const GifColor* globalMap)
{
    if (writer != nullptr && writer->State && (writer->State->Flags & GifFlagScreenDesc) != 0) {
        GifSetErrorCode(GifErrHasScreenDesc);
        return false;
    }
    if (!GifIsWritable(writer)) return false;
    if (!GifIsBitDepth(colorResolution) || !GifIsBitDepth(bitsPerPixel)) {
        GifSetErrorCode(GifErrBadBitDepth);
        return false;
    }
    if (globalMap != nullptr && !GifCopyMap(globalMap, bitsPerPixel, writer->GlobalMap))
        return false;

    // 16-bit fields: the values are kept modulo 65536, as they are written.
    writer->ScreenWidth = static_cast<uint16_t>(width);
    writer->ScreenHeight = static_cast<uint16_t>(height);
    writer->ColorResolution = static_cast<uint16_t>(colorResolution);
    writer->BackgroundColor = static_cast<uint16_t>(background);
    writer->ScreenBitsPerPixel = static_cast<uint16_t>(bitsPerPixel);

    std::FILE* stream = writer->State->Stream;
    GifWriteWord(width, stream);
    GifWriteWord(height, stream);
    const int packed = (globalMap != nullptr ? 0x80 : 0) | ((colorResolution - 1) << 4) |
                       (bitsPerPixel - 1);
    std::fputc(packed, stream);
    std::fputc(background & 0xFF, stream);
    std::fputc(0, stream);
    if (globalMap != nullptr && !GifWriteMap(stream, writer->GlobalMap.get(), bitsPerPixel))
        return false;

    writer->State->Flags |= GifFlagScreenDesc;
    return true;
}

bool GifWriteImageHeader(GifWriter* writer, int left, int top, int width, int height,
                         bool interlace, int bitsPerPixel, const GifColor* localMap)
{
    if (writer != nullptr && writer->State && (writer->State->Flags & GifFlagImageDesc) != 0 &&
        writer->State->PixelsLeft > 0) {
        GifSetErrorCode(GifErrHasImageDesc);
        return false;
    }
    if (!GifIsWritable(writer)) return false;
    if (!GifIsBitDepth(bitsPerPixel)) {
        GifSetErrorCode(GifErrBadBitDepth);
        return false;
    }
    if (localMap != nullptr && !GifCopyMap(localMap, bitsPerPixel, writer->LocalMap))
        return false;

    writer->ImageLeft = static_cast<uint16_t>(left);
    writer->ImageTop = static_cast<uint16_t>(top);
    writer->ImageWidth = static_cast<uint16_t>(width);
    writer->ImageHeight = static_cast<uint16_t>(height);
    writer->Interlace = interlace ? 1 : 0;
    writer->ImageBitsPerPixel = static_cast<uint16_t>(bitsPerPixel);

    GifWriterState& state = *writer->State;
    std::fputc(ImageSeparator, state.Stream);
    GifWriteWord(left, state.Stream);
    GifWriteWord(top, state.Stream);
    GifWriteWord(width, state.Stream);
    GifWriteWord(height, state.Stream);
    const int packed = (localMap != nullptr ? 0x80 : 0) | (interlace ? 0x40 : 0) |
                       (bitsPerPixel - 1);
    std::fputc(packed, state.Stream);
    if (localMap != nullptr && !GifWriteMap(state.Stream, writer->LocalMap.get(), bitsPerPixel))
        return false;

    if (!writer->LocalMap && !writer->GlobalMap) {
        GifSetErrorCode(GifErrNoColorMap);  // the descriptor stays written
        return false;
    }
    state.Flags |= GifFlagImageDesc;
    state.PixelsLeft = uint32_t{writer->ImageWidth} * writer->ImageHeight;
    LzwBegin(*writer);  // its one failure is already in the error code
    // An image without pixels is complete at once; no row call would end it.
    if (state.PixelsLeft == 0) LzwEncodeRow(*writer, nullptr, 0);
    return true;
}

// ---------------------------------------------------------------- pixels

bool GifWriteRow(GifWriter* writer, uint8_t* pixels, std::size_t length)
{
    if (!GifIsWritable(writer)) return false;
    GifWriterState& state = *writer->State;
    if (length == 0) length = writer->ImageWidth;
    // Only an image of width 0 gets here with nothing to write; it was ended
    // when its header was written.
    if (length == 0) return true;
    if (!GifTakePixels(state, length)) return false;

    const uint8_t mask = GifPixelMask[state.BaseBits];
    for (std::size_t i = 0; i < length; ++i) pixels[i] &= mask;
    return LzwEncodeRow(*writer, pixels, length);
}

bool GifWritePixel(GifWriter* writer, int pixel)
{
    if (!GifIsWritable(writer)) return false;
    GifWriterState& state = *writer->State;
    if (!GifTakePixels(state, 1)) return false;

    const uint8_t masked = static_cast<uint8_t>(pixel & GifPixelMask[state.BaseBits]);
    return LzwEncodeRow(*writer, &masked, 1);
}

// ---------------------------------------------------------------- other blocks

bool GifWriteComment(GifWriter* writer, const char* text)
{
    if (text == nullptr) text = "";
    return GifWriteExtension(writer, CommentCode, std::strlen(text), text);
}

// Data longer than one sub-block goes out in several, so that the length
// byte always tells the truth and the file stays readable.
bool GifWriteExtension(GifWriter* writer, int code, std::size_t length, const void* data)
{
    if (!GifIsWritable(writer)) return false;
    std::FILE* stream = writer->State->Stream;
    const auto* bytes = static_cast<const uint8_t*>(data);

    std::fputc(ExtensionIntroducer, stream);
    std::fputc(code & 0xFF, stream);
    std::size_t done = 0;
    do {
        const std::size_t part = length - done < MaxSubBlock ? length - done : MaxSubBlock;
        std::fputc(static_cast<int>(part), stream);
        if (part > 0) std::fwrite(bytes + done, 1, part, stream);
        done += part;
    } while (done < length);
    std::fputc(0, stream);
    return true;
}

bool GifWriteRawBlock(GifWriter* writer, int /*codeSize*/, const uint8_t* block)
{
    if (!GifIsWritable(writer)) return false;
    return GifWriteRawNext(writer, block);
}

bool GifWriteRawNext(GifWriter* writer, const uint8_t* block)
{
    if (!GifIsWritable(writer)) return false;
    GifWriterState& state = *writer->State;
    if (block != nullptr) {
        const std::size_t size = std::size_t{block[0]} + 1;
        if (std::fwrite(block, 1, size, state.Stream) != size) {
            GifSetErrorCode(GifErrWriteFailed);
            return false;
        }
    } else {
        if (std::fputc(0, state.Stream) == EOF) {
            GifSetErrorCode(GifErrWriteFailed);
            return false;
        }
        state.PixelsLeft = 0;  // the caller has ended the image's data itself
    }
    return true;
}
