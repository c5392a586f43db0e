// The page backend: the program built to WebAssembly shows the page in view
// on the page's <canvas> (through its 2D context), at K times the adapter's
// resolution when the canvas has room for it, takes its keys from the
// document and its mouse from the canvas, and sounds the speaker as a
// WebAudio square wave. It stands in for the window backend, with the same
// entry points, so the rest of the platform does not know which one it has.
//
// The browser runs the program on its one thread, and the page must never
// hold it for more than a frame. Every wait of the program (a key read, a
// menu with nothing to do, a delay, a tone) hands control back to the
// browser through Asyncify, which unwinds the program's stack and winds it
// up again when the wait is over: at once when an input test finds nothing
// pending for a few milliseconds, not only once the program counts as
// waiting for the user. Work that tests input or draws (a drawing, a drag)
// hands it back at least once a frame, so the picture shows and the events
// come in. The page's script
// (web/page.js) keeps the events that arrive meanwhile in a queue, which the
// program takes at its input tests, the mouse driver's interrupt time.
// What the page does just as the window does (the key queue, the buttons and
// the wheel, the sleep of a loop waiting for the user) is window_input.cpp's;
// this file holds the browser's calls.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform_internal.h"

// ---------------------------------------------------------------- the page's side

// Each of these calls web/page.js, which owns the canvas, the event queue,
// the sound and the list of written files.

// Takes the oldest event of the queue: its kind (EventKind, 0 when none),
// its numbers in fields and, for a key, the DOM key and code names.
EM_JS(int, WebTakeEvent, (int* fields, char* key, char* code, int nameSize), {
    return Module.varilumeTakeEvent(fields, key, code, nameSize);
});
// Sleeps until an event arrives or milliseconds have passed (Asyncify).
EM_JS(void, WebWaitForEvent, (int milliseconds), {
    Asyncify.handleSleep(function(wakeUp) { Module.varilumeWaitForEvent(milliseconds, wakeUp); });
});
// Lets the browser run what it has waiting (events, a frame to show) and
// comes back as soon as it has: a message to the page itself, which unlike
// a zero timeout is not held back by the browser's minimum delay.
EM_JS(void, WebHandBack, (), {
    Asyncify.handleSleep(function(wakeUp) { Module.varilumeHandBack(wakeUp); });
});
// The K at which a screen of width x height fits the canvas's room, as the
// page lays the canvas out for it.
EM_JS(int, WebFitScale, (int width, int height), { return Module.varilumeFitScale(width, height); });
// Shows width x height RGBA pixels on the canvas, for a screen of
// screenWidth x screenHeight (the canvas keeps its 4:3 shape).
EM_JS(void, WebShowPicture, (const uint8_t* rgba, int width, int height, int screenWidth, int screenHeight), {
    Module.varilumeShowPicture(rgba, width, height, screenWidth, screenHeight);
});
// Starts the square wave at frequency Hz, or stops it with 0.
EM_JS(void, WebSetTone, (int frequency), { Module.varilumeSetTone(frequency); });
// Tells the page whether the program waits for the user, and lets it list
// the files written since it last looked.
EM_JS(void, WebNoteWaiting, (int waiting), { Module.varilumeNoteWaiting(waiting); });
EM_JS(void, WebSetTitle, (const char* title), { document.title = UTF8ToString(title); });
// Has the page read out the texts shown since the program last waited.
EM_JS(void, WebSay, (const char* texts), { Module.varilumeSay(UTF8ToString(texts)); });

