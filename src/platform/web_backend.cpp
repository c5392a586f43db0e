// The page backend: the program built to WebAssembly shows the page in view
// on the page's <canvas> (through its 2D context), at K times the adapter's
// resolution when the canvas has room for it, takes its keys from the
// document and its mouse from the canvas, and sounds the speaker as a
// WebAudio square wave. It stands in for the window backend, with the same
// entry points, so the rest of the platform does not know which one it has.
//
// The browser runs the program on its one thread. Every wait of the program
// (a key read, an idle menu, a delay, a tone) hands control back to the
// browser through Asyncify, which unwinds the program's stack and winds it
// up again when the wait is over; a long drawing hands it back at each
// refresh, so the picture shows and the stop key comes in. The page's script
// (web/page.js) keeps the events that arrive meanwhile in a queue, which the
// program takes at its input tests, the mouse driver's interrupt time.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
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
// The K at which a screen of width x height fits the canvas's room.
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

// Both at most 60 a second: the refresh while the program draws, and the
// hand-over to the browser that lets it show the picture and take events.
constexpr double RefreshIntervalMs = 1000.0 / 60;
// Longest sleep of a wait that finds nothing; the page wakes the program
// as soon as an event arrives, so this only bounds a missed wake.
constexpr int IdleWaitMs = 250;
// How long input tests must find nothing, with nothing drawn, before the
// program counts as waiting for the user (as in the window: a drawing tests
// for its stop key between lines far more often, and never waits).
constexpr double IdleAfterMs = 200;
// Longest DOM key or code name taken ("ArrowRight", "NumpadEnter").
constexpr int KeyNameSize = 32;

// PC scan codes of the keys that read as 0 and a scan code, by DOM key name.
struct ExtendedKey {
    const char* key;
    int scan;
};
constexpr ExtendedKey ExtendedKeys[] = {
    {"ArrowUp", 72}, {"ArrowDown", 80}, {"ArrowLeft", 75}, {"ArrowRight", 77},
    {"Home", 71}, {"End", 79}, {"PageUp", 73}, {"PageDown", 81},
    {"Insert", 82}, {"Delete", 83},
    {"F1", 59}, {"F2", 60}, {"F3", 61}, {"F4", 62}, {"F5", 63},
    {"F6", 64}, {"F7", 65}, {"F8", 66}, {"F9", 67}, {"F10", 68},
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

// Refresh bookkeeping: the drawing count last shown and when.
uint64_t shownChanges = ~0ULL;
double lastPresent = 0;
// The drawing count at the last input test, and when an input test last
// found something: what tells a loop waiting for the user from a drawing.
uint64_t changesAtLastTest = 0;
double lastActivity = 0;
// True from the first sleep of a wait to the next activity; the trace notes
// each wait once, as "sleep", and the page hears of it.
bool waiting = false;

// Keys taken from the page, waiting for ConReadKey.
std::deque<int> keys;
int mouseButtons = 0;
// The RGBA picture handed to the page; kept to spare an allocation a frame.
std::vector<uint8_t> rgba;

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
    } else if (!g.pages.empty()) {
        width = adapter.width;
        height = adapter.height;
        PageRgba(g.pages[static_cast<size_t>(g.visual)].data(), width, height, adapter.colours);
    } else {
        return;
    }
    WebShowPicture(rgba.data(), width, height, screenWidth, screenHeight);
    shownChanges = g.changes;
    lastPresent = emscripten_get_now();
}

void RefreshIfChanged()
{
    if (screenShown && shownChanges != Graphics().changes)
        Present();
}

void KeyDown(const char* key, const char* code, bool alt, bool ctrl)
{
    // Letters with Alt or Ctrl by their place on the keyboard, since Alt
    // changes the character a key gives on some systems.
    if ((alt || ctrl) && std::strncmp(code, "Key", 3) == 0 && code[3] >= 'A' && code[3] <= 'Z' && code[4] == '\0') {
        const int letter = code[3] - 'A';
        if (alt) {
            keys.push_back(0);
            keys.push_back(PcLetterScanCodes[letter]);
        } else {
            keys.push_back(letter + 1);
        }
        return;
    }
    for (const PlainKey& k : PlainKeys)
        if (std::strcmp(k.key, key) == 0) {
            keys.push_back(k.code);
            return;
        }
    // Keypad digits are digits with Num Lock on or off.
    if (std::strncmp(code, "Numpad", 6) == 0 && code[6] >= '0' && code[6] <= '9' && code[7] == '\0') {
        keys.push_back(code[6]);
        return;
    }
    for (const ExtendedKey& k : ExtendedKeys)
        if (std::strcmp(k.key, key) == 0) {
            keys.push_back(0);
            keys.push_back(k.scan);
            return;
        }
    // Characters beyond the 95 printable ones of the font are not keys here.
    const auto byte = static_cast<unsigned char>(key[0]);
    if (!ctrl && key[1] == '\0' && byte >= 32 && byte <= 126)
        keys.push_back(byte);
}

