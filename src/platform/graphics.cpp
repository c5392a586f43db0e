// The graphics library: an in-memory screen of colour indices for each
// emulated adapter, with pages, the viewport and its clipping, lines, images
// and pixels, start-up and shut-down, and the two ways the screen dump reads
// the picture (Hercules video memory, the video BIOS pixel read).
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform_internal.h"

namespace platform {
namespace {

// Error codes of graphresult; the texts below are our own.
enum GraphError {
    // Zero means success and each failure is negative, so initgraph can hand a code back through
    // its driver argument and test it with driver < 0.
    GraphOk = 0,
    GraphNotInitialised = -1,
    GraphNotDetected = -2,
    GraphInvalidDriver = -4,
    GraphInvalidMode = -10,
    GraphError = -11,
};

// The pixel shapes (xasp : yasp) are chosen so that both framed windows fit
// on every adapter. EGA with 64 KB holds one page only; CGA has room for one.
constexpr AdapterGeometry AdapterTable[] = {
    {DriverCga, 4, 640, 200, 200, 2, 4167, 10000, 1},
    {DriverEga, 1, 640, 350, 350, 16, 7750, 10000, 2},
    {DriverEga64, 1, 640, 350, 350, 4, 7750, 10000, 1},
    {DriverEgaMono, 0, 640, 350, 350, 2, 7750, 10000, 2},
    {DriverHercules, 0, 720, 348, 350, 2, 7500, 10000, 2},
    {DriverVga, 2, 640, 480, 480, 16, 10000, 10000, 2},
};

// The colours as the GIF dump maps them; two-colour screens show 0 black and
// everything else white.
constexpr std::array<Rgb, 16> Palette16 = {{
    {0, 0, 0}, {0, 0, 170}, {0, 170, 0}, {0, 170, 170},
    {170, 0, 0}, {170, 0, 170}, {170, 170, 0}, {170, 170, 170},
    {85, 85, 85}, {85, 85, 255}, {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
}};

// Line styles 0 to 3 (solid, dotted, centre, dashed); 4 takes the caller's pattern.
constexpr std::array<unsigned, 4> StylePatterns = {0xFFFF, 0xCCCC, 0xFC78, 0xF8F8};

// The Hercules page as its video memory lays it out: four banks of 0x2000
// bytes, 90 bytes a row; refreshed from page 0 on every request.
constexpr int HerculesBankSize = 0x2000;
// One bit per pixel: 720 / 8 = 90 bytes. With 350 stored rows the last row of a bank starts at 87
// * 90 = 7830 and ends before 7920, inside the 8192 bytes of a bank.
constexpr int HerculesRowBytes = 90;
std::array<uint8_t, 4 * HerculesBankSize> herculesMemory{};

// The one graphics state; every operation of this file and font.cpp changes it.
GraphicsState state;

// While no adapter has been chosen, the geometry of the default one stands in, so size, colour and
// aspect queries have an answer before initgraph. closegraph leaves the chosen adapter in place.
const AdapterGeometry& Adapter()
{
    return state.adapter != nullptr ? *state.adapter : DefaultAdapter();
}

// Works as a bit mask only because the colour counts in the table are powers of two. With 16
// colours the mask is 15 and colour 17 becomes 1; with 2 colours the mask is 1 and colour 2
// becomes 0, the background.
int ColourMask()
{
    return Adapter().colours - 1;
}

// Where drawing may land: the viewport when clipping is on, else the screen.
ClipRect DrawingClip()
{
    const AdapterGeometry& a = Adapter();
    // All four edges are inclusive, hence the less one. The limit is height, not storedRows: on
    // Hercules drawing ends at row 347 although the page holds 350 rows.
    ClipRect clip{0, 0, a.width - 1, a.height - 1};
    if (state.view.clip != 0) {
        clip.left = std::max(clip.left, state.view.left);
        clip.top = std::max(clip.top, state.view.top);
        clip.right = std::min(clip.right, state.view.right);
        clip.bottom = std::min(clip.bottom, state.view.bottom);
    }
    return clip;
}

// Checks nothing: the caller must have brought x and y inside the screen, and the pages must
// exist. Coordinates are absolute, and the row stride is the adapter's width.
uint8_t* ActivePixel(int x, int y)
{
    return &state.pages[state.active][static_cast<size_t>(y) * Adapter().width + x];
}

// The line pattern in use: the style's, or the caller's for style 4.
unsigned LinePattern()
{
    // Styles 0 to 3 ignore the caller's pattern even though setlinestyle stores it. The mask keeps
    // 16 bits, so that a pattern of 0x1FFFF compares equal to the solid 0xFFFF in the tests for
    // the quick path.
    return state.line.style >= 0 && state.line.style < 4 ? StylePatterns[static_cast<size_t>(state.line.style)]
                                                         : state.line.pattern & 0xFFFF;
}

// Draws one line of the current style, colour and clip, absolute, on the
// active page and on the K-times picture.
void DrawLineAbsolute(const RasterTarget& target, long long x1, long long y1, long long x2, long long y2)
{
    x1 = PullIn(x1), y1 = PullIn(y1), x2 = PullIn(x2), y2 = PullIn(y2);
    const unsigned pattern = LinePattern();
    // The pattern decides here, not the style number, so style 4 with a pattern of 0xFFFF also
    // takes the thin solid path. drawpoly makes the same test and the two must agree.
    if (state.line.thickness != 3 && pattern == 0xFFFF)
        RasterThinSolidLine(target, x1, y1, x2, y2);
    else {
        // A thickness of 3 gives the offsets -1 to 1 around the line; otherwise both ends are 0
        // and only the line itself is drawn.
        const int half = state.line.thickness == 3 ? 1 : 0;
        RasterLine(target, x1, y1, x2, y2, pattern, 1, -half, half);
    }
    HiResLine(target.clip, x1, y1, x2, y2, pattern, state.line.thickness, target.colour);
}

// The active page as a line's target, or false when the clip is empty.
bool ActiveTarget(RasterTarget& target)
{
    // Callers test state.on first, because the page pointer taken below needs existing pages. That
    // pointer is good until initgraph replaces the pages, so a target is built anew for each
    // drawing call.
    target.clip = DrawingClip();
    if (target.clip.left > target.clip.right || target.clip.top > target.clip.bottom)
        return false;
    target.pixels = state.pages[state.active].data();
    target.width = Adapter().width;
    // The colour is cut to the adapter's range only here; state.colour keeps what the caller set.
    target.colour = static_cast<uint8_t>(state.colour & ColourMask());
    return true;
}

// Takes absolute, inclusive corners and holds them to the screen only; the viewport's clip flag
// plays no part. A rectangle wholly off the screen ends up with left > right or top > bottom and
// is dropped.
void FillAbsolute(int left, int top, int right, int bottom, uint8_t colour)
{
    const AdapterGeometry& a = Adapter();
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, a.width - 1);
    bottom = std::min(bottom, a.height - 1);
    if (left > right || top > bottom)
        return;
    // Filled row by row, since the rectangle may be narrower than the page. The plus one counts
    // both edges: 0 to 639 is 640 bytes.
    for (int y = top; y <= bottom; ++y)
        std::memset(ActivePixel(left, y), colour, static_cast<size_t>(right - left + 1));
    HiResFill(left, top, right, bottom, colour);
}

// Images start with their width and height less one, 16 bits each, which
// imagesize counts in, so that a buffer sized by it holds the whole image;
// one byte per pixel follows.
constexpr unsigned ImageHeaderBytes = 4;
// Bounds the pixel count at 16,777,216, so that the size with its header fits the unsigned result
// of imagesize.
constexpr unsigned long long LargestImage = 1ULL << 24;

// Needs state.adapter to be set already, because the viewport and the colour come from its
// geometry. It also returns both page numbers to 0, as a new adapter may have fewer pages than the
// last one.
void ResetDrawingState()
{
    const AdapterGeometry& a = Adapter();
    state.view = {0, 0, a.width - 1, a.height - 1, 1};
    state.colour = a.colours - 1;
    state.line = {0, 0xFFFF, 1};
    state.text = {0, 0, 1, 0, 2};
    state.cpX = 0;
    state.cpY = 0;
    state.active = 0;
    state.visual = 0;
}

}  // namespace

GraphicsState& Graphics()
{
    return state;
}

// The default is whatever stands last in the table, at present the VGA entry. A row added at the
// end would change it.
const AdapterGeometry& DefaultAdapter()
{
    return AdapterTable[std::size(AdapterTable) - 1];
}

// Both driver and mode must match. The result points into the constant table, so it stays valid
// for the whole run and state.adapter can keep it; null means that there is no such pair.
const AdapterGeometry* FindAdapterGeometry(int driver, int mode)
{
    for (const AdapterGeometry& a : AdapterTable)
        if (a.driver == driver && a.mode == mode)
            return &a;
    return nullptr;
}

// Draws without calling NoteDrawing, so a caller that plots many points can report them once;
// putpixel reports after its single point.
void PlotRelative(int x, int y, int colour)
{
    if (!state.on)
        return;
    const ClipRect clip = DrawingClip();
    // The sum is formed in 64 bits, so a coordinate near the limit of int cannot overflow when the
    // viewport's origin is added. The narrowing casts below come after the clip test and lose
    // nothing.
    const long long ax = static_cast<long long>(x) + state.view.left;
    const long long ay = static_cast<long long>(y) + state.view.top;
    if (ax < clip.left || ax > clip.right || ay < clip.top || ay > clip.bottom)
        return;
    const auto value = static_cast<uint8_t>(colour & ColourMask());
    *ActivePixel(static_cast<int>(ax), static_cast<int>(ay)) = value;
    HiResBlock(static_cast<int>(ax), static_cast<int>(ay), value);
}

void NoteDrawing()
{
    // Counted without a window too; only the refresh depends on one.
    ++state.changes;
    // A backend shows nothing of a held picture, but the page still hands
    // the browser its thread while it is drawn.
    if (!NoWindow())
        WindowMaybeRefresh();
}

Rgb ShownColour(int index, int colours)
{
    // Any index but 0 is white on a two-colour screen. Otherwise the low four bits choose the
    // palette entry, so 18 gives entry 2 and no index leaves the table.
    if (colours <= 2)
        return index != 0 ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
    return Palette16[static_cast<size_t>(index & 15)];
}

std::vector<uint8_t> VisibleRgb(int& width, int& height)
{
    // Width and height are set even when there are no pages yet; the picture is then black and of
    // the current geometry's size.
    const AdapterGeometry& a = Adapter();
    width = a.width;
    height = a.height;
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3, 0);
    if (state.pages.empty())
        return rgb;
    const std::vector<uint8_t>& page = state.pages[state.visual];
    // One index serves both arrays because page rows are exactly width bytes long. The loop stops
    // after height rows, so the two extra stored rows of Hercules are left out.
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
        const Rgb c = ShownColour(page[i], a.colours);
        rgb[3 * i] = c.r;
        rgb[3 * i + 1] = c.g;
        rgb[3 * i + 2] = c.b;
    }
    return rgb;
}

