// Graphics set-up and the two screen windows: the adapter table, GrInit and
// GrClose, and the real-coordinate drawing that every other part of the
// program goes through. Only this file turns real coordinates into pixels
// (by the platform's mapping, which a scripted click at a real point uses too).
#include <cstdio>
#include <vector>

#include "platform/platform.h"
#include "ui/ui.h"
#include "ui/ui_internal.h"

const WindowRect MenuWindow{1.2, 2.0, -0.97, 0.97, 12};
const WindowRect ViewWindow{-0.97, 1.1, -0.97, 0.97, 10};

namespace {

// How one accepted adapter is driven. The horizontal scale of CGA and Hercules
// follows the library's pixel shape; the others have a fixed scale.
enum class AspectRule { Fixed, FromLibrary, FromLibraryCga };

struct AdapterRow {
    int16_t driver;
    int16_t mode;
    AspectRule aspect;
    double aspectFactor;      // used when aspect is Fixed
    int16_t frameThickness;
    double viewStretch;       // stretch while drawing in the ViewWindow
    int16_t mouseRange;       // mouse units on both axes
};

constexpr AdapterRow AdapterTable[] = {
    {DriverCga, 4, AspectRule::FromLibraryCga, 0.0, 1, 1.0, 1000},
    {DriverEga, 1, AspectRule::Fixed, 1.2, 3, 1.2, 1000},
    {DriverEga64, 1, AspectRule::Fixed, 1.2, 3, 1.2, 1000},
    {DriverEgaMono, 0, AspectRule::Fixed, 1.2, 3, 1.2, 1000},
    {DriverHercules, 0, AspectRule::FromLibrary, 0.0, 3, 1.0, 8000},
    {DriverVga, 2, AspectRule::Fixed, 0.88, 3, 1.2, 1000},
};

// CGA's horizontal scale is its pixel shape narrowed by this factor more,
// which is what keeps both framed windows inside its 640 columns.
constexpr double CgaAspectCorrection = 1.14;

// Each frame is ten nested rectangles this far apart, to look like a thick rim.
constexpr int FrameRings = 10;
constexpr double FrameRingStep = 0.003;

// The graphics state; GrInit fills it, the window operations and the pick
// cursor change stretch, the viewport origin, the pen and the cursor.
GrState state;

// The ViewWindow stretch of the adapter in use; set by GrInit.
double viewStretch = 1.0;

// GrPolyLine's pixel pairs, kept from one line to the next; only it uses them.
std::vector<int> polyPoints;

const AdapterRow* FindAdapter(int driver)
{
    for (const AdapterRow& row : AdapterTable)
        if (row.driver == driver)
            return &row;
    return nullptr;
}

// The mapping of real coordinates to pixels of the adapter in use.
PlatformRealMapping RealMapping()
{
    return PlatformRealMapping{state.halfHeight, state.aspectFactor};
}

void PrintError(const char* format, int code)
{
    char line[160];
    std::snprintf(line, sizeof line, format, code);
    std::fputs(line, stderr);
}

// The arrow of the pick cursor, drawn at the top-left corner of the page and
// copied: its tip is pixel (0, 0) of the image, so the tip is the picked pixel.
void BuildCursorImage()
{
    cleardevice();
    setcolor(state.foreground);
    setlinestyle(SolidLine, 0, 1);
    line(0, 0, 24, 24);
    for (int i = 1; i <= 7; ++i) {
        line(0, 0, 8, 8 + i);
        line(0, 0, 8 + i, 8);
    }
    state.cursorImage.assign(imagesize(0, 0, 24, 24), 0);
    getimage(0, 0, 24, 24, state.cursorImage.data());
}

}  // namespace

// ---------------------------------------------------------------- state

const GrState& GrGetState()
{
    return state;
}

GrState& GrMutableState()
{
    return state;
}

int16_t GrPixelX(double x)
{
    return PlatformRealToPixelX(RealMapping(), x * state.stretch);
}

