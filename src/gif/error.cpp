// The library-wide error code and its messages.
#include <cstdio>

#include "gif/error_code.h"
#include "gif/gif.h"

namespace {

// The last error code; set by every failing operation, read and cleared by
// GifErrorCode, and reset by a successful GifCreateOnHandle. One for the
// whole library, not per writer, so a caller holding several writers sees
// whichever failed last.
int16_t gLastError = 0;

struct GifMessage {
    int Code;
    const char* Text;
};

// The writer's codes, then those of the matching decoder, which this program
// does not contain but whose codes the same table prints.
constexpr GifMessage GifMessages[] = {
    {GifErrOpenFailed, "Failed to open given file"},
    {GifErrWriteFailed, "Failed to Write to given file"},
    {GifErrHasScreenDesc, "Screen Descriptor already been set"},
    {GifErrHasImageDesc, "Image Descriptor is still active"},
    {GifErrNoColorMap, "Neither Global Nor Local color map"},
    {GifErrDataTooBig, "#Pixels bigger than Width * Height"},
    {GifErrNotEnoughMem, "Fail to allocate required memory"},
    {GifErrDiskFull, "Write failed (disk full?)"},
    {GifErrCloseFailed, "Failed to close given file"},
    {GifErrNotWritable, "Given file was not opened for write"},
    {GifErrBadBitDepth, "Bits per pixel not from 1 to 8"},
    {101, "Failed to open given file"},
    {102, "Failed to Read from given file"},
    {103, "Given file is NOT GIF file"},
    {104, "No Screen Descriptor detected"},
    {105, "No Image Descriptor detected"},
    {106, "Neither Global Nor Local color map"},
    {107, "Wrong record type detected"},
    {108, "#Pixels bigger than Width * Height"},
    {109, "Fail to allocate required memory"},
    {110, "Failed to close given file"},
    {111, "Given file was not opened for read"},
    {112, "Image is defective, decoding aborted"},
    {113, "Image EOF detected, before image complete"},
};

}  // namespace

void GifSetErrorCode(int code) { gLastError = static_cast<int16_t>(code); }

int GifErrorCode()
{
    const int code = gLastError;
    gLastError = 0;
    return code;
}

void GifErrorPrint()
{
    const char* text = nullptr;
    for (const GifMessage& message : GifMessages)
        if (message.Code == gLastError) text = message.Text;

    char line[128];
    if (text != nullptr)
        std::snprintf(line, sizeof line, "\nRASTRO error: %s\n", text);
    else
        std::snprintf(line, sizeof line, "\nRASTRO undefined error %d\n", gLastError);
    std::fputs(line, stderr);
}