namespace platform {
namespace {

// What the page's queue holds, as WebTakeEvent gives it (web/page.js
// numbers them alike).
enum EventKind {
    EventNone = 0,
    EventKey = 1,      // fields: alt, ctrl
    EventMouse = 2,    // fields: screen pixel x, y, button, down (1, 0 up, -1 a move)
    EventResize = 3,   // the canvas changed size: show the picture again
    EventWheel = 4,    // fields: steps, away from the user positive
};

// One frame of the display: the longest sleep of a test that finds nothing
// before the program counts as waiting (it may be timing something).
constexpr double FrameMs = 1000.0 / 60;
// The longest the program keeps the browser's thread while it works: half a
// frame, so that a frame is shown in time even when the machine is busy.
constexpr double WorkSliceMs = FrameMs / 2;
// Input tests that find nothing pending for this long belong to a loop
// waiting for something, not to a drawing, whose tests come in pairs
// microseconds apart with a drawing between the pairs.
constexpr double QuietAfterMs = 4;
// Longest sleep of a wait for the user; the page wakes the program as soon
// as an event arrives, so this only bounds a missed wake.
constexpr int IdleWaitMs = 250;
// Longest DOM key or code name taken ("ArrowRight", "NumpadEnter").
constexpr int KeyNameSize = 32;

// PC scan codes of the keys that read as 0 and a scan code, by DOM key name.
struct ExtendedKey {
    const char* key;
    int scan;
};
constexpr ExtendedKey ExtendedKeys[] = {
    {"ArrowUp", PcScanUp}, {"ArrowDown", PcScanDown}, {"ArrowLeft", PcScanLeft}, {"ArrowRight", PcScanRight},
    {"Home", PcScanHome}, {"End", PcScanEnd}, {"PageUp", PcScanPgUp}, {"PageDown", PcScanPgDn},
    {"Insert", PcScanIns}, {"Delete", PcScanDel},
    {"F1", PcScanF1}, {"F2", PcScanF2}, {"F3", PcScanF3}, {"F4", PcScanF4}, {"F5", PcScanF5},
    {"F6", PcScanF6}, {"F7", PcScanF7}, {"F8", PcScanF8}, {"F9", PcScanF9}, {"F10", PcScanF10},
};

// Keys that give one character whatever the keyboard layout says.
struct PlainKey {
    const char* key;
    int code;
};
constexpr PlainKey PlainKeys[] = {
    {"Enter", 13}, {"Backspace", 8}, {"Escape", 27}, {"Tab", 9},
};

// True while graphics is on and the canvas shows the screen; WindowOpen
// sets it, WindowClose clears it.
bool screenShown = false;
int screenWidth = 0, screenHeight = 0;
// The page's title; PlatformSetTitle changes it.
std::string title = WindowTitle(nullptr);

// Refresh bookkeeping: the drawing count last shown, and when the browser
// last had its thread back.
uint64_t shownChanges = ~0ULL;
double lastHandBack = 0;
// The RGBA picture handed to the page; kept to spare an allocation a frame.
std::vector<uint8_t> rgba;
// The texts drawn since the program last waited for the user, one a line;
// NoteTraceLine adds to them, WindowNoteWaiting hands them to the page.
std::string said;

// The trace's "text X Y COLOUR TEXT" lines: what the screen says.
void NoteTraceLine(const std::string& line)
{
    int x = 0, y = 0, colour = 0, textStart = 0;
    if (std::sscanf(line.c_str(), "text %d %d %d %n", &x, &y, &colour, &textStart) != 3 || textStart == 0 ||
        static_cast<size_t>(textStart) >= line.size())
        return;
    said.append(line, static_cast<size_t>(textStart));
    said += '\n';
}

// The colours of the page in view as RGBA, width x height pixels.
void PageRgba(const uint8_t* page, int width, int height, int colours)
{
    std::array<Rgb, 256> shown{};
    for (int i = 0; i < 256; ++i)
        shown[static_cast<size_t>(i)] = ShownColour(i, colours);
    rgba.resize(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
        const Rgb c = shown[page[i]];
        rgba[4 * i] = c.r;
        rgba[4 * i + 1] = c.g;
        rgba[4 * i + 2] = c.b;
        rgba[4 * i + 3] = 255;
    }
}

void Present()
{
    if (!screenShown)
        return;
    if (Graphics().on)
        WindowFitHiRes();
    const GraphicsState& g = Graphics();
    const AdapterGeometry& adapter = g.adapter != nullptr ? *g.adapter : DefaultAdapter();
    int width = 0;
    int height = 0;
    if (const uint8_t* hiPage = GraphicsHiResPage(width, height)) {
        PageRgba(hiPage, width, height, adapter.colours);
        // The true-colour layer over it, where it is opaque.
        if (const GraphicsLayer* layer = GraphicsShownLayer())
            for (int y = 0; y < layer->height; ++y)
                for (int x = 0; x < layer->width; ++x) {
                    const uint8_t* c = &layer->rgba[(static_cast<size_t>(y) * layer->width + x) * 4];
                    const int px = layer->left + x, py = layer->top + y;
                    if (c[3] == 255 && px >= 0 && py >= 0 && px < width && py < height)
                        std::memcpy(&rgba[(static_cast<size_t>(py) * width + px) * 4], c, 4);
                }
    } else if (!g.pages.empty()) {
        width = adapter.width;
        height = adapter.height;
        PageRgba(g.pages[static_cast<size_t>(g.visual)].data(), width, height, adapter.colours);
    } else {
        return;
    }
    WebShowPicture(rgba.data(), width, height, screenWidth, screenHeight);
    shownChanges = g.changes;
}

// A picture held while a drag step is drawn is shown once it is whole.
void RefreshIfChanged()
{
    if (screenShown && shownChanges != Graphics().changes && !InputPictureHeld())
        Present();
}

void KeyDown(const char* key, const char* code, bool alt, bool ctrl)
{
    // Letters with Alt or Ctrl by their place on the keyboard, since Alt
    // changes the character a key gives on some systems.
    if ((alt || ctrl) && std::strncmp(code, "Key", 3) == 0 && code[3] >= 'A' && code[3] <= 'Z' && code[4] == '\0') {
        InputLetterChord(code[3] - 'A', alt);
        return;
    }
    for (const PlainKey& k : PlainKeys)
        if (std::strcmp(k.key, key) == 0) {
            InputKey(k.code);
            return;
        }
    // Keypad digits are digits with Num Lock on or off.
    if (std::strncmp(code, "Numpad", 6) == 0 && code[6] >= '0' && code[6] <= '9' && code[7] == '\0') {
        InputKey(code[6]);
        return;
    }
    for (const ExtendedKey& k : ExtendedKeys)
        if (std::strcmp(k.key, key) == 0) {
            InputExtendedKey(k.scan);
            return;
        }
    // A key that gives one character; named keys (Shift, F11 ...) give none.
    if (!ctrl && key[0] != '\0' && key[1] == '\0')
        InputText(key);
}

void MouseEvent(const int* fields)
{
    const int px = std::clamp(fields[0], 0, screenWidth - 1);
    const int py = std::clamp(fields[1], 0, screenHeight - 1);
    const int button = fields[2];
    const int down = fields[3];
    if (down < 0) {
        InputPointer(px, py);
        return;
    }
    // The DOM numbers the left button 0 and the right one 2.
    const int bit = button == 0 ? 1 : button == 2 ? 2 : 0;
    InputButton(bit, down != 0, px, py);
}

// Hands control to the browser until an event comes or a moment has passed.
void SleepUntilEvent(double milliseconds)
{
    RefreshIfChanged();
    WebWaitForEvent(static_cast<int>(milliseconds));
    lastHandBack = emscripten_get_now();
}

// Shows what was drawn and lets the browser have its thread when the
// program has kept it for a slice of work.
void HandBackWhenDue()
{
    if (emscripten_get_now() - lastHandBack < WorkSliceMs)
        return;
    RefreshIfChanged();
    WebHandBack();
    lastHandBack = emscripten_get_now();
}

int TakeQueuedEvents()
{
    int taken = 0;
    int fields[4] = {};
    char key[KeyNameSize] = {};
    char code[KeyNameSize] = {};
    for (;;) {
        const int kind = WebTakeEvent(fields, key, code, KeyNameSize);
        if (kind == EventNone)
            return taken;
        ++taken;
        switch (kind) {
        case EventKey:
            KeyDown(key, code, fields[0] != 0, fields[1] != 0);
            break;
        case EventMouse:
            MouseEvent(fields);
            break;
        case EventResize:
            shownChanges = ~0ULL;
            break;
        case EventWheel:
            InputWheel(fields[0]);
            break;
        default:
            break;
        }
    }
}

}  // namespace

double WindowNow()
{
    return emscripten_get_now();
}

// Takes every waiting event: interrupt time for the mouse driver. A test
// that has found nothing pending for a moment sleeps until an event or the
// next frame; any other gives the browser its thread when due.
int WindowTakeEvents()
{
    int taken = TakeQueuedEvents();
    if (taken == 0 && InputQuietMs() >= QuietAfterMs) {
        SleepUntilEvent(FrameMs);
        taken = TakeQueuedEvents();
    }
    HandBackWhenDue();
    return taken + TakeQueuedEvents();
}

// The page's loop waiting for the user sleeps in the browser, which takes
// next to no processor, and wakes as soon as an event arrives.
void WindowSleepIdle()
{
    SleepUntilEvent(IdleWaitMs);
}

void WindowNoteWaiting(bool waiting)
{
    if (waiting && !said.empty()) {
        WebSay(said.c_str());
        said.clear();
    }
    WebNoteWaiting(waiting ? 1 : 0);
}

bool DisplayAvailable()
{
    return true;
}

bool WindowOpen(int width, int height)
{
    screenShown = true;
    screenWidth = width;
    screenHeight = height;
    shownChanges = ~0ULL;
    TraceListen(NoteTraceLine);
    InputReset();
    return true;
}

void WindowClose()
{
    screenShown = false;
    // The K-times picture is kept only while the canvas shows it.
    GraphicsSetHiResScale(0);
}

void WindowFitHiRes()
{
    if (!screenShown)
        return;
    // At K = 1 the canvas shows the adapter's screen itself.
    const int k = WebFitScale(screenWidth, screenHeight);
    GraphicsSetHiResScale(k > 1 ? k : 0);
}

// The page is there from the start, so keys awaited before graphics is on
// (the start-up messages) come from it too, not from a terminal.
bool WindowIsOpen()
{
    return true;
}

// A drawing between its input tests: the browser shows the canvas only
// once the program hands control back.
void WindowMaybeRefresh()
{
    if (screenShown)
        HandBackWhenDue();
}

int WindowReadKey()
{
    for (;;) {
        WindowTakeEvents();
        if (int key = 0; InputTakeKey(key)) {
            InputNoteKeyRead();
            return key;
        }
        // A key read waits for the user.
        InputSetWaiting(true);
        SleepUntilEvent(IdleWaitMs);
    }
}

void WindowDelay(int milliseconds)
{
    const double end = emscripten_get_now() + milliseconds;
    for (;;) {
        RefreshIfChanged();
        const double now = emscripten_get_now();
        if (now >= end)
            return;
        // Events stay in the page's queue for the next input test.
        emscripten_sleep(static_cast<unsigned>(std::min(end - now, 50.0)) + 1);
        lastHandBack = emscripten_get_now();
    }
}

void WindowTone(int frequency, int milliseconds)
{
    if (frequency > 0)
        WebSetTone(frequency);
    WindowDelay(milliseconds);
    if (frequency > 0)
        WebSetTone(0);
}

}  // namespace platform

void PlatformSetTitle(const char* fileName)
{
    platform::title = platform::WindowTitle(fileName);
    WebSetTitle(platform::title.c_str());
}