int16_t GrPixelY(double y)
{
    return PlatformRealToPixelY(RealMapping(), y);
}

GrExactPoint GrViewExactPixel(double x, double y)
{
    return {PlatformRealToExactX(RealMapping(), x * viewStretch), PlatformRealToExactY(RealMapping(), y)};
}

void GrViewExactPixels(const double* x, const double* y, int count, double* outX, double* outY)
{
    const PlatformRealMapping mapping = RealMapping();
    const double stretch = viewStretch;
    for (int i = 0; i < count; ++i) {
        outX[i] = PlatformRealToExactX(mapping, x[i] * stretch);
        outY[i] = PlatformRealToExactY(mapping, y[i]);
    }
}

double GrViewPixelAspect()
{
    return viewStretch * state.aspectFactor;
}

GrPixelRect GrViewWindowPixels()
{
    const PlatformRealMapping mapping = RealMapping();
    return {PlatformRealToPixelX(mapping, ViewWindow.xMin), PlatformRealToPixelY(mapping, ViewWindow.yMax),
            PlatformRealToPixelX(mapping, ViewWindow.xMax), PlatformRealToPixelY(mapping, ViewWindow.yMin)};
}

WindowRect GrViewDrawingArea()
{
    return {ViewWindow.xMin / viewStretch, ViewWindow.xMax / viewStretch, ViewWindow.yMin, ViewWindow.yMax,
            ViewWindow.frameColour};
}

ViewportSettings GrNoteViewport()
{
    ViewportSettings noted{};
    getviewsettings(noted);
    return noted;
}

void GrRestoreViewport(const ViewportSettings& noted)
{
    setviewport(noted.left, noted.top, noted.right, noted.bottom, noted.clip);
    state.viewportX = static_cast<int16_t>(noted.left);
    state.viewportY = static_cast<int16_t>(noted.top);
}

// ---------------------------------------------------------------- start and stop

