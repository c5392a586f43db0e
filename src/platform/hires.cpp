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
//
// Where a window shows the picture, the drawing steps since each page was
// last cleared are kept (GraphicsKeepSteps), so that a new K draws them again
// at that K: after a resize a thin line is one pixel wide at once, without
// the program's help. A step wholly covered by a later large fill, and an
// exclusive-or image put back where it was just put, are forgotten, so that
// a session of turning the surface and moving the cursor keeps only what is
// on the screen.
#include <algorithm>
#include <cstring>
#include <deque>
#include <utility>

#include "platform/platform_internal.h"

namespace platform {
namespace {

constexpr int LargestScale = 8;
// Images whose K-times pixels are kept, newest last; a buffer the program no
// longer uses falls out once this many newer ones were taken.
constexpr size_t KeptImages = 32;
// A fill of at least this many adapter pixels forgets the steps it covers;
// smaller ones (text dots, a pixel) are not worth the search.
constexpr long long CoveringFillPixels = 64 * 64;
// The kept steps' memory beyond which they are given up: a new K then
// scales the pages up until each is cleared again. A picture of the densest
// surface takes under 2 MB, and what is covered is forgotten.
constexpr size_t LargestStepsBytes = size_t{64} << 20;
// How far from the adapter's line a K-times line may stray, in adapter pixels
// (one for the line rule, one more for a thick line's side).
constexpr int LineReach = 2;

// The K-times pixels of one image taken with getimage, with the adapter
// pixels of the buffer at that moment, to tell whether it still holds them.
struct HiResImage {
    const void* buffer;
    int scale;
    int width, height;                   // adapter pixels
    std::vector<uint8_t> adapterPixels;  // width x height, as written to the buffer
    std::vector<uint8_t> pixels;         // K width x K height
};

// Changed by GetImage; emptied when K changes.
std::deque<HiResImage> images;

// One drawing operation on the K-times picture, in absolute adapter
// coordinates, as the adapter's operation gave it.
struct Step {
    enum Kind { Fill, Line, Polyline, GetImage, PutImage } kind;
    int page;
    ClipRect box;                 // the adapter pixels it may change (GetImage: reads)
    ClipRect clip;                // Line, Polyline, PutImage
    long long x1, y1, x2, y2;     // Line: the ends; Polyline, images: x1, y1 the left, top
    unsigned pattern;             // Line
    int thickness;                // Line
    uint8_t colour;               // Fill, Line, Polyline
    int op, mask;                 // PutImage
    const void* buffer;           // images
    int width, height;            // images
    int count;                    // Polyline: its points
    std::vector<int> points;      // Polyline, as drawpoly took them
    std::vector<uint8_t> pixels;  // images: the buffer's adapter pixels at the time
};

// Set by GraphicsKeepSteps.
bool keepSteps = false;
// The steps kept, in order, and their memory.
std::vector<Step> steps;
size_t stepsBytes = 0;
// Per page: true when the page was blank when keeping began or was cleared
// since, so that its steps make all of it.
std::vector<bool> pageKnown;

// The true-colour layer; empty when there is none.
GraphicsLayer layer;
uint64_t layerChanges = 0;

// The pick cursor while it is on the screen: the image it was put with and
// its top left corner (adapter pixels); buffer null while it is not shown.
struct ShownCursor {
    const void* buffer = nullptr;
    long long left = 0, top = 0;
};
ShownCursor cursor;
// The layer's pixels made see-through where the cursor is, by index into
// the layer, with the alpha each had.
std::vector<std::pair<size_t, uint8_t>> cursorHole;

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

// A K-times page as a line's target, for a clip on the adapter's screen.
RasterTarget HiTarget(int page, const ClipRect& clip, uint8_t colour)
{
    const int k = Scale();
    return RasterTarget{HiPixel(page, 0, 0), HiWidth(),
                        {clip.left * k, clip.top * k, clip.right * k + k - 1, clip.bottom * k + k - 1}, colour};
}

bool Kept(int page)
{
    const GraphicsState& g = Graphics();
    return g.hiScale > 0 && page >= 0 && page < static_cast<int>(g.hiPages.size());
}

const HiResImage* FindImage(const void* buffer, const uint8_t* adapterPixels, int width, int height)
{
    for (const HiResImage& image : images)
        if (image.buffer == buffer)
            return image.scale == Scale() && image.width == width && image.height == height &&
                           std::memcmp(image.adapterPixels.data(), adapterPixels, image.adapterPixels.size()) == 0
                       ? &image
                       : nullptr;
    return nullptr;
}

// ---------------------------------------------------------------- drawing a step at K

// adapterPixels: the buffer's pixels for an image, as they were when the
// program drew the step.
void DrawFill(const Step& s)
{
    const int k = Scale();
    for (long long y = static_cast<long long>(s.box.top) * k; y < static_cast<long long>(s.box.bottom + 1) * k; ++y)
        std::memset(HiPixel(s.page, static_cast<long long>(s.box.left) * k, y), s.colour,
                    static_cast<size_t>(s.box.right - s.box.left + 1) * static_cast<size_t>(k));
}

void DrawLine(const Step& s)
{
    const int k = Scale();
    const int centre = k / 2;
    const RasterTarget target = HiTarget(s.page, s.clip, s.colour);
    const long long x1 = s.x1 * k + centre, y1 = s.y1 * k + centre, x2 = s.x2 * k + centre, y2 = s.y2 * k + centre;
    if (s.thickness == 3) {
        // The adapter's three pixels across, block by block.
        RasterLine(target, x1, y1, x2, y2, s.pattern, k, -k - centre, 2 * k - 1 - centre);
    } else if (s.pattern == 0xFFFF) {
        RasterThinSolidLine(target, x1, y1, x2, y2);
    } else {
        RasterLine(target, x1, y1, x2, y2, s.pattern, k, 0, 0);
    }
}

void DrawPolyline(const Step& s, const int* points, int count)
{
    const int k = Scale();
    RasterThinSolidPolyline(HiTarget(s.page, s.clip, s.colour), {points, count, s.x1, s.y1, k, k / 2});
}

void TakeImage(const Step& s, const uint8_t* adapterPixels)
{
    const int k = Scale();
    const AdapterGeometry& a = Adapter();
    HiResImage image{s.buffer, k, s.width, s.height, {}, {}};
    // The buffers of the image this one replaces are used again.
    const auto same = std::find_if(images.begin(), images.end(), [&s](const HiResImage& kept) { return kept.buffer == s.buffer; });
    if (same != images.end()) {
        image.adapterPixels = std::move(same->adapterPixels);
        image.pixels = std::move(same->pixels);
    }
    image.adapterPixels.assign(adapterPixels, adapterPixels + static_cast<size_t>(s.width) * s.height);
    const long long wide = static_cast<long long>(s.width) * k;
    image.pixels.assign(static_cast<size_t>(wide) * static_cast<size_t>(s.height) * k, 0);
    // Outside the screen an image reads 0, as getpixel does.
    const long long left = s.x1 * k;
    const long long from = std::max<long long>(0, -left);
    const long long to = std::min<long long>(wide, static_cast<long long>(a.width) * k - left);
    for (long long y = 0; y < static_cast<long long>(s.height) * k && from < to; ++y) {
        const long long hy = s.y1 * k + y;
        if (hy >= 0 && hy < static_cast<long long>(a.height) * k)
            std::memcpy(&image.pixels[static_cast<size_t>(y * wide + from)], HiPixel(s.page, left + from, hy),
                        static_cast<size_t>(to - from));
    }
    std::erase_if(images, [&s](const HiResImage& kept) { return kept.buffer == s.buffer; });
    images.push_back(std::move(image));
    if (images.size() > KeptImages)
        images.pop_front();
}

void PutImage(const Step& s, const uint8_t* adapterPixels)
{
    const int k = Scale();
    const HiResImage* kept = FindImage(s.buffer, adapterPixels, s.width, s.height);
    // The image's columns within the clip.
    const long long from = std::max<long long>(0, s.clip.left - s.x1);
    const long long to = std::min<long long>(s.width - 1, s.clip.right - s.x1);
    const size_t wide = static_cast<size_t>(s.width) * k;
    // Held apart from the step, which the pixels written might alias.
    const int op = s.op, mask = s.mask;
    for (int y = 0; y < s.height && from <= to; ++y) {
        const long long ay = s.y1 + y;
        if (ay < s.clip.top || ay > s.clip.bottom)
            continue;
        for (int dy = 0; dy < k; ++dy) {
            uint8_t* pixel = HiPixel(s.page, (s.x1 + from) * k, ay * k + dy);
            if (kept != nullptr) {
                // The kept image's row, pixel for pixel.
                const uint8_t* source = &kept->pixels[static_cast<size_t>(y * k + dy) * wide + static_cast<size_t>(from * k)];
                const size_t count = static_cast<size_t>(to - from + 1) * k;
                if (op == CopyPut) {
                    for (size_t i = 0; i < count; ++i)
                        pixel[i] = static_cast<uint8_t>(source[i] & mask);
                } else {
                    for (size_t i = 0; i < count; ++i)
                        pixel[i] = CombineImagePixel(op, pixel[i], source[i] & mask, mask);
                }
                continue;
            }
            for (long long x = from; x <= to; ++x)
                for (int dx = 0; dx < k; ++dx, ++pixel) {
                    const int source = adapterPixels[static_cast<size_t>(y) * s.width + static_cast<size_t>(x)];
                    *pixel = CombineImagePixel(op, *pixel, source & mask, mask);
                }
        }
    }
}

// ---------------------------------------------------------------- the cursor over the layer

void FillCursorHole()
{
    for (const auto& [index, alpha] : cursorHole)
        layer.rgba[index * 4 + 3] = alpha;
    if (!cursorHole.empty())
        ++layerChanges;
    cursorHole.clear();
}

// Makes the layer see-through at the K-times pixels the cursor's image
// changes, so that the window and the page show the page's cursor there.
void MakeCursorHole()
{
    if (cursor.buffer == nullptr || layer.rgba.empty())
        return;
    const int k = Scale();
    const auto* bytes = static_cast<const uint8_t*>(cursor.buffer);
    uint16_t header[2];
    std::memcpy(header, bytes, sizeof header);
    const int width = header[0] + 1, height = header[1] + 1;
    const uint8_t* adapterPixels = bytes + 4;
    const HiResImage* kept = FindImage(cursor.buffer, adapterPixels, width, height);
    const size_t wide = static_cast<size_t>(width) * k;
    for (long long y = 0; y < static_cast<long long>(height) * k; ++y) {
        const long long ly = cursor.top * k + y - layer.top;
        for (long long x = 0; x < static_cast<long long>(width) * k && ly >= 0 && ly < layer.height; ++x) {
            const long long lx = cursor.left * k + x - layer.left;
            const int source = kept != nullptr ? kept->pixels[static_cast<size_t>(y) * wide + static_cast<size_t>(x)]
                                               : adapterPixels[static_cast<size_t>(y / k) * width + static_cast<size_t>(x / k)];
            if (source == 0 || lx < 0 || lx >= layer.width)
                continue;
            const size_t index = static_cast<size_t>(ly) * static_cast<size_t>(layer.width) + static_cast<size_t>(lx);
            cursorHole.emplace_back(index, layer.rgba[index * 4 + 3]);
            layer.rgba[index * 4 + 3] = 0;
        }
    }
    if (!cursorHole.empty())
        ++layerChanges;
}

void DrawStep(const Step& s, const int* points, const uint8_t* adapterPixels)
{
    if (!Kept(s.page))
        return;
    switch (s.kind) {
    case Step::Fill: DrawFill(s); break;
    case Step::Line: DrawLine(s); break;
    case Step::Polyline: DrawPolyline(s, points, s.count); break;
    case Step::GetImage: TakeImage(s, adapterPixels); break;
    case Step::PutImage: PutImage(s, adapterPixels); break;
    }
}

// ---------------------------------------------------------------- the steps kept

bool Inside(const ClipRect& inner, const ClipRect& outer)
{
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

bool Overlap(const ClipRect& a, const ClipRect& b)
{
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

ClipRect Within(long long left, long long top, long long right, long long bottom, const ClipRect& clip)
{
    return ClipRect{static_cast<int>(std::max<long long>(left, clip.left)),
                    static_cast<int>(std::max<long long>(top, clip.top)),
                    static_cast<int>(std::min<long long>(right, clip.right)),
                    static_cast<int>(std::min<long long>(bottom, clip.bottom))};
}

size_t StepBytes(const Step& s)
{
    return sizeof(Step) + s.points.size() * sizeof(int) + s.pixels.size();
}

bool Keeping(int page)
{
    return keepSteps && page >= 0 && page < static_cast<int>(pageKnown.size()) && pageKnown[static_cast<size_t>(page)];
}

// Whether a line on the active page does anything here: draws on a kept
// K-times page, or is kept as a step. In a scripted run, the command line's
// mesh and the benchmarks neither is so, and a line costs one test.
bool LineWanted()
{
    const int page = Graphics().active;
    return Kept(page) || Keeping(page);
}

void ForgetSteps()
{
    steps.clear();
    steps.shrink_to_fit();
    stepsBytes = 0;
}

// Forgets the steps of page wholly inside rect drawn since the last step that
// read from rect there; a fill of rect has just hidden them.
void ForgetCovered(int page, const ClipRect& rect)
{
    size_t from = steps.size();
    while (from > 0) {
        const Step& s = steps[from - 1];
        if (s.page == page && s.kind == Step::GetImage && Overlap(s.box, rect))
            break;
        --from;
    }
    const auto covered = [page, &rect](const Step& s) { return s.page == page && Inside(s.box, rect); };
    for (auto it = steps.begin() + static_cast<std::ptrdiff_t>(from); it != steps.end(); ++it)
        if (covered(*it))
            stepsBytes -= StepBytes(*it);
    steps.erase(std::remove_if(steps.begin() + static_cast<std::ptrdiff_t>(from), steps.end(), covered),
                steps.end());
}

// An exclusive-or image put back exactly where the step before put it
// undoes that step.
bool UndoesLast(const Step& s)
{
    if (steps.empty() || s.kind != Step::PutImage || s.op != XorPut)
        return false;
    const Step& last = steps.back();
    return last.kind == Step::PutImage && last.op == XorPut && last.page == s.page && last.buffer == s.buffer &&
           last.x1 == s.x1 && last.y1 == s.y1 && last.width == s.width && last.height == s.height &&
           last.mask == s.mask && std::memcmp(&last.clip, &s.clip, sizeof s.clip) == 0 && last.pixels == s.pixels;
}

// A copy of an image put back, unchanged, wholly where it was taken: the
// rectangle is again what it was when the image was taken, so the taking,
// what was drawn inside the rectangle since and the putting back are
// forgotten together (a view window kept while something is drawn over it
// for a moment, a menu's background). Not when anything drawn on the page
// since reaches out of the rectangle or reads from it: then they stay. (Put
// again later without being taken again, the image is then drawn at a new K
// from its adapter pixels.)
bool RestoresTaken(const Step& s)
{
    if (s.kind != Step::PutImage || s.op != CopyPut)
        return false;
    const ClipRect whole{static_cast<int>(s.x1), static_cast<int>(s.y1), static_cast<int>(s.x1 + s.width - 1),
                         static_cast<int>(s.y1 + s.height - 1)};
    if (std::memcmp(&s.box, &whole, sizeof whole) != 0)
        return false;
    size_t taken = steps.size();
    while (taken > 0 && !(steps[taken - 1].kind == Step::GetImage && steps[taken - 1].buffer == s.buffer))
        --taken;
    if (taken == 0)
        return false;
    const Step& image = steps[--taken];
    if (image.page != s.page || std::memcmp(&image.box, &whole, sizeof whole) != 0 || image.pixels != s.pixels)
        return false;
    for (size_t i = taken + 1; i < steps.size(); ++i) {
        const Step& later = steps[i];
        if (later.page == s.page && Overlap(later.box, whole) &&
            (later.kind == Step::GetImage || !Inside(later.box, whole)))
            return false;
    }
    const auto restored = [&s, &whole](const Step& later) { return later.page == s.page && Inside(later.box, whole); };
    for (auto it = steps.begin() + static_cast<std::ptrdiff_t>(taken); it != steps.end(); ++it)
        if (restored(*it))
            stepsBytes -= StepBytes(*it);
    steps.erase(std::remove_if(steps.begin() + static_cast<std::ptrdiff_t>(taken), steps.end(), restored),
                steps.end());
    return true;
}

void Keep(Step&& s)
{
    if (RestoresTaken(s))
        return;
    if (s.kind == Step::Fill &&
        static_cast<long long>(s.box.right - s.box.left + 1) * (s.box.bottom - s.box.top + 1) >= CoveringFillPixels)
        ForgetCovered(s.page, s.box);
    if (UndoesLast(s)) {
        stepsBytes -= StepBytes(steps.back());
        steps.pop_back();
        return;
    }
    stepsBytes += StepBytes(s);
    steps.push_back(std::move(s));
    if (stepsBytes > LargestStepsBytes) {
        ForgetSteps();
        std::fill(pageKnown.begin(), pageKnown.end(), false);
    }
}

// The K-times pages afresh: a page whose steps make all of it drawn again
// from them at the new K, any other scaled up from the adapter's page.
void BuildPages()
{
    GraphicsState& g = Graphics();
    const int k = g.hiScale;
    const AdapterGeometry& a = Adapter();
    images.clear();
    g.hiPages.clear();
    if (k == 0)
        return;
    const size_t hiWidth = static_cast<size_t>(a.width) * k;
    for (size_t p = 0; p < g.pages.size(); ++p) {
        const std::vector<uint8_t>& page = g.pages[p];
        std::vector<uint8_t> hi(hiWidth * static_cast<size_t>(a.height) * k, 0);
        if (!Keeping(static_cast<int>(p)))
            for (int y = 0; y < a.height * k; ++y)
                for (int x = 0; x < a.width * k; ++x)
                    hi[static_cast<size_t>(y) * hiWidth + x] = page[static_cast<size_t>(y / k) * a.width + x / k];
        g.hiPages.push_back(std::move(hi));
    }
    for (const Step& s : steps)
        DrawStep(s, s.points.data(), s.pixels.data());
}

// Draws a step of the active page and keeps it when its page's steps are kept.
void Take(Step&& s, const int* points, const uint8_t* adapterPixels)
{
    DrawStep(s, points, adapterPixels);
    if (!Keeping(s.page))
        return;
    if (s.kind == Step::Polyline)
        s.points.assign(points, points + 2 * static_cast<size_t>(s.count));
    if (s.kind == Step::GetImage || s.kind == Step::PutImage)
        s.pixels.assign(adapterPixels, adapterPixels + static_cast<size_t>(s.width) * s.height);
    Keep(std::move(s));
}

Step NewStep(Step::Kind kind, const ClipRect& box)
{
    Step s{};
    s.kind = kind;
    s.page = Graphics().active;
    s.box = box;
    return s;
}

bool Empty(const ClipRect& r)
{
    return r.left > r.right || r.top > r.bottom;
}

}  // namespace

uint64_t HiResLayerChanges()
{
    return layerChanges;
}

void HiResResetPages()
{
    ForgetSteps();
    pageKnown.assign(Graphics().pages.size(), true);
    BuildPages();
    layer = GraphicsLayer{};
    ++layerChanges;
    cursorHole.clear();
    cursor = ShownCursor{};
}

void HiResFill(int left, int top, int right, int bottom, uint8_t colour)
{
    Step s = NewStep(Step::Fill, {left, top, right, bottom});
    s.colour = colour;
    Take(std::move(s), nullptr, nullptr);
}

void HiResClearPage(int page, uint8_t colour)
{
    GraphicsState& g = Graphics();
    if (g.hiScale > 0 && page >= 0 && page < static_cast<int>(g.hiPages.size()))
        std::fill(g.hiPages[static_cast<size_t>(page)].begin(), g.hiPages[static_cast<size_t>(page)].end(), colour);
    if (!keepSteps || page < 0 || page >= static_cast<int>(pageKnown.size()))
        return;
    // The steps an image taken from the page read stay, with the clear after
    // them, so that the image is taken again at a new K; the rest are gone.
    size_t from = steps.size();
    while (from > 0 && !(steps[from - 1].page == page && steps[from - 1].kind == Step::GetImage))
        --from;
    const bool readBefore = from > 0;
    const auto onPage = [page](const Step& s) { return s.page == page; };
    steps.erase(std::remove_if(steps.begin() + static_cast<std::ptrdiff_t>(from), steps.end(), onPage), steps.end());
    stepsBytes = 0;
    for (const Step& s : steps)
        stepsBytes += StepBytes(s);
    pageKnown[static_cast<size_t>(page)] = true;
    if (readBefore || colour != 0) {
        const AdapterGeometry& a = Adapter();
        Step s = NewStep(Step::Fill, {0, 0, a.width - 1, a.height - 1});
        s.page = page;
        s.colour = colour;
        Keep(std::move(s));
    }
}

void HiResBlock(int x, int y, uint8_t colour)
{
    HiResFill(x, y, x, y, colour);
}

void HiResLine(const ClipRect& clip, long long x1, long long y1, long long x2, long long y2, unsigned pattern,
               int thickness, uint8_t colour)
{
    if (!LineWanted())
        return;
    const ClipRect box = Within(std::min(x1, x2) - LineReach, std::min(y1, y2) - LineReach,
                                std::max(x1, x2) + LineReach, std::max(y1, y2) + LineReach, clip);
    if (Empty(box))
        return;
    Step s = NewStep(Step::Line, box);
    s.clip = clip;
    s.x1 = x1, s.y1 = y1, s.x2 = x2, s.y2 = y2;
    s.pattern = pattern;
    s.thickness = thickness;
    s.colour = colour;
    Take(std::move(s), nullptr, nullptr);
}

void HiResThinSolidPolyline(const ClipRect& clip, const int* points, int count, long long left, long long top,
                            uint8_t colour)
{
    if (count <= 0 || !LineWanted())
        return;
    long long minX = points[0], maxX = points[0], minY = points[1], maxY = points[1];
    for (int i = 1; i < count; ++i) {
        minX = std::min<long long>(minX, points[2 * i]);
        maxX = std::max<long long>(maxX, points[2 * i]);
        minY = std::min<long long>(minY, points[2 * i + 1]);
        maxY = std::max<long long>(maxY, points[2 * i + 1]);
    }
    const ClipRect box = Within(PullIn(minX + left) - LineReach, PullIn(minY + top) - LineReach,
                                PullIn(maxX + left) + LineReach, PullIn(maxY + top) + LineReach, clip);
    if (Empty(box))
        return;
    Step s = NewStep(Step::Polyline, box);
    s.clip = clip;
    s.x1 = left, s.y1 = top;
    s.count = count;
    s.colour = colour;
    Take(std::move(s), points, nullptr);
}

void HiResGetImage(const void* buffer, long long left, long long top, int width, int height)
{
    const AdapterGeometry& a = Adapter();
    Step s = NewStep(Step::GetImage, Within(left, top, left + width - 1, top + height - 1,
                                            {0, 0, a.width - 1, a.height - 1}));
    s.x1 = left, s.y1 = top;
    s.buffer = buffer;
    s.width = width;
    s.height = height;
    Take(std::move(s), nullptr, static_cast<const uint8_t*>(buffer) + 4);
}

void HiResPutImage(const void* buffer, long long left, long long top, int width, int height, const ClipRect& clip,
                   int op, int mask)
{
    const ClipRect box = Within(left, top, left + width - 1, top + height - 1, clip);
    if (Empty(box))
        return;
    Step s = NewStep(Step::PutImage, box);
    s.clip = clip;
    s.x1 = left, s.y1 = top;
    s.buffer = buffer;
    s.width = width;
    s.height = height;
    s.op = op;
    s.mask = mask;
    Take(std::move(s), nullptr, static_cast<const uint8_t*>(buffer) + 4);
}

}  // namespace platform

void GraphicsSetHiResScale(int k)
{
    platform::GraphicsState& g = platform::Graphics();
    k = std::clamp(k, 0, platform::LargestScale);
    if (k == g.hiScale)
        return;
    g.hiScale = k;
    platform::BuildPages();
    // The layer was made for the old K.
    platform::layer = GraphicsLayer{};
    ++platform::layerChanges;
    platform::cursorHole.clear();
    ++g.changes;
}

void GraphicsKeepSteps(bool on)
{
    if (on == platform::keepSteps)
        return;
    platform::keepSteps = on;
    platform::ForgetSteps();
    // What the pages hold now is not known from steps until each is cleared.
    platform::pageKnown.assign(platform::Graphics().pages.size(), false);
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

void GraphicsSetLayer(GraphicsLayer& layer)
{
    platform::FillCursorHole();
    std::swap(platform::layer, layer);
    ++platform::layerChanges;
    platform::MakeCursorHole();
    ++platform::Graphics().changes;
}

void GraphicsClearLayer()
{
    if (platform::layer.rgba.empty())
        return;
    platform::layer = GraphicsLayer{};
    ++platform::layerChanges;
    platform::cursorHole.clear();
    ++platform::Graphics().changes;
}

void GraphicsCursorShown(const void* image, int left, int top)
{
    platform::FillCursorHole();
    platform::cursor = platform::ShownCursor{image, left, top};
    platform::MakeCursorHole();
    ++platform::Graphics().changes;
}

void GraphicsCursorHidden()
{
    platform::FillCursorHole();
    platform::cursor = platform::ShownCursor{};
    ++platform::Graphics().changes;
}

const GraphicsLayer* GraphicsShownLayer()
{
    return platform::layer.rgba.empty() ? nullptr : &platform::layer;
}

std::vector<uint8_t> GraphicsShownPicture(int& width, int& height)
{
    const uint8_t* page = GraphicsHiResPage(width, height);
    std::vector<uint8_t> rgb;
    if (page == nullptr)
        return rgb;
    const platform::GraphicsState& g = platform::Graphics();
    const int colours = g.adapter != nullptr ? g.adapter->colours : platform::DefaultAdapter().colours;
    rgb.resize(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
        const platform::Rgb c = platform::ShownColour(page[i], colours);
        rgb[3 * i] = c.r;
        rgb[3 * i + 1] = c.g;
        rgb[3 * i + 2] = c.b;
    }
    // The picture is the surface's: the layer covers the cursor here.
    const GraphicsLayer& l = platform::layer;
    const auto cover = [&](size_t index) {
        const int px = l.left + static_cast<int>(index % static_cast<size_t>(l.width));
        const int py = l.top + static_cast<int>(index / static_cast<size_t>(l.width));
        if (px >= 0 && py >= 0 && px < width && py < height)
            std::memcpy(&rgb[(static_cast<size_t>(py) * width + px) * 3], &l.rgba[index * 4], 3);
    };
    for (size_t i = 0; i < static_cast<size_t>(l.width) * l.height; ++i)
        if (l.rgba[i * 4 + 3] == 255)
            cover(i);
    for (const auto& [index, alpha] : platform::cursorHole)
        if (alpha == 255)
            cover(index);
    return rgb;
}