// Reads the pages rather than the window, so it works after closegraph as well.
bool WriteVisiblePpm(const std::string& path)
{
    int width = 0;
    int height = 0;
    const std::vector<uint8_t> rgb = VisibleRgb(width, height);
    return WritePpm(path, rgb, width, height);
}

bool WriteShownPicturePpm(const std::string& path)
{
    int width = 0;
    int height = 0;
    const std::vector<uint8_t> rgb = GraphicsShownPicture(width, height);
    // An empty picture returns false before WritePpm is reached, so an existing file of that name
    // is not truncated.
    return !rgb.empty() && WritePpm(path, rgb, width, height);
}

bool WritePpm(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height)
{
    // Binary mode matters: in text mode some systems would expand each byte of value 10 in the
    // pixel data.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool ok = std::fprintf(file, "P6\n%d %d\n255\n", width, height) > 0;
    ok = ok && std::fwrite(rgb.data(), 1, rgb.size(), file) == rgb.size();
    // The close stands on the left of the && so that it runs even after a failed write. Its result
    // counts, because buffered data may fail to reach the file only then. A partly written file is
    // left in place.
    ok = (std::fclose(file) == 0) && ok;
    return ok;
}

}  // namespace platform

using platform::state;

// ---------------------------------------------------------------- start and stop