void GrInit(int16_t graphDriver)
{
    // A fresh state: nothing of an earlier start (the mouse range above all)
    // may survive into this one.
    state = GrState{};
    // From here on, every way out of the program leaves graphics first.
    MainSetExitStep(MainExitGraphics, GrClose);

    // 1. The drivers live in the program itself; none is read from disk.
    if (registerbgidriver(DriverHercules) < 0 || registerbgidriver(DriverCga) < 0 ||
        registerbgidriver(DriverEga) < 0)
        MainExit(1);
    ConDelay(1);

    // 2. Detection replaces a driver of 0, so later readers see the adapter.
    int driver = graphDriver;
    int mode = 0;
    if (driver == 0) {
        detectgraph(driver, mode);
        if (driver < 0) {
            std::fputs("Auto detect: No graphics device detected\n", stderr);
            MainExit(1);
        }
    }
    state.driver = static_cast<int16_t>(driver);

    // 3. Only the adapters of the table are driven, whatever detection found.
    const AdapterRow* adapter = FindAdapter(driver);
    if (adapter == nullptr) {
        PrintError("Requested graphic device (%d - see .CFG file) is not supported\n", driver);
        MainExit(1);
    }
    mode = adapter->mode;
    state.mode = adapter->mode;

    // 4.
    initgraph(driver, mode, "");
    state.errorCode = static_cast<int16_t>(graphresult());
    if (state.errorCode != 0) {
        char line[160];
        std::snprintf(line, sizeof line, " Graphics System Error: %s\n",
                      grapherrormsg(state.errorCode));
        std::fputs(line, stderr);
        MainExit(1);
    }

    // 5. The device facts, then what the adapter table changes of them.
    state.colours = static_cast<int16_t>(getmaxcolor() + 1);
    state.foreground = state.colours == 1 ? state.colours : state.colours - 1;
    state.maxX = static_cast<int16_t>(getmaxx());
    state.maxY = static_cast<int16_t>(getmaxy());
    state.halfHeight = static_cast<int16_t>(state.maxY / 2);
    state.cursorX = static_cast<int16_t>(state.maxX / 2);
    state.cursorY = state.halfHeight;
    int xasp = 1;
    int yasp = 1;
    getaspectratio(xasp, yasp);
    state.aspectRatio = static_cast<double>(xasp) / yasp;
    state.aspectFactor = 1.0 / state.aspectRatio;
    state.stretch = 1.0;
    switch (adapter->aspect) {
    case AspectRule::Fixed:
        state.aspectFactor = adapter->aspectFactor;
        break;
    case AspectRule::FromLibrary:
        state.aspectFactor = static_cast<double>(yasp) / xasp;
        break;
    case AspectRule::FromLibraryCga:
        state.aspectFactor = yasp / (xasp * CgaAspectCorrection);
        break;
    }
    state.frameThickness = adapter->frameThickness;
    state.textSize = 1;
    if (driver == DriverCga) {
        // CGA keeps its two bottom rows out of the picture.
        state.maxY = static_cast<int16_t>(state.maxY - 2);
        state.halfHeight = static_cast<int16_t>(state.halfHeight - 1);
    }
    if (driver == DriverEgaMono)
        state.colours = 2;
    state.pages = 1;
    viewStretch = adapter->viewStretch;
    // A scripted click at a real point must land where our mapping puts it.
    PlatformSetRealMapping(state.halfHeight, state.aspectFactor);

    // 6.
    BuildCursorImage();

    // 7. Every page gets the frames, the one in view last.
    for (int page = state.pages - 1; page >= 0; --page) {
        setactivepage(page);
        GrDrawScreenFrame();
    }

    // 8.
    settextstyle(DefaultFont, HorizontalText, state.textSize);

    // 9. Left at 0 without a mouse, which MouseInit takes as a set-up fault.
    if (MouseInUse()) {
        state.mouseRangeX = adapter->mouseRange;
        state.mouseRangeY = adapter->mouseRange;
        state.mouseScaleX = static_cast<double>(state.maxX) / state.mouseRangeX;
        state.mouseScaleY = static_cast<double>(state.maxY) / state.mouseRangeY;
        // Our scale, not the driver's: on CGA maxY is lowered below getmaxy.
        PlatformSetMouseScale(state.mouseScaleX, state.mouseScaleY);
    } else {
        PlatformSetMouseScale(0.0, 0.0);
    }

    // 10. Anything printed while the screen is in graphics mode would land in
    // the middle of the picture; the error stream still reaches the terminal.
    state.active = true;
    std::fflush(stdout);
    if (!DosRedirectOutputToNull(state.savedOutput))
        state.savedOutput = -1;
}

void GrClose()
{
    if (!state.active)
        return;
    closegraph();
    state.active = false;
    // What was printed in graphics mode goes to the null device, not the terminal.
    std::fflush(stdout);
    if (state.savedOutput >= 0)
        DosRestoreOutput(state.savedOutput);
    state.savedOutput = -1;
}

// ---------------------------------------------------------------- drawing in real coordinates

void GrMoveTo(double x, double y)
{
    state.penX = GrPixelX(x);
    state.penY = GrPixelY(y);
    moveto(state.penX - state.viewportX, state.penY - state.viewportY);
}

void GrLineTo(double x, double y)
{
    const int16_t newX = GrPixelX(x);
    const int16_t newY = GrPixelY(y);
    line(state.penX - state.viewportX, state.penY - state.viewportY, newX - state.viewportX,
         newY - state.viewportY);
    state.penX = newX;
    state.penY = newY;
}

