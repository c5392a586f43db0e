// The image writers of `render`: PNG through libpng, GIF through our own
// encoder, both with the adapter's palette (PNG in true colour for a
// true-colour picture), and binary PPM.
#if !VARILUME_WEB
#include <png.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/cli_internal.h"
#include "gif/gif.h"

namespace {

constexpr char CliCreateFailed[] = "Cannt create file";

// Bits a pixel needs for the palette's colours (2, 4 or 16 of them).
int CliBitsPerPixel(const CliPicture& picture)
{
    int bits = 1;
    while ((1u << bits) < picture.palette.size())
        ++bits;
    return bits;
}

// A true-colour picture as RGB (or RGBA when any pixel is not opaque).
std::vector<uint8_t> CliTrueColourBytes(const CliPicture& picture, bool alpha)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(picture.rgba.size() * (alpha ? 4 : 3));
    for (const ShadeRgba& colour : picture.rgba) {
        bytes.insert(bytes.end(), {colour.r, colour.g, colour.b});
        if (alpha)
            bytes.push_back(colour.a);
    }
    return bytes;
}

#if !VARILUME_WEB
bool CliOpaque(const CliPicture& picture)
{
    return std::all_of(picture.rgba.begin(), picture.rgba.end(), [](const ShadeRgba& c) { return c.a == 255; });
}
#endif

// A true-colour picture in the palette's colours: each pixel the nearest of them.
CliPicture CliToPalette(const CliPicture& picture)
{
    CliPicture indexed;
    indexed.width = picture.width;
    indexed.height = picture.height;
    indexed.palette = picture.palette;
    indexed.pixels.reserve(picture.rgba.size());
    for (const ShadeRgba& c : picture.rgba) {
        int best = 0;
        long bestDistance = -1;
        for (std::size_t i = 0; i < picture.palette.size(); ++i) {
            const GraphicsColour& p = picture.palette[i];
            const long dr = c.r - p.red, dg = c.g - p.green, db = c.b - p.blue;
            const long distance = dr * dr + dg * dg + db * db;
            if (bestDistance < 0 || distance < bestDistance) {
                bestDistance = distance;
                best = static_cast<int>(i);
            }
        }
        indexed.pixels.push_back(static_cast<uint8_t>(best));
    }
    return indexed;
}

bool CliWritePng(const CliPicture& picture, std::FILE* file)
{
#if VARILUME_WEB
    // The web page links no libpng, and has no command line to ask for a PNG.
    (void)picture;
    (void)file;
    return false;
#else
    if (!picture.rgba.empty()) {
        const bool alpha = !CliOpaque(picture);
        const std::vector<uint8_t> bytes = CliTrueColourBytes(picture, alpha);
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = static_cast<png_uint_32>(picture.width);
        image.height = static_cast<png_uint_32>(picture.height);
        image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
        // A large true-colour picture takes the compressor most of the run's
        // time at its best; its fast setting costs a little size instead.
        image.flags = PNG_IMAGE_FLAG_FAST;
        const int written = png_image_write_to_stdio(&image, file, 0, bytes.data(), 0, nullptr);
        png_image_free(&image);
        return written != 0;
    }
    std::vector<png_byte> colourMap;
    for (const GraphicsColour& colour : picture.palette) {
        colourMap.push_back(colour.red);
        colourMap.push_back(colour.green);
        colourMap.push_back(colour.blue);
    }
    // The simplified interface reports failures as a result, without the
    // long jumps of the full one.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = static_cast<png_uint_32>(picture.palette.size());
    const int written = png_image_write_to_stdio(&image, file, 0, picture.pixels.data(), picture.width,
                                                 colourMap.data());
    png_image_free(&image);
    return written != 0;
#endif
}

bool CliWritePpm(const CliPicture& picture, std::FILE* file)
{
    if (!picture.rgba.empty()) {
        const std::vector<uint8_t> rgb = CliTrueColourBytes(picture, false);
        std::fprintf(file, "P6\n%d %d\n255\n", picture.width, picture.height);
        return std::fwrite(rgb.data(), 1, rgb.size(), file) == rgb.size();
    }
    std::vector<uint8_t> rgb;
    rgb.reserve(picture.pixels.size() * 3);
    for (const uint8_t index : picture.pixels) {
        const GraphicsColour& colour = picture.palette[index < picture.palette.size() ? index : 0];
        rgb.push_back(colour.red);
        rgb.push_back(colour.green);
        rgb.push_back(colour.blue);
    }
    std::fprintf(file, "P6\n%d %d\n255\n", picture.width, picture.height);
    return std::fwrite(rgb.data(), 1, rgb.size(), file) == rgb.size();
}

bool CliWriteGif(const CliPicture& picture, int handle)
{
    const int bits = CliBitsPerPixel(picture);
    std::vector<GifColor> map(std::size_t{1} << bits);
    for (std::size_t i = 0; i < picture.palette.size(); ++i)
        map[i] = {picture.palette[i].red, picture.palette[i].green, picture.palette[i].blue};
    GifWriter* writer = handle < 0 ? nullptr : GifCreateOnHandle(handle);
    bool ok = writer != nullptr &&
              GifWriteScreen(writer, picture.width, picture.height, bits, 0, bits, map.data()) &&
              GifWriteImageHeader(writer, 0, 0, picture.width, picture.height, false, bits, nullptr);
    // The writer masks the row in place: it gets a copy.
    std::vector<uint8_t> row(static_cast<std::size_t>(picture.width));
    for (int y = 0; ok && y < picture.height; ++y) {
        std::memcpy(row.data(), picture.pixels.data() + static_cast<std::size_t>(y) * picture.width, row.size());
        ok = GifWriteRow(writer, row.data(), row.size());
    }
    // GifFinish releases the writer whether or not all went well.
    if (writer != nullptr)
        ok = GifFinish(writer) && ok;
    GifErrorCode();
    return ok;
}

}  // namespace

bool CliWritePicture(const CliPicture& picture, CliImageFormat format, const std::string& path,
                     std::string& message)
{
    // Written beside the old file and put in its place only when whole;
    // what was begun of a picture that failed is removed.
    DosReplacingFile file(path, "wb");
    bool ok = false;
    if (file) {
        if (format == CliGif)
            ok = CliWriteGif(picture.rgba.empty() ? picture : CliToPalette(picture), file.DuplicateHandle());
        else
            ok = format == CliPng ? CliWritePng(picture, file.get()) : CliWritePpm(picture, file.get());
        ok = ok && file.Commit();
    }
    if (!ok)
        message = CliCreateFailed;
    return ok;
}