int registerbgidriver(int driver)
{
    // The drivers are part of the program; registering only checks the code.
    for (const platform::AdapterGeometry& a : platform::AdapterTable)
        if (a.driver == driver)
            return driver;
    // The error goes back as the return value alone; graphresult does not learn of it.
    return platform::GraphInvalidDriver;
}

void detectgraph(int& driver, int& mode)
{
    // Without a window no display is needed, so detection succeeds at once. On success
    // state.result stays as it was.
    if (platform::NoWindow() || platform::DisplayAvailable()) {
        driver = DriverVga;
        mode = 2;
        return;
    }
    driver = platform::GraphNotDetected;
    mode = 0;
    state.result = platform::GraphNotDetected;
}

void initgraph(int& driver, int& mode, const char* /*path*/)
{
    // Driver 0 asks for detection, which fills in both arguments. On each failure driver comes
    // back holding the same negative code that graphresult will report.
    if (driver == 0) {
        detectgraph(driver, mode);
        if (driver < 0)
            return;
    }
    // Tells a wrong mode from a wrong driver: VGA with mode 0 is a known driver and gives -10,
    // while a number that is not in the table gives -4.
    bool knownDriver = false;
    for (const platform::AdapterGeometry& a : platform::AdapterTable)
        knownDriver = knownDriver || a.driver == driver;
    const platform::AdapterGeometry* adapter = platform::FindAdapterGeometry(driver, mode);
    if (adapter == nullptr) {
        state.result = knownDriver ? platform::GraphInvalidMode : platform::GraphInvalidDriver;
        driver = state.result;
        return;
    }
    // The window comes before any change to the adapter, pages or drawing settings, so a failure
    // here leaves the earlier ones standing.
    if (!platform::NoWindow()) {
        if (!platform::DisplayAvailable() || !platform::WindowOpen(adapter->width, adapter->height)) {
            state.result = platform::GraphNotDetected;
            driver = state.result;
            return;
        }
    }
    state.adapter = adapter;
    // Pages are sized by storedRows, not height, because the BIOS and Hercules reads go down to
    // the last stored row: 350 against 348 on Hercules. Each page starts as colour 0.
    state.pages.assign(static_cast<size_t>(adapter->pages),
                       std::vector<uint8_t>(static_cast<size_t>(adapter->width) * adapter->storedRows, 0));
    platform::ResetDrawingState();
    if (!platform::NoWindow())
        GraphicsKeepSteps(true);
    platform::HiResResetPages();
    // Drawing calls do nothing until this is set, so it comes after the pages and the drawing
    // state are in place.
    state.on = true;
    state.result = platform::GraphOk;
    if (!platform::NoWindow())
        platform::WindowFitHiRes();
    platform::NoteDrawing();
}

