// The K-times picture: beside the adapter's screen, the same pages at K
// times the resolution, drawn by the same operations. Positions scale by K;
// a pixel, a text dot or a filled rectangle becomes its K x K block; a thin
// line stays one pixel wide and a thick line is 3K wide. Nothing reads it
// back: the program, the dumps and the shots see the adapter's screen only.
//
// The line rule: adapter pixel (x, y) is the block K x .. K x + K - 1, and a
// line from (x1, y1) to (x2, y2) is drawn from the block centre
// (K x1 + K / 2, K y1 + K / 2) to (K x2 + K / 2, K y2 + K / 2) with the same
// walk. Both walks set the pixel nearest to the true line through those
// points, so every pixel of the K-times line lies within one adapter pixel of
// the adapter's line scaled up, and both end on the blocks of the end points.
// A line pattern bit covers K steps, so dashes scale too.
#include <algorithm>
#include <cstring>
#include <deque>

#include "platform/platform_internal.h"

namespace platform {
namespace {

constexpr int LargestScale = 8;
// Images whose K-times pixels are kept, newest last; a buffer the program no
// longer uses falls out once this many newer ones were taken.
constexpr size_t KeptImages = 32;

// The K-times pixels of one image taken with getimage, with the adapter
// pixels of the buffer at that moment, to tell whether it still holds them.
struct HiResImage {
    const void* buffer;
    int scale;
    int width, height;                   // adapter pixels
    std::vector<uint8_t> adapterPixels;  // width x height, as written to the buffer
    std::vector<uint8_t> pixels;         // K width x K height
};

// Changed by HiResGetImage; emptied when K changes.
std::deque<HiResImage> images;

int Scale()
{
    return Graphics().hiScale;
}

const AdapterGeometry& Adapter()
{
    const GraphicsState& g = Graphics();
    return g.adapter != nullptr ? *g.adapter : DefaultAdapter();
}

int HiWidth()
{
    return Adapter().width * Scale();
}

uint8_t* HiPixel(int page, long long x, long long y)
{
    return &Graphics().hiPages[static_cast<size_t>(page)][static_cast<size_t>(y) * static_cast<size_t>(HiWidth()) +
                                                         static_cast<size_t>(x)];
}

// The active K-times page as a line's target, for a clip on the adapter's screen.
RasterTarget HiTarget(const ClipRect& clip, uint8_t colour)
{
    const int k = Scale();
    return RasterTarget{HiPixel(Graphics().active, 0, 0), HiWidth(),
                        {clip.left * k, clip.top * k, clip.right * k + k - 1, clip.bottom * k + k - 1}, colour};
}

bool Kept()
{
    const GraphicsState& g = Graphics();
    return g.hiScale > 0 && !g.hiPages.empty() && g.active < static_cast<int>(g.hiPages.size());
}

// The K-times pages as the adapter's pages scaled up, block by block.
void BuildPagesFromAdapter()
{
    GraphicsState& g = Graphics();
    const int k = g.hiScale;
    const AdapterGeometry& a = Adapter();
    g.hiPages.clear();
    if (k == 0)
        return;
    const size_t hiWidth = static_cast<size_t>(a.width) * k;
    for (const std::vector<uint8_t>& page : g.pages) {
        std::vector<uint8_t> hi(hiWidth * static_cast<size_t>(a.height) * k, 0);
        for (int y = 0; y < a.height * k; ++y)
            for (int x = 0; x < a.width * k; ++x)
                hi[static_cast<size_t>(y) * hiWidth + x] = page[static_cast<size_t>(y / k) * a.width + x / k];
        g.hiPages.push_back(std::move(hi));
    }
}

const HiResImage* FindImage(const void* buffer, int width, int height)
{
    for (const HiResImage& image : images)
        if (image.buffer == buffer)
            return image.scale == Scale() && image.width == width && image.height == height &&
                           std::memcmp(image.adapterPixels.data(), static_cast<const uint8_t*>(buffer) + 4,
                                       image.adapterPixels.size()) == 0
                       ? &image
                       : nullptr;
    return nullptr;
}

}  // namespace

void HiResResetPages()
{
    images.clear();
    BuildPagesFromAdapter();
}

void HiResFill(int left, int top, int right, int bottom, uint8_t colour)
{
    if (!Kept())
        return;
    const int k = Scale();
    const int active = Graphics().active;
    for (long long y = static_cast<long long>(top) * k; y < static_cast<long long>(bottom + 1) * k; ++y)
        std::memset(HiPixel(active, static_cast<long long>(left) * k, y), colour,
                    static_cast<size_t>(right - left + 1) * static_cast<size_t>(k));
}

void HiResClearPage(int page, uint8_t colour)
{
    GraphicsState& g = Graphics();
    if (g.hiScale > 0 && page >= 0 && page < static_cast<int>(g.hiPages.size()))
        std::fill(g.hiPages[static_cast<size_t>(page)].begin(), g.hiPages[static_cast<size_t>(page)].end(), colour);
}

void HiResBlock(int x, int y, uint8_t colour)
{
    if (Kept())
        HiResFill(x, y, x, y, colour);
}

void HiResLine(const ClipRect& clip, long long x1, long long y1, long long x2, long long y2, unsigned pattern,
               int thickness, uint8_t colour)
{
    if (!Kept())
        return;
    const int k = Scale();
    const int centre = k / 2;
    const RasterTarget target = HiTarget(clip, colour);
    x1 = x1 * k + centre, y1 = y1 * k + centre, x2 = x2 * k + centre, y2 = y2 * k + centre;
    if (thickness == 3) {
        // The adapter's three pixels across, block by block.
        RasterLine(target, x1, y1, x2, y2, pattern, k, -k - centre, 2 * k - 1 - centre);
    } else if (pattern == 0xFFFF) {
        RasterThinSolidLine(target, x1, y1, x2, y2);
    } else {
        RasterLine(target, x1, y1, x2, y2, pattern, k, 0, 0);
    }
}

void HiResThinSolidPolyline(const ClipRect& clip, const int* points, int count, long long left, long long top,
                            uint8_t colour)
{
    if (!Kept())
        return;
    const int k = Scale();
    RasterThinSolidPolyline(HiTarget(clip, colour), {points, count, left, top, k, k / 2});
}

void HiResGetImage(const void* buffer, long long left, long long top, int width, int height)
{
    if (!Kept())
        return;
    const int k = Scale();
    const AdapterGeometry& a = Adapter();
    const int active = Graphics().active;
    HiResImage image{buffer, k, width, height, {}, {}};
    const auto* bytes = static_cast<const uint8_t*>(buffer) + 4;
    image.adapterPixels.assign(bytes, bytes + static_cast<size_t>(width) * height);
    image.pixels.assign(static_cast<size_t>(width) * k * static_cast<size_t>(height) * k, 0);
    for (long long y = 0; y < static_cast<long long>(height) * k; ++y)
        for (long long x = 0; x < static_cast<long long>(width) * k; ++x) {
            const long long hx = left * k + x;
            const long long hy = top * k + y;
            // Outside the screen an image reads 0, as getpixel does.
            if (hx >= 0 && hy >= 0 && hx < static_cast<long long>(a.width) * k &&
                hy < static_cast<long long>(a.height) * k)
                image.pixels[static_cast<size_t>(y * width * k + x)] = *HiPixel(active, hx, hy);
        }
    std::erase_if(images, [buffer](const HiResImage& kept) { return kept.buffer == buffer; });
    images.push_back(std::move(image));
    if (images.size() > KeptImages)
        images.pop_front();
}

void HiResPutImage(const void* buffer, long long left, long long top, int width, int height, const ClipRect& clip,
                   int op, int mask)
{
    if (!Kept())
        return;
    const int k = Scale();
    const HiResImage* kept = FindImage(buffer, width, height);
    const uint8_t* adapterPixels = static_cast<const uint8_t*>(buffer) + 4;
    const int active = Graphics().active;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const long long ax = left + x;
            const long long ay = top + y;
            if (ax < clip.left || ax > clip.right || ay < clip.top || ay > clip.bottom)
                continue;
            for (int dy = 0; dy < k; ++dy)
                for (int dx = 0; dx < k; ++dx) {
                    const int source = kept != nullptr
                                           ? kept->pixels[static_cast<size_t>(y * k + dy) * width * k + x * k + dx]
                                           : adapterPixels[static_cast<size_t>(y) * width + x];
                    uint8_t& pixel = *HiPixel(active, ax * k + dx, ay * k + dy);
                    pixel = CombineImagePixel(op, pixel, source & mask, mask);
                }
        }
}

}  // namespace platform

void GraphicsSetHiResScale(int k)
{
    platform::GraphicsState& g = platform::Graphics();
    k = std::clamp(k, 0, platform::LargestScale);
    if (k == g.hiScale)
        return;
    g.hiScale = k;
    platform::HiResResetPages();
    ++g.changes;
}

int GraphicsHiResScale()
{
    return platform::Graphics().hiScale;
}

const uint8_t* GraphicsHiResPage(int& width, int& height)
{
    const platform::GraphicsState& g = platform::Graphics();
    if (g.hiScale == 0 || g.hiPages.empty()) {
        width = 0;
        height = 0;
        return nullptr;
    }
    width = platform::HiWidth();
    height = platform::Adapter().height * g.hiScale;
    return g.hiPages[static_cast<size_t>(g.visual)].data();
}
