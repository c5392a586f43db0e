// Transform Func: a menu of sliders and buttons that turns, moves and scales
// the view of the loaded surface. Every pick builds a small matrix from where
// the slider was hit and multiplies it into the viewing matrix; the picture
// is then drawn again from the samples of the last Redraw, never evaluated.
//
// Sections: the menu tables; the coordinate mode and the display pages; the
// menu drawing; the pick; the loop.
#include <cmath>
#include <numbers>

#include "platform/platform.h"
#include "ui/ui.h"
#include "view/view.h"
#include "view/view_internal.h"

namespace {

// ---------------------------------------------------------------- the menu tables

// A caption of the menu, in real screen coordinates.
struct TransformTitle {
    double X, Y;
    int16_t colour;
    const char* label;
};

// One box of the menu: a push button with its label inside, or a slider with
// its label to the left and a tick in the middle.
struct TransformButton {
    double X, Y;
    int16_t colour;
    bool centred;
    const char* label;
};

constexpr TransformTitle TransformTitles[] = {
    {1.6, 0.77, 4, "Rotate"},
    {1.6, 0.37, 2, "Translate"},
    {1.6, -0.03, 3, "Scale"},
};

// In the order of the hit test. The label of box 0 follows the mode.
enum TransformBox {
    BoxCoords = 0,
    BoxRotX = 1,
    BoxRotY = 2,
    BoxRotZ = 3,
    BoxMoveX = 4,
    BoxMoveY = 5,
    BoxMoveZ = 6,
    BoxScale = 7,
    BoxSave = 8,
    BoxReset = 9,
    BoxQuit = 10,
};

constexpr TransformButton TransformButtons[] = {
    {1.6, 0.87, 14, true, "Screen Coords."},
    {1.6, 0.67, 4, false, "X"},
    {1.6, 0.57, 4, false, "Y"},
    {1.6, 0.47, 4, false, "Z"},
    {1.6, 0.27, 2, false, "X"},
    {1.6, 0.17, 2, false, "Y"},
    {1.6, 0.07, 2, false, "Z"},
    {1.6, -0.13, 3, false, ""},
    {1.6, -0.28, 14, true, "Save Matrix"},
    {1.6, -0.43, 14, true, "Reset Matrix"},
    {1.6, -0.83, 15, true, "Quit"},
};
constexpr int TransformButtonCount = sizeof(TransformButtons) / sizeof(TransformButtons[0]);

// Every box reaches this far from its centre.
constexpr double BoxHalfWidth = 0.3;
constexpr double BoxHalfHeight = 0.04;
// A slider's label stands just left of its box.
constexpr double SliderLabelGap = 0.025;

// The farthest a single pick turns (degrees) and moves (units).
constexpr double MaxTurnDegrees = 45.0;
constexpr double MaxMove = 2.0;

// The three tones of a pick outside every box, and the one of a failed save.
constexpr int MissTones[3] = {1000, 1500, 1000};
constexpr int MissDuration = 100;
constexpr int SaveFailTone = 700;
constexpr int SaveFailDuration = 200;

constexpr const char* GenericMatName = "generic.mat";

// ---------------------------------------------------------------- the coordinate mode and the pages

enum class TransformCoords { Screen, Object };

// Screen coordinates at start; box 0 switches it, and the choice outlives
// each Transform Func for the whole run.
TransformCoords CoordMode = TransformCoords::Screen;

const char* CoordLabel()
{
    return CoordMode == TransformCoords::Screen ? "Screen Coords." : "Object Coords.";
}

// The pages of one Transform Func run: with double buffering each picture is
// drawn on the page not shown and then shown, so the user never watches it
// being built. With one page everything is drawn on the page in view.
struct TransformPages {
    bool twoPages = false;
    int shown = 0;