// Reading clears the code. After setactivepage(5) with two pages the first call returns -11 and
// the second 0, so a caller must keep the value if it needs it twice.
int graphresult()
{
    const int result = state.result;
    state.result = platform::GraphOk;
    return result;
}

// Returns string constants, which the caller must not free or change; an unknown code gets a text
// too, never null.
const char* grapherrormsg(int code)
{
    switch (code) {
    case platform::GraphOk: return "No error";
    case platform::GraphNotInitialised: return "Graphics not initialised";
    case platform::GraphNotDetected: return "Graphics hardware not detected";
    case platform::GraphInvalidDriver: return "Invalid graphics driver";
    case platform::GraphInvalidMode: return "Invalid graphics mode for the driver";
    case platform::GraphError: return "Graphics error";
    default: return "Unknown graphics error";
    }
}

void closegraph()
{
    // A second call does nothing, so the window is closed once for each successful start.
    if (!state.on)
        return;
    // The pages stay in memory, so a shot taken later shows the last picture.
    state.on = false;
    if (!platform::NoWindow()) {
        platform::WindowClose();
        GraphicsKeepSteps(false);
    }
}

// ---------------------------------------------------------------- device facts

int getmaxx()
{
    // The highest column, not the count: 639 for a width of 640. setviewport and getpixel use it
    // as an inclusive limit.
    return platform::Adapter().width - 1;
}

int getmaxy()
{
    return platform::Adapter().height - 1;
}

int getmaxcolor()
{
    return platform::Adapter().colours - 1;
}

