// What the files of the platform layer share among themselves: the emulated
// screen, the choice of backend, the mouse driver's event entry and the trace.
// Nothing outside src/platform/ includes this header (the platform's own tests
// do, to look at the screen).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform {

// ---------------------------------------------------------------- the emulated screen

// One adapter and mode of the graphics library.
struct AdapterGeometry {
    int driver;
    int mode;
    int width;          // pixel columns
    int height;         // pixel rows that can be drawn on (getmaxy + 1)
    int storedRows;     // rows held in memory; Hercules keeps two more for its dump
    int colours;        // getmaxcolor + 1
    int xasp, yasp;     // getaspectratio
    int pages;          // display pages
};

// The whole state of the graphics library; graphics.cpp owns it, font.cpp
// draws text through it.
struct GraphicsState {
    bool on = false;                             // between initgraph and closegraph
    const AdapterGeometry* adapter = nullptr;    // the mode in use, or the last one used
    std::vector<std::vector<uint8_t>> pages;     // colour index per pixel, row by row
    int active = 0;                              // page drawn on
    int visual = 0;                              // page shown
    ViewportSettings view{0, 0, 639, 479, 1};
    int colour = 15;
    LineSettings line{0, 0xFFFF, 1};
    TextSettings text{0, 0, 1, 0, 2};
    int cpX = 0, cpY = 0;                        // current position, relative to the viewport
    int result = 0;                              // error code kept for graphresult
    uint64_t changes = 0;                        // bumped by every drawing operation
    int hiScale = 0;                             // K of the K-times picture, 0 when none is kept
    std::vector<std::vector<uint8_t>> hiPages;   // the pages at K times the resolution
};

GraphicsState& Graphics();

// The geometry used when graphics has never been on (VGA).
const AdapterGeometry& DefaultAdapter();
const AdapterGeometry* FindAdapterGeometry(int driver, int mode);

// Sets one pixel given relative to the viewport, clipped like every drawing
// operation: to the viewport when clipping is on, always to the screen.
void PlotRelative(int x, int y, int colour);
// Notes that the active page changed; lets a window refresh itself while the
// program draws (at most 60 times a second).
void NoteDrawing();

// One pixel of putimage: the page's pixel combined with the image's value
// (already within the colours, mask being the highest colour) by op.
inline uint8_t CombineImagePixel(int op, uint8_t pixel, int value, int mask)
{
    switch (op) {
    case XorPut: return static_cast<uint8_t>(pixel ^ value);
    case 2: return static_cast<uint8_t>(pixel | value);
    case 3: return static_cast<uint8_t>(pixel & value);
    case 4: return static_cast<uint8_t>(~value & mask);   // inverted copy
    default: return static_cast<uint8_t>(value);          // copy
    }
}

// A rectangle of a page, absolute and inclusive.
struct ClipRect {
    int left, top, right, bottom;
};

// A page to draw a line on: its pixels row by row, where the line may land
// (inside the page) and the colour index, already within the adapter's colours.
struct RasterTarget {
    uint8_t* pixels;
    int width;
    ClipRect clip;
    uint8_t colour;
};

// Coordinates further out than this are pulled in before a line is drawn, so
// that the step arithmetic stays inside 64 bits; nothing that far out is on
// any screen, even at the largest K.
constexpr long long FarCoordinate = 1LL << 24;

inline long long PullIn(long long v)
{
    return v < -FarCoordinate ? -FarCoordinate : v > FarCoordinate ? FarCoordinate : v;
}

// Draws from (x1, y1) to (x2, y2), absolute, within FarCoordinate. Each step
// along the major axis sets the pixel nearest to the true line (halves
// rounded up), where bit 15 - (step / patternStep) % 16 of pattern is set,
// with its neighbours acrossLow .. acrossHigh across the major axis.
void RasterLine(const RasterTarget& target, long long x1, long long y1, long long x2, long long y2,
                unsigned pattern, int patternStep, int acrossLow, int acrossHigh);
// The same pixels as RasterLine with a solid pattern, step 1 and nothing
// across, clipped once instead of at every pixel.
void RasterThinSolidLine(const RasterTarget& target, long long x1, long long y1, long long x2, long long y2);

// The corners of a polyline as drawpoly takes them: x, y pairs relative to
// (left, top), each pulled in and then put at scale times it plus centre
// (1 and 0 on the adapter's page).
struct RasterPolyline {
    const int* points;
    int count;
    long long left, top;
    int scale, centre;
};
// The pixels of RasterThinSolidLine along each segment of the polyline in turn.
void RasterThinSolidPolyline(const RasterTarget& target, const RasterPolyline& line);

