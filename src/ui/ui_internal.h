// What the graphics, mouse and input files of the user interface share among
// themselves (and with their own tests): the writable graphics state, the
// pixel mapping and the mouse queue.
// The rest of the program sees only ui.h.
#pragma once

#include <array>
#include <cstdint>

#include "platform/platform.h"
#include "ui/ui.h"

// ---------------------------------------------------------------- graphics state

// The one graphics state, writable: the pick cursor moves it and keeps lastKey.
GrState& GrMutableState();

// Real coordinates to absolute pixels with the stretch in force; saturates
// at the 16-bit range for huge or non-finite coordinates.
int16_t GrPixelX(double x);
int16_t GrPixelY(double y);

// ---------------------------------------------------------------- mouse queue

// One queued event: the position plus one when the button is held, minus the
// position minus one when it is up (X carries the left button, Y the right).
struct MouseQueueEntry {
    int16_t X;
    int16_t Y;
};

constexpr int MouseQueueSize = 256;

// The ring of events between the driver's handler and the program.
struct MouseQueueState {
    std::array<MouseQueueEntry, MouseQueueSize> entries{};
    int write = 0;          // next entry the handler fills
    int read = 0;           // next entry the program takes
    bool full = false;      // the indices are equal and all 256 entries wait
    bool overflow = false;  // an event was lost because the queue was full
};

// The queue as it stands, for tests of the encoding and the full state.
const MouseQueueState& MouseQueue();

// The routine behind the user interrupt: queues one driver event.
void MouseEventHandler(int buttons, int x, int y);

// The user interrupt number taken by MouseInit, or 0 when none is installed.
int MouseVector();