// The ratio gives a pixel's width to its height. On EGA it is 7750 : 10000, so 100 rows are as
// tall as about 129 columns are wide.
void getaspectratio(int& xasp, int& yasp)
{
    xasp = platform::Adapter().xasp;
    yasp = platform::Adapter().yasp;
}

// ---------------------------------------------------------------- pages

void setactivepage(int page)
{
    // Keeps the active number a valid index, which the drawing code relies on without checking.
    // Before initgraph there are no pages, so every number is refused. Nothing is reported as
    // drawn, because the visible picture does not change.
    if (page < 0 || page >= static_cast<int>(state.pages.size())) {
        state.result = platform::GraphError;
        return;
    }
    state.active = page;
}

void setvisualpage(int page)
{
    if (page < 0 || page >= static_cast<int>(state.pages.size())) {
        state.result = platform::GraphError;
        return;
    }
    state.visual = page;
    // Another page comes into view, so this counts as a change even though no pixel was drawn.
    platform::NoteDrawing();
}

// ---------------------------------------------------------------- viewport

void setviewport(int left, int top, int right, int bottom, int clip)
{
    // Corners are absolute screen positions, whatever viewport is in force. A single pixel is
    // allowed; a bad rectangle leaves the old viewport and position untouched.
    if (left < 0 || top < 0 || right > getmaxx() || bottom > getmaxy() || left > right || top > bottom) {
        state.result = platform::GraphError;
        return;
    }
    state.view = {left, top, right, bottom, clip};
    // The position is relative to the viewport, so the old one would mean another point on the
    // screen; it returns to the new upper left corner.
    state.cpX = 0;
    state.cpY = 0;
}

void getviewsettings(ViewportSettings& settings)
{
    settings = state.view;
}

void clearviewport()
{
    if (!state.on)
        return;
    // The whole viewport is cleared whether or not its clip flag is set.
    platform::FillAbsolute(state.view.left, state.view.top, state.view.right, state.view.bottom, 0);
    state.cpX = 0;
    state.cpY = 0;
    platform::NoteDrawing();
}

void cleardevice()
{
    if (!state.on)
        return;
    // Clears the active page, which need not be the visible one, including stored rows below the
    // drawable height. The viewport itself stays as set.
    std::fill(state.pages[state.active].begin(), state.pages[state.active].end(), 0);
    platform::HiResClearPage(state.active, 0);
    state.cpX = 0;
    state.cpY = 0;
    platform::NoteDrawing();
}

// ---------------------------------------------------------------- lines

void setcolor(int colour)
{
    // Stored unmasked, so getcolor returns exactly this value: on 16 colours, 17 reads back as 17
    // but draws as 1.
    state.colour = colour;
}

int getcolor()
{
    return state.colour;
}

void setlinestyle(int style, unsigned pattern, int thickness)
{
    // Style, pattern and thickness change together or not at all.
    if (style < 0 || style > 4 || (thickness != 1 && thickness != 3)) {
        state.result = platform::GraphError;
        return;
    }
    state.line = {style, pattern, thickness};
}

void getlinesettings(LineSettings& settings)
{
    settings = state.line;
}

void moveto(int x, int y)
{
    // Relative to the viewport and not checked, so the position may lie outside it.
    state.cpX = x;
    state.cpY = y;
}

void moverel(int dx, int dy)
{
    state.cpX += dx;
    state.cpY += dy;
}

int getx()
{
    return state.cpX;
}

int gety()
{
    return state.cpY;
}

// Takes coordinates relative to the viewport and neither uses nor moves the current position.
void line(int x1, int y1, int x2, int y2)
{
    platform::RasterTarget target{};
    if (!state.on || !platform::ActiveTarget(target))
        return;
    const long long left = state.view.left;
    const long long top = state.view.top;
    // Adding the 64-bit origin widens the sum before it can overflow. With the viewport at left
    // 100, x 10 becomes 110.
    platform::DrawLineAbsolute(target, x1 + left, y1 + top, x2 + left, y2 + top);
    platform::NoteDrawing();
}

