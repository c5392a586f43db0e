// The mouse: detection, the event handler the driver calls at interrupt time,
// the 256-entry event queue between that handler and the program, and the
// driver calls built on MouseCall.
#include <algorithm>
#include <cstdio>

#include "platform/platform.h"
#include "ui/ui.h"
#include "ui/ui_internal.h"

namespace {

// Movement and the presses of the two buttons; the program never waits for a
// release, so releases are not asked for.
constexpr int EventMaskMoveAndPresses = 0x0B;

// Set by start-up through MouseSetInUse, cleared by MouseInit when no driver answers.
bool inUse = false;

// Set by MouseInit, cleared by MouseClose.
bool installed = false;
int vector = 0;

// Movements without a button come far more often than the program can use
// them; only every (moveDivisor + 1)-th is queued. MouseInit sets the divisor
// by adapter, the handler counts. A window or the page hands the driver only
// the newest movement of each input test, so there every one is queued and
// the pick cursor stops where the pointer stops.
int16_t moveDivisor = 4;
int16_t moveCount = 0;

// Filled by the handler, emptied by the program.
MouseQueueState queue;

// Interrupts would be masked around the reader's changes; the driver here
// calls the handler only from inside our own input calls, so there is nothing
// to mask, but the places stay marked.
void DisableInterrupts() {}
void EnableInterrupts() {}

// Lets the driver deliver what it has: the handler runs inside driver calls.
void LetDriverRun()
{
    int b = 0, c = 0, d = 0;
    MouseCall(MouseStatus, b, c, d);
}

int Advance(int index)
{
    return (index + 1) % MouseQueueSize;
}

// A position that fits the signed encoding: never negative, and plus one
// still within 16 bits.
int16_t EncodeButton(int position, bool down)
{
    const int16_t p = static_cast<int16_t>(std::clamp(position, 0, 32766));
    return down ? static_cast<int16_t>(p + 1) : static_cast<int16_t>(-p - 1);
}

int DecodePosition(int16_t v)
{
    return v > 0 ? v - 1 : -v - 1;
}

}  // namespace

// ---------------------------------------------------------------- the handler and the queue

void MouseEventHandler(int buttons, int x, int y)
{
    if (buttons == 0) {
        if (moveCount < moveDivisor) {
            ++moveCount;
            return;
        }
    }
    moveCount = 0;
    if (queue.full) {
        queue.overflow = true;
        return;
    }
    // The entry is complete before the write index moves past it, so the
    // reader never takes half an event.
    MouseQueueEntry& entry = queue.entries[queue.write];
    entry.X = EncodeButton(x, (buttons & 1) != 0);
    entry.Y = EncodeButton(y, (buttons & 2) != 0);
    queue.write = Advance(queue.write);
    if (queue.write == queue.read)
        queue.full = true;
}

const MouseQueueState& MouseQueue()
{
    return queue;
}

int MouseVector()
{
    return installed ? vector : 0;
}

bool MouseQueryEvent()
{
    LetDriverRun();
    return queue.full || queue.write != queue.read;
}

bool MouseGetEvent(int& x, int& y, int& buttons)
{
    while (!queue.full && queue.write == queue.read)
        LetDriverRun();
    const MouseQueueEntry entry = queue.entries[queue.read];
    x = DecodePosition(entry.X);
    y = DecodePosition(entry.Y);
    buttons = (entry.X > 0 ? MouseLeft : 0) | (entry.Y > 0 ? MouseRight : 0);
    DisableInterrupts();
    if (queue.write == queue.read)
        queue.full = false;
    queue.read = Advance(queue.read);
    EnableInterrupts();
    return queue.overflow;
}

bool MouseRightPressWaiting()
{
    LetDriverRun();
    const int waiting = queue.full ? MouseQueueSize : (queue.write - queue.read + MouseQueueSize) % MouseQueueSize;
    for (int i = 0, index = queue.read; i < waiting; ++i, index = Advance(index))
        if (queue.entries[index].Y > 0)
            return true;
    return false;
}

int MouseButtonsHeld()
{
    int b = 0, c = 0, d = 0;
    MouseCall(MouseStatus, b, c, d);
    return b & (MouseLeft | MouseRight);
}

int MouseWheelSteps()
{
    int b = 0, c = 0, d = 0;
    MouseCall(MouseReadWheel, b, c, d);
    return b;
}

void MouseFlushEvents()
{
    DisableInterrupts();
    queue.write = queue.read;
    queue.full = false;
    queue.overflow = false;
    EnableInterrupts();
}

// ---------------------------------------------------------------- the driver

int MouseCall(int function, int& b, int& c, int& d)
{
    int a = function;
    MouseDriverCall(a, b, c, d);
    return a;
}

void MouseSetInUse(bool on)
{
    inUse = on;
}

bool MouseInUse()
{
    return inUse;
}

bool MouseDetect()
{
    if (!MouseDriverPresent())
        return false;
    int b = 0, c = 0, d = 0;
    return MouseCall(MouseReset, b, c, d) != 0;
}

const char* MouseInit()
{
    if (installed)
        return nullptr;

    const int16_t driver = GrGetState().driver;
    moveDivisor = PlatformLiveInput() ? 0 : (driver == DriverCga || driver == DriverHercules) ? 2 : 4;
    moveCount = 0;

    int free = 0;
    for (int number = FirstUserVector; number <= LastUserVector && free == 0; ++number)
        if (DosGetVector(number) == nullptr)
            free = number;
    if (free == 0)
        return "Mouse Install: All interrupts in use (0x60..0x66)\n";

    queue.write = 0;
    queue.read = 0;
    queue.full = false;
    queue.overflow = false;
    int b = 0, c = 0, d = 0;
    if (MouseCall(MouseReset, b, c, d) == 0) {
        // The configuration asked for a mouse that no driver answers for: the
        // run goes on from the keyboard, as it would have without the setting.
        inUse = false;
        return nullptr;
    }

    const GrState& gr = GrGetState();
    if (gr.mouseRangeX == 0 || gr.mouseRangeY == 0) {
        GrClose();
        std::fputs("MouseInit: Mouse range was not initialized by graphic driver\n", stderr);
        MainExit(1);
    }

    b = 0, c = 0, d = gr.mouseRangeX;
    MouseCall(MouseSetRangeX, b, c, d);
    b = 0, c = 0, d = gr.mouseRangeY;
    MouseCall(MouseSetRangeY, b, c, d);
    // The mickeys per 8 units that keep a hand movement the same on every range.
    b = 0;
    c = static_cast<int>(16.0 / (gr.mouseRangeX / 1000.0));
    d = static_cast<int>(8.0 / (gr.mouseRangeY / 1000.0));
    MouseCall(MouseSetMickeys, b, c, d);

    DosSetVector(free, MouseEventHandler);
    b = 0, c = EventMaskMoveAndPresses, d = free;
    MouseCall(MouseSetHandler, b, c, d);
    vector = free;
    installed = true;
    MainSetExitStep(MainExitMouse, MouseClose);
    return nullptr;
}

void MouseSetPosition(int x, int y)
{
    int b = 0, c = x, d = y;
    MouseCall(MouseSetPointer, b, c, d);
}

void MouseClose()
{
    if (!installed)
        return;
    int b = 0, c = 0, d = vector;
    MouseCall(MouseSetHandler, b, c, d);
    DosSetVector(vector, nullptr);
    installed = false;
}