void MouseEvent(const int* fields)
{
    const int px = std::clamp(fields[0], 0, screenWidth - 1);
    const int py = std::clamp(fields[1], 0, screenHeight - 1);
    const int button = fields[2];
    const int down = fields[3];
    if (down < 0) {
        MouseDriverEvent(px, py, mouseButtons, MouseMoved);
        return;
    }
    // The DOM numbers the left button 0 and the right one 2.
    const int bit = button == 0 ? 1 : button == 2 ? 2 : 0;
    if (bit == 0)
        return;
    mouseButtons = down != 0 ? (mouseButtons | bit) : (mouseButtons & ~bit);
    const int condition = bit == 1 ? (down != 0 ? MouseLeftPressed : MouseLeftReleased)
                                   : (down != 0 ? MouseRightPressed : MouseRightReleased);
    MouseDriverEvent(px, py, mouseButtons, condition);
}

// Takes every waiting event: interrupt time for the mouse driver. Returns
// how many there were.
int TakeEvents()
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
            MouseDriverWheel(fields[0]);
            break;
        default:
            break;
        }
    }
}

// Hands control to the browser until an event comes or a moment has passed.
void SleepUntilEvent(int milliseconds)
{
    RefreshIfChanged();
    WebWaitForEvent(milliseconds);
}

void SetWaiting(bool now)
{
    if (waiting == now)
        return;
    waiting = now;
    if (waiting)
        TraceLine("sleep");
    WebNoteWaiting(waiting ? 1 : 0);
}

// Input tests that have found nothing, with nothing drawn between them, for
// IdleAfterMs belong to a loop waiting for the user (a menu, a message): the
// program sleeps until the page has an event, which takes next to no
// processor. A drawing tests for its stop key between its lines, one test
// right after the other, and so never waits here.
void WaitIfIdle(int taken)
{
    const uint64_t changes = Graphics().changes;
    const double now = emscripten_get_now();
    if (taken != 0 || !keys.empty() || changes != changesAtLastTest) {
        lastActivity = now;
        SetWaiting(false);
    } else if (now - lastActivity >= IdleAfterMs) {
        SetWaiting(true);
        SleepUntilEvent(IdleWaitMs);
    }
    changesAtLastTest = changes;
}

}  // namespace

bool DisplayAvailable()
{
    return true;
}

bool WindowOpen(int width, int height)
{
    screenShown = true;
    screenWidth = width;
    screenHeight = height;
    keys.clear();
    mouseButtons = 0;
    shownChanges = ~0ULL;
    lastActivity = emscripten_get_now();
    SetWaiting(false);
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

void WindowMaybeRefresh()
{
    if (!screenShown || shownChanges == Graphics().changes)
        return;
    const double now = emscripten_get_now();
    if (now - lastPresent < RefreshIntervalMs)
        return;
    Present();
    // The browser shows the canvas only once the program hands control back.
    emscripten_sleep(0);
}

bool WindowKeyWaiting()
{
    const int taken = TakeEvents();
    WindowMaybeRefresh();
    WaitIfIdle(taken);
    return !keys.empty();
}

int WindowReadKey()
{
    for (;;) {
        TakeEvents();
        if (!keys.empty()) {
            const int key = keys.front();
            keys.pop_front();
            SetWaiting(false);
            lastActivity = emscripten_get_now();
            return key;
        }
        // A key read waits for the user.
        SetWaiting(true);
        SleepUntilEvent(IdleWaitMs);
    }
}

void WindowMousePoll()
{
    const int taken = TakeEvents();
    WindowMaybeRefresh();
    WaitIfIdle(taken);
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