// The array must hold numPoints pairs of x and y. The figure is not closed: a caller who wants
// that repeats the first point at the end.
void drawpoly(int numPoints, const int* polyPoints)
{
    platform::RasterTarget target{};
    if (!state.on || polyPoints == nullptr || numPoints < 2 || !platform::ActiveTarget(target))
        return;
    const long long left = state.view.left;
    const long long top = state.view.top;
    // Must be the same condition as in DrawLineAbsolute, as the general loop below would take the
    // thin solid path segment by segment. Here the whole chain goes over in one call to each
    // picture.
    if (state.line.thickness != 3 && platform::LinePattern() == 0xFFFF) {
        // The surface's iso-lines: most of their segments are a pixel or two.
        platform::RasterThinSolidPolyline(target, {polyPoints, numPoints, left, top, 1, 0});
        platform::HiResThinSolidPolyline(target.clip, polyPoints, numPoints, left, top, target.colour);
        platform::NoteDrawing();
        return;
    }
    // Four points give three segments. Each reads four numbers, so the last one ends exactly at
    // the array's final pair.
    for (int i = 0; i + 1 < numPoints; ++i) {
        const int* p = polyPoints + 2 * static_cast<size_t>(i);
        platform::DrawLineAbsolute(target, p[0] + left, p[1] + top, p[2] + left, p[3] + top);
    }
    platform::NoteDrawing();
}

// ---------------------------------------------------------------- images and pixels

unsigned imagesize(int left, int top, int right, int bottom)
{
    // The corners may come in any order, and the difference is taken in 64 bits so that extreme
    // values do not overflow. From (0, 0) to (9, 4) is 10 by 5 pixels, 54 bytes with the header.
    const unsigned long long width = static_cast<unsigned long long>(std::llabs(static_cast<long long>(right) - left)) + 1;
    const unsigned long long height = static_cast<unsigned long long>(std::llabs(static_cast<long long>(bottom) - top)) + 1;
    // The header holds each side less one in 16 bits, so 65536 is the longest side it can
    // describe. A result of 0 means too large, and getimage then copies nothing.
    if (width > 0x10000 || height > 0x10000 || width * height > platform::LargestImage)
        return 0;
    return static_cast<unsigned>(platform::ImageHeaderBytes + width * height);
}

void getimage(int left, int top, int right, int bottom, void* buffer)
{
    // The buffer must have at least the bytes that imagesize gives for the same corners. Having
    // passed this test, width and height below fit an int.
    if (buffer == nullptr || imagesize(left, top, right, bottom) == 0)
        return;
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    const int width = right - left + 1;
    const int height = bottom - top + 1;
    auto* bytes = static_cast<uint8_t*>(buffer);
    // Less one, so that a side of 65536 still fits as 65535. The header is copied as bytes because
    // the caller's buffer need not be aligned for 16-bit values.
    const uint16_t header[2] = {static_cast<uint16_t>(width - 1), static_cast<uint16_t>(height - 1)};
    std::memcpy(bytes, header, sizeof header);
    uint8_t* out = bytes + platform::ImageHeaderBytes;
    // Rows go from top to bottom. Pixels off the screen are stored as 0, so the image keeps its
    // full size; the viewport's clipping does not limit what is read.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            *out++ = static_cast<uint8_t>(getpixel(left + x, top + y));
    platform::HiResGetImage(buffer, static_cast<long long>(state.view.left) + left,
                            static_cast<long long>(state.view.top) + top, width, height);
}

void putimage(int left, int top, const void* buffer, int op)
{
    if (!state.on || buffer == nullptr)
        return;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    uint16_t header[2];
    // Width and height are taken from the buffer unchecked, so it must hold a complete image as
    // getimage lays it out.
    std::memcpy(header, bytes, sizeof header);
    const int width = header[0] + 1;
    const int height = header[1] + 1;
    const uint8_t* in = bytes + platform::ImageHeaderBytes;
    const platform::ClipRect clip = platform::DrawingClip();
    const int mask = platform::ColourMask();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The input pointer moves on before the clip test, so a clipped pixel still uses up
            // its byte. Moving this below the continue would shift the rest of the image.
            const int value = *in++ & mask;
            const long long ax = static_cast<long long>(state.view.left) + left + x;
            const long long ay = static_cast<long long>(state.view.top) + top + y;
            if (ax < clip.left || ax > clip.right || ay < clip.top || ay > clip.bottom)
                continue;
            uint8_t& pixel = *platform::ActivePixel(static_cast<int>(ax), static_cast<int>(ay));
            pixel = platform::CombineImagePixel(op, pixel, value, mask);
        }
    }
    // Gets the full image size and the clip separately, since nothing has been cut from the buffer
    // itself.
    platform::HiResPutImage(buffer, static_cast<long long>(state.view.left) + left,
                            static_cast<long long>(state.view.top) + top, width, height, clip, op, mask);
    platform::NoteDrawing();
}

