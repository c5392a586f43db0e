// Turning the view by dragging it in the view window, and scaling it with the
// mouse wheel. Each step builds the matrix a pick on Transform Func's
// rotation or scale slider builds and multiplies it in as Transform Func does
// in screen coordinates, so that a saved matrix is what the user sees; the
// picture is drawn again from the stored samples after each step.
#include <cmath>
#include <numbers>

#include "platform/platform.h"
#include "ui/ui.h"
#include "view/view.h"
#include "view/view_internal.h"

namespace {

// A pixel of movement turns the view by this much, about the screen's
// vertical axis for a move across and its horizontal axis for a move up or
// down: right and down turn as a pick right of the slider's tick does.
constexpr double DragDegreesPerPixel = 1.0;
// One step of the wheel away from the user scales the view by this, one
// towards the user by its inverse.
constexpr double WheelScaleStep = 1.1;

// True while a drag runs; the stop check then leaves its events queued.
bool dragging = false;

// The view matrix times M, as Transform Func applies a pick in screen coordinates.
void ApplyInScreenCoords(Matrix4& viewMat, const Matrix4& M)
{
    MatMultiply(viewMat, viewMat, M);
}

void TurnBy(Matrix4& viewMat, int dx, int dy)
{
    Matrix4 M{};
    if (dx != 0) {
        MatRotY(dx * DragDegreesPerPixel * std::numbers::pi / 180, M);
        ApplyInScreenCoords(viewMat, M);
    }
    if (dy != 0) {
        MatRotX(dy * DragDegreesPerPixel * std::numbers::pi / 180, M);
        ApplyInScreenCoords(viewMat, M);
    }
}

// The picture again from the stored samples, armed: a fault (a matrix grown
// huge) or the right button ends only this picture. A window shows it only
// once it is whole, never the view window cleared or half drawn.
void DrawStoredPicture(const SurfaceState& surface, const SamplingSettings& settings)
{
    const ViewportSettings saved = GrNoteViewport();
    {
        const PlatformPictureHold hold;
        GrClearViewWindow();
        try {
            ViewDrawAxes(surface.ViewMat);
            ViewDrawStored(surface, ViewLineColour, settings);
        } catch (const MainJumpPoint&) {
        }
    }
    ViewReportMathError();
    GrRestoreViewport(saved);
    ViewShowBeside(surface, settings, false);
}

// Clears the drag flag on every way out.
struct DragScope {
    DragScope() { dragging = true; }
    ~DragScope() { dragging = false; }
    DragScope(const DragScope&) = delete;
    DragScope& operator=(const DragScope&) = delete;
};

}  // namespace

bool ViewDragInProgress()
{
    return dragging;
}

void ViewDrag(SurfaceState& surface, const SamplingSettings& settings, int px, int py)
{
    const GrState& gr = GrGetState();
    DragScope scope;
    for (;;) {
        // Every movement waiting is applied, then the picture is drawn once.
        bool turned = false;
        bool ended = false;
        while (!ended && MouseQueryEvent()) {
            int mx = 0, my = 0, buttons = 0;
            MouseGetEvent(mx, my, buttons);
            if ((buttons & MouseLeft) == 0 || (buttons & MouseRight) != 0) {
                ended = true;
                break;
            }
            const int x = static_cast<int>(mx * gr.mouseScaleX);
            const int y = static_cast<int>(my * gr.mouseScaleY);
            if (x != px || y != py) {
                TurnBy(surface.ViewMat, x - px, y - py);
                turned = true;
            }
            px = x;
            py = y;
        }
        if (turned && !ended) {
            // Steps that came while it was drawn are taken before the button is looked at.
            DrawStoredPicture(surface, settings);
            continue;
        }
        if (turned)
            DrawStoredPicture(surface, settings);
        // Let go, or a key for the menu: the drag is over.
        if (ended || (MouseButtonsHeld() & MouseLeft) == 0 || ConKeyWaiting())
            break;
    }
    MouseFlushEvents();
}

void ViewWheelScale(SurfaceState& surface, const SamplingSettings& settings, int steps)
{
    const double s = steps > 0 ? WheelScaleStep : 1 / WheelScaleStep;
    for (int i = 0; i < std::abs(steps); ++i) {
        Matrix4 M{};
        MatScale(s, s, s, M);
        ApplyInScreenCoords(surface.ViewMat, M);
    }
    DrawStoredPicture(surface, settings);
}
