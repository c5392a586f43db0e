// What the window and the page do alike with their input: the queue of PC
// key codes, the translation of letters held with Alt or Ctrl and of
// printable characters, the buttons and the wheel handed to the mouse
// driver, and the bookkeeping that tells a loop waiting for the user from a
// drawing, so that the first sleeps and the second never does; the newest of
// the pointer's movements in one input test, the only one the driver hears;
// and the hold of the picture while a drag step is drawn. Each backend keeps
// its own events, clock and sleep (sdl_backend.cpp, web_backend.cpp).
#include <cstdint>
#include <deque>

#include "platform/platform_internal.h"

namespace platform {
namespace {

// How long input tests must find nothing, with nothing drawn, before the
// program counts as waiting for the user. A drawing tests for its stop key
// between lines far more often, so it never sleeps.
constexpr double IdleAfterMs = 200;

// Keys taken from the backend's events, waiting for ConReadKey.
std::deque<int> keys;
// The buttons held, as the driver numbers them; InputButton changes them.
int mouseButtons = 0;
// The drawing count at the last input test, and when an input test last
// found something (an event, a key, a drawing since the test before).
uint64_t changesAtLastTest = 0;
double lastActivity = 0;
// True from the first sleep of a wait to the next activity.
bool waiting = false;
// The newest pointer position taken and not yet handed to the driver.
bool pointerMoved = false;
int pointerX = 0, pointerY = 0;
// Set while a PlatformPictureHold is in force; wholePicture when one ends.
bool pictureHeld = false;
bool wholePicture = false;

// Host pointers report far more movements than the program can draw; the
// driver hears only the newest of those one input test takes, so that the
// pick cursor and a drag always go to where the pointer is now.
void DeliverPointer()
{
    if (!pointerMoved)
        return;
    pointerMoved = false;
    MouseDriverEvent(pointerX, pointerY, mouseButtons, MouseMoved);
}

// Input tests that have found nothing, with nothing drawn between them, for
// IdleAfterMs of real time belong to a loop waiting for the user (a menu, a
// message): the backend sleeps until it has an event or a moment has passed,
// instead of spinning a processor. A drawing tests for its stop key and the
// mouse between its lines, one test right after the other; it draws between
// the pairs, and so never waits here.
void WaitIfIdle(int taken)
{
    const uint64_t changes = Graphics().changes;
    const double now = WindowNow();
    if (taken != 0 || !keys.empty() || changes != changesAtLastTest) {
        lastActivity = now;
        InputSetWaiting(false);
    } else if (now - lastActivity >= IdleAfterMs) {
        InputSetWaiting(true);
        WindowSleepIdle();
    }
    changesAtLastTest = changes;
}

void TestInput()
{
    const int taken = WindowTakeEvents();
    DeliverPointer();
    if (!pictureHeld)
        WindowMaybeRefresh();
    WaitIfIdle(taken);
}

}  // namespace

bool WindowKeyWaiting()
{
    TestInput();
    return !keys.empty();
}

void WindowMousePoll()
{
    TestInput();
}

void InputReset()
{
    keys.clear();
    mouseButtons = 0;
    pointerMoved = false;
    lastActivity = WindowNow();
    InputSetWaiting(false);
}

void InputKey(int code)
{
    keys.push_back(code);
}

void InputExtendedKey(int scan)
{
    keys.push_back(0);
    keys.push_back(scan);
}

void InputLetterChord(int letter, bool alt)
{
    if (alt)
        InputExtendedKey(PcScanLetters[letter]);
    else
        keys.push_back(letter + 1);
}

void InputText(const char* text)
{
    // Characters beyond the 95 printable ones of the font are not keys here.
    for (const char* c = text; *c != '\0'; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte >= 32 && byte <= 126)
            keys.push_back(byte);
    }
}

bool InputTakeKey(int& key)
{
    DeliverPointer();
    if (keys.empty())
        return false;
    key = keys.front();
    keys.pop_front();
    return true;
}

void InputPointer(int px, int py)
{
    pointerMoved = true;
    pointerX = px;
    pointerY = py;
}

void InputButton(int bit, bool down, int px, int py)
{
    // The way to the press first, so that the drag starts from its movement.
    DeliverPointer();
    for (const MouseButtonConditions& button : MouseButtons)
        if (button.bit == bit) {
            mouseButtons = down ? (mouseButtons | bit) : (mouseButtons & ~bit);
            MouseDriverEvent(px, py, mouseButtons, down ? button.pressed : button.released);
            return;
        }
}

void InputWheel(int steps)
{
    // The way to the wheel first, so that it turns where the pointer is.
    DeliverPointer();
    if (steps != 0)
        MouseDriverWheel(steps);
}

void InputSetWaiting(bool now)
{
    if (waiting == now)
        return;
    waiting = now;
    if (waiting)
        TraceLine("sleep");
    WindowNoteWaiting(waiting);
}

void InputNoteKeyRead()
{
    InputSetWaiting(false);
    lastActivity = WindowNow();
}

bool InputPictureHeld()
{
    return pictureHeld;
}

bool InputTakeWholePicture()
{
    const bool whole = wholePicture;
    wholePicture = false;
    return whole;
}

double InputQuietMs()
{
    if (!keys.empty() || Graphics().changes != changesAtLastTest)
        return 0;
    return WindowNow() - lastActivity;
}

}  // namespace platform

namespace {

void HoldPicture(bool hold)
{
    const bool held = platform::pictureHeld;
    platform::pictureHeld = hold && PlatformLiveInput();
    if (held && !platform::pictureHeld)
        platform::wholePicture = true;
}

}  // namespace

PlatformPictureHold::PlatformPictureHold() : outer_(platform::pictureHeld)
{
    HoldPicture(true);
}

PlatformPictureHold::~PlatformPictureHold()
{
    HoldPicture(outer_);
}

bool PlatformLiveInput()
{
    return !platform::NoWindow() && platform::WindowIsOpen();
}
