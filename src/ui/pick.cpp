// The pick cursor: an arrow moved by the keys and the mouse over the whole
// screen, which returns the picked point in real coordinates. Every menu
// choice goes through it, so Alt-Q here ends the program from any menu.
#include <algorithm>

#include "platform/platform.h"
#include "ui/ui.h"
#include "ui/ui_internal.h"

namespace {

// The cursor image is 25 x 25 pixels; it is kept this far from the right and
// bottom edges so that the arrow stays wholly visible.
constexpr int CursorMarginX = 24;
constexpr int CursorMarginY = 12;

// After a pick, the button that made it is still held for a moment; events
// of that time are dropped so that it does not pick again.
constexpr int ReleaseWait = 250;
// Where the buttons' state is live, the wait looks this often whether one is
// still held.
constexpr int ReleasePollMs = 5;

// A key of the pick cursor and how far it moves the cursor.
struct PickMove {
    int key;  // scan code of an extended key, or the character
    int dx, dy;
};

// The cursor block: single steps (y grows downwards).
constexpr PickMove ExtendedMoves[] = {
    {PcScanHome, -1, -1}, {PcScanUp, 0, -1},  {PcScanPgUp, 1, -1}, {PcScanLeft, -1, 0},
    {PcScanRight, 1, 0},  {PcScanEnd, -1, 1}, {PcScanDown, 0, 1},  {PcScanPgDn, 1, 1},
};

// The digits, laid out like the numeric keypad: steps of ten pixels.
constexpr PickMove DigitMoves[] = {
    {'7', -10, -10}, {'8', 0, -10}, {'9', 10, -10}, {'4', -10, 0},
    {'6', 10, 0},    {'1', -10, 10}, {'2', 0, 10},  {'3', 10, 10},
};

template <std::size_t N>
void ApplyMove(const PickMove (&moves)[N], int key, int& px, int& py)
{
    for (const PickMove& move : moves)
        if (move.key == key) {
            px += move.dx;
            py += move.dy;
            return;
        }
}

bool IsLetter(int c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The cursor is put and taken away by exclusive or; the platform is told
// where it is so that a window shows it over a picture style's layer.
void ShowCursor(int x, int y)
{
    putimage(x, y, GrGetState().cursorImage.data(), XorPut);
    GraphicsCursorShown(GrGetState().cursorImage.data(), x, y);
}

void HideCursor(int x, int y)
{
    putimage(x, y, GrGetState().cursorImage.data(), XorPut);
    GraphicsCursorHidden();
}

// Tells the driver where the cursor is, so the next mouse movement starts
// from there rather than from where the pointer last was.
void SyncMousePosition(int x, int y)
{
    const GrState& gr = GrGetState();
    if (gr.mouseScaleX <= 0.0 || gr.mouseScaleY <= 0.0)
        return;
    MouseSetPosition(static_cast<int>(x / gr.mouseScaleX), static_cast<int>(y / gr.mouseScaleY));
}

// True when the pixel lies inside the view window (its frame excluded).
bool InViewWindow(int px, int py)
{
    const GrState& gr = GrGetState();
    const double x = (px / gr.aspectFactor - gr.halfHeight) / gr.halfHeight;
    const double y = (py - gr.halfHeight) / static_cast<double>(-gr.halfHeight);
    return x > ViewWindow.xMin && x < ViewWindow.xMax && y > ViewWindow.yMin && y < ViewWindow.yMax;
}

void PickPoint(double& x, double& y, MenuGesture* gesture);

// The wait for the button that made a pick to come up. In a window or the
// page the buttons are known, so it lasts only while one is held (a choice
// from the keyboard goes on at once); elsewhere it is the whole wait.
void WaitForRelease()
{
    if (!PlatformLiveInput()) {
        ConDelay(ReleaseWait);
        return;
    }
    for (int waited = 0; waited < ReleaseWait && MouseButtonsHeld() != 0; waited += ReleasePollMs)
        ConDelay(ReleasePollMs);
}

}  // namespace

bool GrPickKey(int& px, int& py)
{
    GrState& gr = GrMutableState();
    const int c = ConReadKey();
    gr.lastKey = static_cast<unsigned char>(c);
    if (c == 0) {
        const int scan = ConReadKey();
        if (scan == PcScanAlt('Q'))
            MainExit(0);
        ApplyMove(ExtendedMoves, scan, px, py);
        return false;
    }
    if (c == 13 || c == 10 || IsLetter(c))
        return true;
    ApplyMove(DigitMoves, c, px, py);
    return false;
}

void GrPickPoint(double& x, double& y)
{
    PickPoint(x, y, nullptr);
}

void GrPickPointGesture(double& x, double& y, MenuGesture& gesture)
{
    gesture = MenuGesture{};
    PickPoint(x, y, &gesture);
}

namespace {

// The pick; with a gesture, a left press inside the view window or a turn of
// the wheel ends it too, and the events after a press are left queued for
// the drag that may follow.
void PickPoint(double& x, double& y, MenuGesture* gesture)
{
    GrState& gr = GrMutableState();
    gr.stretch = 1.0;
    const ViewportSettings notedViewport = GrNoteViewport();
    setviewport(0, 0, getmaxx(), getmaxy(), 0);
    gr.viewportX = 0;
    gr.viewportY = 0;

    gr.lastKey = 1;
    ShowCursor(gr.cursorX, gr.cursorY);
    if (MouseInUse())
        SyncMousePosition(gr.cursorX, gr.cursorY);

    // Steps turned while another menu waited are not this menu's.
    if (MouseInUse() && gesture != nullptr)
        MouseWheelSteps();
    const int scale = GraphicsHiResScale();
    bool picked = false;
    while (!picked) {
        int px = gr.cursorX;
        int py = gr.cursorY;
        bool gotInput = false;
        while (!gotInput) {
            if (MouseInUse() && MouseQueryEvent()) {
                int mx = 0, my = 0, buttons = 0;
                MouseGetEvent(mx, my, buttons);
                px = static_cast<int>(mx * gr.mouseScaleX);
                py = static_cast<int>(my * gr.mouseScaleY);
                picked = (buttons & MouseLeft) != 0;
                gotInput = true;
                if (picked && gesture != nullptr && InViewWindow(px, py)) {
                    gesture->pressed = true;
                    gesture->px = px;
                    gesture->py = py;
                }
            }
            if (MouseInUse() && gesture != nullptr && !gotInput) {
                gesture->wheelSteps = MouseWheelSteps();
                if (gesture->wheelSteps != 0) {
                    picked = true;
                    gotInput = true;
                    continue;
                }
            }
            if (gesture != nullptr && !gotInput && GraphicsHiResScale() != scale) {
                gesture->rescaled = true;
                picked = true;
                gotInput = true;
                continue;
            }
            if (ConKeyWaiting()) {
                // The key decides: a key that does not end the pick cancels a
                // click taken in the same pass.
                picked = GrPickKey(px, py);
                if (gesture != nullptr)
                    gesture->pressed = false;
                if (MouseInUse())
                    SyncMousePosition(px, py);
                gotInput = true;
            }
        }
        px = std::clamp(px, 0, std::max(0, gr.maxX - CursorMarginX));
        py = std::clamp(py, 0, std::max(0, gr.maxY - CursorMarginY));
        HideCursor(gr.cursorX, gr.cursorY);
        gr.cursorX = static_cast<int16_t>(px);
        gr.cursorY = static_cast<int16_t>(py);
        ShowCursor(gr.cursorX, gr.cursorY);
    }
    HideCursor(gr.cursorX, gr.cursorY);

    x = (gr.cursorX / gr.aspectFactor - gr.halfHeight) / gr.halfHeight;
    y = (gr.cursorY - gr.halfHeight) / static_cast<double>(-gr.halfHeight);

    GrRestoreViewport(notedViewport);
    // A press that may start a drag leaves its events to the drag.
    const bool gestured = gesture != nullptr && (gesture->pressed || gesture->wheelSteps != 0 || gesture->rescaled);
    if (MouseInUse() && !gestured) {
        WaitForRelease();
        MouseFlushEvents();
    }
}

}  // namespace