    int Hidden() const { return twoPages ? 1 - shown : shown; }
};

// True when the graphics library holds a second page to draw on. The window
// set-up counts one page for the rest of the program; Transform Func asks
// the library itself, since it alone can use a second one.
bool ViewSecondPageAvailable()
{
    graphresult();  // an older error must not count against page 1
    setactivepage(1);
    const bool available = graphresult() == 0;
    setactivepage(0);
    return available;
}

// ---------------------------------------------------------------- the menu drawing

void DrawTransformMenuOnActivePage()
{
    TextSettings noted{};
    gettextsettings(noted);
    LineSettings notedLine{};
    getlinesettings(notedLine);
    settextjustify(CentreText, CentreText);
    GrClearMenuWindow();
    // The boxes are thin whatever the last picture left set.
    ViewSetSolidLine(1);

    for (const TransformTitle& title : TransformTitles) {
        GrSetColor(title.colour);
        GrTextAt(title.label, title.X, title.Y);
    }
    for (int i = 0; i < TransformButtonCount; ++i) {
        const TransformButton& box = TransformButtons[i];
        const char* label = i == BoxCoords ? CoordLabel() : box.label;
        GrSetColor(box.colour);
        GrMoveTo(box.X - BoxHalfWidth, box.Y - BoxHalfHeight);
        GrLineTo(box.X + BoxHalfWidth, box.Y - BoxHalfHeight);
        GrLineTo(box.X + BoxHalfWidth, box.Y + BoxHalfHeight);
        GrLineTo(box.X - BoxHalfWidth, box.Y + BoxHalfHeight);
        GrLineTo(box.X - BoxHalfWidth, box.Y - BoxHalfHeight);
        if (box.centred) {
            GrTextAt(label, box.X, box.Y);
        } else {
            GrTextAt(label, box.X - BoxHalfWidth - SliderLabelGap, box.Y);
            GrMoveTo(box.X, box.Y - BoxHalfHeight);
            GrLineTo(box.X, box.Y + BoxHalfHeight);
        }
    }

    setlinestyle(notedLine.style, notedLine.pattern, notedLine.thickness);
    settextjustify(noted.horizontal, noted.vertical);
}

// Draws the menu on every page a picture may be shown on, so that turning
// the pages never shows a page without it.
void ViewDrawTransformMenu(const TransformPages& pages)
{
    if (pages.twoPages) {
        setactivepage(pages.Hidden());
        DrawTransformMenuOnActivePage();
        setactivepage(pages.shown);
    }
    DrawTransformMenuOnActivePage();
}

// ---------------------------------------------------------------- the pick

// The box under the point, first in table order, or -1.
int TransformHit(double x, double y)
{
    for (int i = 0; i < TransformButtonCount; ++i) {
        const TransformButton& box = TransformButtons[i];
        if (std::fabs(box.Y - y) < BoxHalfHeight && std::fabs(box.X - x) < BoxHalfWidth)
            return i;
    }
    return -1;
}

void ViewSaveGenericMat(const Matrix4& viewMat)
{
    if (!MatWriteFile(GenericMatName, viewMat))
        GrBeep(SaveFailTone, SaveFailDuration);
}

// Takes picks until one changes the view (applied; false) or is Quit (true).
bool ViewTransformPick(Matrix4& viewMat, const Matrix4& entryMat, const TransformPages& pages)
{
    for (;;) {
        MouseFlushEvents();
        double x = 0.0, y = 0.0;
        GrPickPoint(x, y);

        const int hit = TransformHit(x, y);
        if (hit < 0) {
            for (int tone : MissTones)
                GrBeep(tone, MissDuration);
            continue;
        }
        // -1 at the left end of a slider, 0 at its tick, 1 at its right end.
        const double t = (x - TransformButtons[hit].X) / BoxHalfWidth;

        Matrix4 M{};
        switch (hit) {
        case BoxCoords:
            CoordMode = CoordMode == TransformCoords::Screen ? TransformCoords::Object
                                                              : TransformCoords::Screen;
            ViewDrawTransformMenu(pages);
            continue;
        case BoxRotX:
        case BoxRotY:
        case BoxRotZ: {
            const double angle = t * MaxTurnDegrees * std::numbers::pi / 180;
            if (hit == BoxRotX)
                MatRotX(angle, M);
            else if (hit == BoxRotY)
                MatRotY(angle, M);
            else
                MatRotZ(angle, M);
            break;
        }
        case BoxMoveX:
            MatTranslate(t * MaxMove, 0.0, 0.0, M);
            break;
        case BoxMoveY:
            MatTranslate(0.0, t * MaxMove, 0.0, M);
            break;
        case BoxMoveZ:
            MatTranslate(0.0, 0.0, t * MaxMove, M);
            break;
        case BoxScale: {
            // From 1/3 at the left end through 1 at the tick to 3 at the right.
            const double s = t > 0 ? t * 2 + 1 : 1 / (-t * 2 + 1);
            MatScale(s, s, s, M);
            break;
        }
        case BoxSave:
            ViewSaveGenericMat(viewMat);
            continue;
        case BoxReset:
            viewMat = entryMat;
            MatIdentity(M);
            break;
        case BoxQuit:
        default:
            return true;
        }

        // In screen coordinates the action follows the current view, about
        // the screen's axes; in object coordinates it comes first, about the
        // surface's own axes.
        if (CoordMode == TransformCoords::Screen)
            MatMultiply(viewMat, viewMat, M);
        else
            MatMultiply(viewMat, M, viewMat);
        return false;
    }
}

// ---------------------------------------------------------------- the loop

// The picture again from the stored samples, armed: a fault (a matrix grown
// huge) ends only this picture, and the menu takes the next pick.
void DrawStoredPicture(const SurfaceState& surface, const SamplingSettings& settings)
{
    GrClearViewWindow();
    try {
        // The axes are inside the armed part too: a matrix too large for
        // them must not unwind past Transform Func, which would only start
        // it again with the same matrix.
        ViewDrawAxes(surface.ViewMat);
        ViewDrawStored(surface, ViewLineColour, settings);
    } catch (const MainJumpPoint&) {
    }
    ViewShowBeside(surface, settings, false);
}

}  // namespace

void ViewTransform(SurfaceState& surface, const SamplingSettings& settings)
{
    Matrix4& viewMat = surface.ViewMat;
    const Matrix4 entryMat = viewMat;
    const ViewportSettings saved = GrNoteViewport();

    TransformPages pages;
    pages.twoPages = settings.DblBuffer != 0 && ViewSecondPageAvailable();
    pages.shown = 0;
    if (pages.twoPages) {
        // The window set-up framed page 0 only. Page 1 gets its frames now;
        // its menu follows below and its first picture with the first pick,
        // before it is ever shown.
        setactivepage(1);
        GrDrawScreenFrame();
        setactivepage(0);
    }
    ViewDrawTransformMenu(pages);

    while (!ViewTransformPick(viewMat, entryMat, pages)) {
        const int target = pages.Hidden();
        setactivepage(target);
        DrawStoredPicture(surface, settings);
        if (pages.twoPages) {
            setvisualpage(target);
            pages.shown = target;
        }
        // The report is shown on the page in view.
        ViewReportMathError();
    }

    if (pages.twoPages && pages.shown != 0) {
        // The rest of the program works on page 0: the last picture goes
        // there too before it is shown.
        setactivepage(0);
        DrawStoredPicture(surface, settings);
        setvisualpage(0);
        pages.shown = 0;
        ViewReportMathError();
    }
    GrClearMenuWindow();
    GrRestoreViewport(saved);
}
