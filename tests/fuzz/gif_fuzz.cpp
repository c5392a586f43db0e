// Any bytes as a picture for the GIF encoder: the first bytes choose its size
// (at most 64 x 64), depth, interlace flag, colour maps and how the pixels
// are handed over; the rest are the pixels, unmasked. The file written is
// read back by the decoder below, which knows nothing of the encoder: every
// descriptor byte and map must be as given, and the LZW data must decode to
// exactly the pixels, masked to the code size, with an end code and nothing
// after the trailer.
#include <array>
#include <cstddef>
#include <cstdint>
#include <unistd.h>
#include <vector>

#include "fuzz_file.h"
#include "gif/gif.h"

namespace {

using fuzz::Check;
using Bytes = std::vector<uint8_t>;

fuzz::MemoryFile output;

// What the decoder is to find.
struct Picture {
    int width = 1;
    int height = 1;
    int bits = 1;
    bool interlace = false;
    std::vector<GifColor> globalMap;  // empty: none
    std::vector<GifColor> localMap;   // empty: none
    Bytes pixels;                     // as handed to the encoder
};

// Reads the file strictly in order; every read past the end fails the check.
class Reader {
public:
    explicit Reader(const Bytes& bytes) : bytes_(bytes) {}
    int Byte()
    {
        Check(at_ < bytes_.size());
        return bytes_[at_++];
    }
    int Word()
    {
        const int low = Byte();
        return low | (Byte() << 8);
    }
    bool AtEnd() const { return at_ == bytes_.size(); }

private:
    const Bytes& bytes_;
    std::size_t at_ = 0;
};

void CheckMap(Reader& reader, const std::vector<GifColor>& map)
{
    for (const GifColor& colour : map) {
        Check(reader.Byte() == colour.Red);
        Check(reader.Byte() == colour.Green);
        Check(reader.Byte() == colour.Blue);
    }
}

// Decodes LZW data as a GIF reader does: the code width grows when the table
// fills the codes of the present width, up to 12 bits. Each table entry is
// its prefix code and last byte; a string is spelled by walking back.
Bytes DecodeLzw(int minCodeSize, const Bytes& data)
{
    const int clear = 1 << minCodeSize;
    const int end = clear + 1;
    std::array<int, 4096> prefix{};
    std::array<uint8_t, 4096> last{};
    std::array<uint8_t, 4096> head{};  // first byte of each string
    for (int i = 0; i < clear; ++i) {
        prefix[static_cast<std::size_t>(i)] = -1;
        last[static_cast<std::size_t>(i)] = head[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i);
    }
    int next = end + 1;
    int width = minCodeSize + 1;
    int previous = -1;
    Bytes pixels;
    Bytes spelled;
    std::size_t bit = 0;
    bool first = true;
    for (;;) {
        Check(bit + static_cast<std::size_t>(width) <= data.size() * 8);  // an end code comes
        int code = 0;
        for (int i = 0; i < width; ++i, ++bit)
            code |= ((data[bit / 8] >> (bit % 8)) & 1) << i;
        Check(!first || code == clear);  // the data starts with a clear code
        first = false;
        if (code == clear) {
            next = end + 1;
            width = minCodeSize + 1;
            previous = -1;
            continue;
        }
        if (code == end)
            break;
        const bool known = code < clear || (code > end && code < next);
        Check(known || (previous >= 0 && code == next));
        if (previous >= 0) {
            Check(next < 4096);
            const auto entry = static_cast<std::size_t>(next++);
            prefix[entry] = previous;
            head[entry] = head[static_cast<std::size_t>(previous)];
            last[entry] = known ? head[static_cast<std::size_t>(code)] : head[static_cast<std::size_t>(previous)];
        }
        spelled.clear();
        for (int at = code; at >= 0; at = prefix[static_cast<std::size_t>(at)])
            spelled.push_back(last[static_cast<std::size_t>(at)]);
        pixels.insert(pixels.end(), spelled.rbegin(), spelled.rend());
        previous = code;
        if (next == (1 << width) && width < 12)
            ++width;
    }
    // Whatever follows the end code in its byte is padding.
    Check(data.size() * 8 - bit < 8);
    return pixels;
}

void CheckFile(const Bytes& file, const Picture& picture)
{
    Reader reader(file);
    for (char c : {'G', 'I', 'F', '8', '7', 'a'})
        Check(reader.Byte() == c);
    Check(reader.Word() == picture.width);
    Check(reader.Word() == picture.height);
    const int depth = picture.bits - 1;
    Check(reader.Byte() == ((picture.globalMap.empty() ? 0 : 0x80) | (depth << 4) | depth));
    Check(reader.Byte() == 0);  // background
    Check(reader.Byte() == 0);
    CheckMap(reader, picture.globalMap);

    Check(reader.Byte() == ',');
    Check(reader.Word() == 0);
    Check(reader.Word() == 0);
    Check(reader.Word() == picture.width);
    Check(reader.Word() == picture.height);
    Check(reader.Byte() == ((picture.localMap.empty() ? 0 : 0x80) | (picture.interlace ? 0x40 : 0) | depth));
    CheckMap(reader, picture.localMap);

    const int minCodeSize = reader.Byte();
    Check(minCodeSize == (picture.bits < 2 ? 2 : picture.bits));
    Bytes data;
    while (const int size = reader.Byte())
        for (int i = 0; i < size; ++i)
            data.push_back(static_cast<uint8_t>(reader.Byte()));
    Check(reader.Byte() == ';');
    Check(reader.AtEnd());

    Bytes expected = picture.pixels;
    for (uint8_t& pixel : expected)
        pixel &= GifPixelMask[static_cast<std::size_t>(minCodeSize)];
    Check(DecodeLzw(minCodeSize, data) == expected);
}

std::vector<GifColor> Map(int bits, int seed)
{
    std::vector<GifColor> map(std::size_t{1} << bits);
    for (std::size_t i = 0; i < map.size(); ++i)
        map[i] = {static_cast<uint8_t>(i * 7 + seed), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(seed)};
    return map;
}

Bytes FileContents(int handle)
{
    struct stat info {};
    Check(fstat(handle, &info) == 0);
    Bytes bytes(static_cast<std::size_t>(info.st_size));
    Check(pread(handle, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()));
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    Picture picture;
    picture.width = 1 + data[0] % 64;
    picture.height = 1 + data[1] % 64;
    picture.bits = 1 + data[2] % 8;
    picture.interlace = (data[2] & 0x10) != 0;
    const int maps = 1 + (data[2] >> 5) % 3;  // global, local or both
    if (maps & 1)
        picture.globalMap = Map(picture.bits, data[3]);
    if (maps & 2)
        picture.localMap = Map(picture.bits, data[3] ^ 0x5A);
    // Pixels in runs of this length, the last run what is left.
    const std::size_t run = 1 + data[3] % 97;
    const std::size_t count = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
    picture.pixels.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        picture.pixels[i] = size > 4 ? data[4 + i % (size - 4)] : 0;

    output.Fill(nullptr, 0);
    Check(lseek(output.Handle(), 0, SEEK_SET) == 0);
    GifWriter* writer = GifCreateOnHandle(dup(output.Handle()));
    Check(writer != nullptr);
    Check(GifWriteScreen(writer, picture.width, picture.height, picture.bits, 0, picture.bits,
                         picture.globalMap.empty() ? nullptr : picture.globalMap.data()));
    Check(GifWriteImageHeader(writer, 0, 0, picture.width, picture.height, picture.interlace, picture.bits,
                              picture.localMap.empty() ? nullptr : picture.localMap.data()));
    Bytes pixels = picture.pixels;  // the encoder masks them in place
    for (std::size_t at = 0; at < count; at += run) {
        const std::size_t length = count - at < run ? count - at : run;
        Check(GifWriteRow(writer, pixels.data() + at, length));
    }
    // Not one pixel more than the image holds.
    uint8_t extra = 0;
    Check(!GifWriteRow(writer, &extra, 1) && GifErrorCode() == GifErrDataTooBig);
    Check(GifFinish(writer));
    CheckFile(FileContents(output.Handle()), picture);
    return 0;
}