// ---------------------------------------------------------------- the K-times picture (hires.cpp)
//
// Each operation on the adapter's screen calls these after drawing there,
// with absolute adapter coordinates already clipped as the adapter's were;
// they do nothing while no K-times picture is kept.

// Fills the rectangle (inclusive, inside the screen) on the active page.
void HiResFill(int left, int top, int right, int bottom, uint8_t colour);
// Fills a whole page.
void HiResClearPage(int page, uint8_t colour);
// Sets the K x K block of one adapter pixel on the active page.
void HiResBlock(int x, int y, uint8_t colour);
// The line of the adapter's line from (x1, y1) to (x2, y2), within FarCoordinate.
void HiResLine(const ClipRect& clip, long long x1, long long y1, long long x2, long long y2, unsigned pattern,
               int thickness, uint8_t colour);
// The thin solid polyline drawpoly draws on the adapter's page (points relative
// to (left, top), not yet pulled in), clipped to the adapter's clip.
void HiResThinSolidPolyline(const ClipRect& clip, const int* points, int count, long long left, long long top,
                            uint8_t colour);
// Keeps the K-times pixels of an image that getimage just wrote to buffer,
// taken from the active page at absolute (left, top).
void HiResGetImage(const void* buffer, long long left, long long top, int width, int height);
// Puts an image as putimage does, each adapter pixel that lands inside clip
// as its K x K block: from the pixels kept for buffer when the buffer still
// holds the image they were taken with, else the adapter pixel scaled up.
void HiResPutImage(const void* buffer, long long left, long long top, int width, int height, const ClipRect& clip,
                   int op, int mask);
// Makes the K-times pages afresh for the adapter in use (after initgraph).
void HiResResetPages();
// Counts the changes of the true-colour layer shown (set, cleared, its hole
// for the cursor made or filled), so that a backend can tell it is as it
// showed it.
uint64_t HiResLayerChanges();

// The RGB triple of a colour index as shown (window, shots).
struct Rgb {
    uint8_t r, g, b;
};
Rgb ShownColour(int index, int colours);

// The page in view as RGB triples, width x height (the drawable rows).
std::vector<uint8_t> VisibleRgb(int& width, int& height);
// Writes the page in view as a binary PPM; false when the file cannot be written.
bool WriteVisiblePpm(const std::string& path);
// The K-times picture as shown, with the true-colour layer, as a binary PPM;
// false when none is kept or the file cannot be written.
bool WriteShownPicturePpm(const std::string& path);
// RGB pixels, width x height, as a binary PPM.
bool WritePpm(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height);

// ---------------------------------------------------------------- backends

// True when VARILUME_SCRIPT names a script: no window, input from the script.
bool ScriptMode();
// True when a window can be opened (a display and a working video system).
bool DisplayAvailable();
// True when PlatformSetHeadless asked for graphics in memory, without a
// window and without reading the script.
bool Headless();
// The screen lives in memory only: a scripted or a headless run.
inline bool NoWindow() { return ScriptMode() || Headless(); }

// The script backend (script_backend.cpp).
bool ScriptKeyWaiting();
int ScriptReadKey();
void ScriptMousePoll();
// Starts over with the script text in place of the file (for tests); a
// wrong line ends the run as in a script file.
void ScriptUseText(const std::string& text);
// The same, but a wrong line is returned as its message ("Input script line
// N: ...", with a line end) instead of ending the run; empty when every line
// is a command.
std::string ScriptLoadText(const std::string& text);

// The display backend: the window (sdl_backend.cpp) or, in the page build,
// the page (web_backend.cpp).
bool WindowOpen(int width, int height);
void WindowClose();
bool WindowIsOpen();
int WindowReadKey();
void WindowMaybeRefresh();
void WindowTone(int frequency, int milliseconds);
void WindowDelay(int milliseconds);
// Chooses K for the window's size and keeps the K-times picture at it.
void WindowFitHiRes();
// What window_input.cpp asks of the display backend: a clock in
// milliseconds; every event waiting, handed to the Input functions below
// (returning how many there were); a sleep until the next event or a moment
// (the program waits for the user); and the news that the program starts or
// stops waiting for the user.
double WindowNow();
int WindowTakeEvents();
void WindowSleepIdle();
void WindowNoteWaiting(bool waiting);