void GrPolyLine(const double* x, const double* y, int count)
{
    if (count < 1)
        return;
    // The pen and the points, relative to the viewport as GrLineTo gives them
    // to the library, in one call.
    polyPoints.resize(2 * (static_cast<std::size_t>(count) + 1));
    polyPoints[0] = state.penX - state.viewportX;
    polyPoints[1] = state.penY - state.viewportY;
    // Copies of what the mapping reads: a store into the points could change
    // the state as far as the compiler knows, and it would read it all again
    // after each one instead of mapping several points at once.
    const PlatformRealMapping mapping = RealMapping();
    const double stretch = state.stretch;
    const int originX = state.viewportX;
    const int originY = state.viewportY;
    int* const points = polyPoints.data() + 2;
    for (int i = 0; i < count; ++i) {
        points[2 * i] = PlatformRealToPixelX(mapping, x[i] * stretch) - originX;
        points[2 * i + 1] = PlatformRealToPixelY(mapping, y[i]) - originY;
    }
    drawpoly(count + 1, polyPoints.data());
    state.penX = static_cast<int16_t>(points[2 * count - 2] + originX);
    state.penY = static_cast<int16_t>(points[2 * count - 1] + originY);
}

int GrFoldColour(int colour)
{
    // Adapters with fewer colours fold the palette codes onto 1 .. colours - 1,
    // so that no drawing ever turns into the background colour 0.
    if (colour >= state.colours)
        colour = state.colours > 1 ? colour % (state.colours - 1) + 1 : 1;
    return colour;
}

void GrSetColor(int colour)
{
    setcolor(GrFoldColour(colour));
}

void GrTextAt(const char* text, double x, double y)
{
    GrMoveTo(x, y);
    outtext(text);
}

// ---------------------------------------------------------------- windows

void GrSetViewportReal(double xMin, double yMin, double xMax, double yMax)
{
    // The window edges ignore stretch: windows stay where they are on screen.
    const PlatformRealMapping mapping = RealMapping();
    const int left = PlatformRealToPixelX(mapping, xMin);
    const int top = PlatformRealToPixelY(mapping, yMax);
    const int right = PlatformRealToPixelX(mapping, xMax);
    const int bottom = PlatformRealToPixelY(mapping, yMin);
    setviewport(left, top, right, bottom, 1);
    // The library refuses a viewport off the screen and keeps the one it had;
    // the origin we subtract must be the one it really uses.
    ViewportSettings inUse{};
    getviewsettings(inUse);
    state.viewportX = static_cast<int16_t>(inUse.left);
    state.viewportY = static_cast<int16_t>(inUse.top);
}

void GrClearWindow(const WindowRect& rect)
{
    GrSetViewportReal(rect.xMin, rect.yMin, rect.xMax, rect.yMax);
    clearviewport();
}

void GrClearMenuWindow()
{
    GrClearWindow(MenuWindow);
    state.stretch = 1.0;
}

void GrClearViewWindow()
{
    GrClearWindow(ViewWindow);
    state.stretch = viewStretch;
}

void GrSetMenuViewport()
{
    GrSetViewportReal(MenuWindow.xMin, MenuWindow.yMin, MenuWindow.xMax, MenuWindow.yMax);
    state.stretch = 1.0;
}

void GrClearScreen()
{
    setviewport(0, 0, getmaxx(), getmaxy(), 0);
    state.viewportX = 0;
    state.viewportY = 0;
    clearviewport();
    state.stretch = 1.0;
}

void GrDrawWindowFrame(const WindowRect& rect)
{
    GrSetColor(rect.frameColour);
    for (int ring = 0; ring < FrameRings; ++ring) {
        const double out = ring * FrameRingStep;
        const double xMin = rect.xMin - out;
        const double xMax = rect.xMax + out;
        const double yMin = rect.yMin - out;
        const double yMax = rect.yMax + out;
        GrMoveTo(xMin, yMin);
        GrLineTo(xMin, yMax);
        GrLineTo(xMax, yMax);
        GrLineTo(xMax, yMin);
        GrLineTo(xMin, yMin);
    }
}

void GrDrawScreenFrame()
{
    GrClearScreen();
    GrDrawWindowFrame(MenuWindow);
    GrDrawWindowFrame(ViewWindow);
}