// Relative to the viewport but limited only by the screen: with the viewport at left 10, x -5
// reads column 5. It needs pages, not state.on, so it still answers after closegraph.
int getpixel(int x, int y)
{
    if (state.pages.empty())
        return 0;
    const long long ax = static_cast<long long>(state.view.left) + x;
    const long long ay = static_cast<long long>(state.view.top) + y;
    if (ax < 0 || ay < 0 || ax > getmaxx() || ay > getmaxy())
        return 0;
    return *platform::ActivePixel(static_cast<int>(ax), static_cast<int>(ay));
}

void putpixel(int x, int y, int colour)
{
    platform::PlotRelative(x, y, colour);
    // Reported even when the pixel was clipped away.
    platform::NoteDrawing();
}

// ---------------------------------------------------------------- what the screen dump reads

const uint8_t* HerculesVideoMemory()
{
    // One shared buffer is refilled on each call, so the pointer's contents last only until the
    // next one. For any adapter but Hercules it stays all zero.
    platform::herculesMemory.fill(0);
    if (state.pages.empty() || state.adapter == nullptr || state.adapter->driver != DriverHercules)
        return platform::herculesMemory.data();
    const platform::AdapterGeometry& a = *state.adapter;
    const std::vector<uint8_t>& page = state.pages[0];
    for (int row = 0; row < a.storedRows; ++row) {
        // Row 5 is the second row of bank 1: (5 / 4) * 90 + (5 % 4) * 0x2000 = 90 + 8192 = 8282.
        uint8_t* out = &platform::herculesMemory[static_cast<size_t>((row / 4) * platform::HerculesRowBytes +
                                                                      (row % 4) * platform::HerculesBankSize)];
        // The leftmost pixel is the highest bit: x 10 sets 0x80 >> 2 = 0x20 in byte 1. The OR
        // keeps the neighbours already set in that byte.
        for (int x = 0; x < a.width; ++x)
            if (page[static_cast<size_t>(row) * a.width + x] != 0)
                out[x / 8] = static_cast<uint8_t>(out[x / 8] | (0x80 >> (x % 8)));
    }
    return platform::herculesMemory.data();
}

// Takes absolute coordinates and any existing page, whatever the viewport or active page. Rows are
// allowed up to storedRows, so the dump can also read those below the drawable height; everything
// outside gives 0.
int BiosReadPixel(int page, int x, int y)
{
    if (page < 0 || page >= static_cast<int>(state.pages.size()))
        return 0;
    const platform::AdapterGeometry& a = platform::Adapter();
    if (x < 0 || y < 0 || x >= a.width || y >= a.storedRows)
        return 0;
    return state.pages[static_cast<size_t>(page)][static_cast<size_t>(y) * a.width + x];
}

// The screen dump reads whole rows: one call a row gives the values of
// BiosReadPixel at (0, y) .. (count - 1, y) without a call for each pixel.
void BiosReadRow(int page, int y, uint8_t* out, int count)
{
    const platform::AdapterGeometry& a = platform::Adapter();
    int inside = 0;
    // A bad page or row leaves inside at 0, and so does a negative count, which the clamp raises
    // to 0; no page is then indexed.
    if (page >= 0 && page < static_cast<int>(state.pages.size()) && y >= 0 && y < a.storedRows)
        inside = std::clamp(count, 0, a.width);
    if (inside > 0)
        std::memcpy(out, &state.pages[static_cast<size_t>(page)][static_cast<size_t>(y) * a.width],
                    static_cast<size_t>(inside));
    // The remainder is zero, as BiosReadPixel would answer there: a count of 800 on a 640-wide
    // screen copies 640 bytes and clears 160. With a negative count nothing is written.
    if (count > inside) std::fill(out + inside, out + count, uint8_t{0});
}