// ---------------------------------------------------------------- what the window and the page share (window_input.cpp)
//
// Both take their events only when the program tests or reads input, the
// mouse driver's interrupt time; keys wait in one queue as PC key codes.

// The two input tests of the display backend: the events are taken, the
// picture refreshed when due, and the program sleeps when it waits for the
// user. A key test tells whether a key waits.
bool WindowKeyWaiting();
void WindowMousePoll();
// Starts afresh for a screen just shown: no keys, no buttons held, not waiting.
void InputReset();
// Queues a key's code; an extended key's 0 and scan code; a letter key,
// 0 to 25 for A to Z, held with Alt (0 and its scan code) or Ctrl (its
// control character); the printable characters of text, the 95 of the font.
void InputKey(int code);
void InputExtendedKey(int scan);
void InputLetterChord(int letter, bool alt);
void InputText(const char* text);
// Takes the oldest key waiting into key; false when none waits.
bool InputTakeKey(int& key);
// The pointer moved to screen pixel (px, py), handed to the driver at the
// end of the input test (only the newest of the moves taken in one test);
// the button of bit (1 left, 2 right, 0 another, which is ignored) went down
// or up there; the wheel turned steps (away from the user positive).
void InputPointer(int px, int py);
void InputButton(int bit, bool down, int px, int py);
void InputWheel(int steps);
// Marks the program as waiting for the user or not; the trace notes each
// wait once, as "sleep".
void InputSetWaiting(bool waiting);
// A key was read: the program is busy again from now.
void InputNoteKeyRead();
// True while a PlatformPictureHold is in force: the backend shows nothing new.
bool InputPictureHeld();
// True when a hold has ended since the last call: the picture drawn under it
// is whole, worth showing at once rather than at the next refresh interval.
bool InputTakeWholePicture();
// How long the input tests have found nothing, no key waiting and nothing
// drawn since the last test; 0 when something is pending. The page hands
// the browser its thread as soon as this passes a few milliseconds.
double InputQuietMs();

// The terminal, for keys awaited while no window is open (console.cpp).
bool TerminalKeyWaiting();
int TerminalReadKey();

// The user closed the window: the program ends as after Alt-Q.
void RequestQuit();
// The window's (or page's) title for a loaded file: "Varilume - torus.fun",
// its directories left out; "Varilume" for null or empty.
std::string WindowTitle(const char* fileName);

// ---------------------------------------------------------------- the mouse driver

// Driver event condition bits, as the user event mask of function 0Ch counts them.
enum MouseCondition {
    MouseMoved = 1,
    MouseLeftPressed = 2,
    MouseLeftReleased = 4,
    MouseRightPressed = 8,
    MouseRightReleased = 16,
    MouseWheelTurned = 32,   // our own: the program's mask never asks for it
};

// The driver's button bits and the conditions each gives when it goes down
// and when it comes up.
struct MouseButtonConditions {
    int bit;
    int pressed;
    int released;
};
inline constexpr MouseButtonConditions MouseButtons[] = {
    {1, MouseLeftPressed, MouseLeftReleased},
    {2, MouseRightPressed, MouseRightReleased},
};

// One event from the backend at screen pixel (px, py) with the buttons held
// (bit 0 left, bit 1 right); the driver converts to mouse units and calls the
// user routine when the event mask asks for one of the conditions.
void MouseDriverEvent(int px, int py, int buttons, int conditions);
// Steps of the wheel (away from the user positive), counted for function 20h.
void MouseDriverWheel(int steps);
// The buttons let go without an event, as after a click whose release the
// program never asked to hear about.
void MouseDriverRelease();
// True when an event would reach a user routine: a mask and a routine are set.
bool MouseDriverHasUserRoutine();
// The buttons held at the last event, for working out releases.
int MouseDriverButtons();
// The smallest mouse position whose pixel, trunc(position x scale), is pixel,
// within 0 .. rangeMax (the nearest one above when no position maps to it).
int MouseUnitsForPixel(int pixel, double scale, int rangeMin, int rangeMax);

// Real coordinates to the pixel they map to with stretch 1, for `point`.
void RealToPixel(double x, double y, int& px, int& py);

// ---------------------------------------------------------------- the trace

// Appends one line (without its line end) to VARILUME_TRACE when it is set,
// and hands it to the listener when there is one.
void TraceLine(const std::string& line);
// Who hears of every line of the trace besides its file: the page, which
// has the texts shown read out to those who cannot see the canvas.
using TraceListener = void (*)(const std::string& line);
void TraceListen(TraceListener listener);

}  // namespace platform
