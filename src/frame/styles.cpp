// The picture styles of the window and the page: a key of the main menu
// cycles wire, hidden, shaded and shaded+wire, another fits the view. Beyond
// the wire frame the picture is shown through the true-colour layer over the
// view window, at the window's resolution; the adapter's screen keeps the
// wire frame, and that is what the program reads back.

#include <cstddef>
#include <cstring>

#include "frame/frame_internal.h"
#include "platform/platform.h"
#include "shade/shade.h"
#include "ui/ui.h"

namespace {

// The picture's pixels are the layer's bytes as they stand: red, green, blue, alpha.
static_assert(sizeof(ShadeRgba) == 4 && offsetof(ShadeRgba, r) == 0 && offsetof(ShadeRgba, g) == 1 &&
              offsetof(ShadeRgba, b) == 2 && offsetof(ShadeRgba, a) == 3);

ShadeStyle style = ShadeWire;

// While a drag turns the view its steps are drawn quick, with one sample a
// pixel, to keep up with the hand; the picture it ends on gets the full samples.
bool dragging = false;

// The grid of the latest Redraw, used again for the pictures drawn from the
// stored samples (a drag, the wheel, Transform Func).
ShadeGrid grid;

// The picture and the layer it goes to, kept from one picture to the next
// (the layer is the one shown before, handed back), so that a drag's step
// allocates nothing.
ShadePicture picture;
GraphicsLayer layer;

void MainShowStyle(const SurfaceState& surface, const SamplingSettings& settings, bool sampled)
{
    MainStylePicture(surface, settings, sampled, dragging);
}

}  // namespace

void MainStylePicture(const SurfaceState& surface, const SamplingSettings& settings, bool sampled, bool quick)
{
    const int k = GraphicsHiResScale();
    if (style == ShadeWire || !surface.Loaded || k == 0) {
        GraphicsClearLayer();
        // Nothing to keep for the next picture while the wire frame needs none.
        picture = ShadePicture{};
        layer = GraphicsLayer{};
        return;
    }
    if (sampled || grid.points.empty())
        ShadeSampleGrid(surface.Trees, settings, settings.NumOfSamples, settings.NumOfSamples, grid);
    // As `render` draws it at K by default.
    ShadeViewOptions view;
    view.look.style = style;
    view.look.antiAlias = quick ? 1 : 2;
    view.grid = &grid;
    view.scaleX = k;
    view.scaleY = k;
    ShadeWindowSize(k, k, view.width, view.height);
    // The window shows the step once its layer is there: the overlay drawn
    // on the screen meanwhile is put back, and showing it costs a whole
    // refresh of the window for nothing new.
    const PlatformPictureHold hold;
    try {
        ShadeViewPicture(surface, settings, view, picture);
    } catch (const MainJumpPoint&) {
        // A matrix too large for the axes: the wire frame's report says so.
        FpeTakeMessage();
        GraphicsClearLayer();
        return;
    }
    const GrPixelRect window = GrViewWindowPixels();
    layer.left = window.left * k;
    layer.top = window.top * k;
    layer.width = picture.width;
    layer.height = picture.height;
    layer.rgba.resize(picture.pixels.size() * sizeof(ShadeRgba));
    std::memcpy(layer.rgba.data(), picture.pixels.data(), layer.rgba.size());
    GraphicsSetLayer(layer);
}

void MainStylesStart()
{
    ViewSetShownHook(MainShowStyle);
}

void MainStyleDrag(SurfaceState& surface, const SamplingSettings& settings, int px, int py)
{
    dragging = style != ShadeWire;
    try {
        ViewDrag(surface, settings, px, py);
    } catch (...) {
        dragging = false;
        throw;
    }
    if (dragging) {
        dragging = false;
        MainShowStyle(surface, settings, false);
    }
}

void MainStyleRescaled(const SurfaceState& surface, const SamplingSettings& settings)
{
    if (surface.Loaded)
        MainShowStyle(surface, settings, false);
}

void MainStyleKey(char key, SurfaceState& surface, const SamplingSettings& settings)
{
    if (key == MainStyleCycleKey) {
        style = static_cast<ShadeStyle>((style + 1) % ShadeStyleCount);
        PlatformSetTitleNote(style == ShadeWire ? nullptr : ShadeStyleName(style));
        if (surface.Loaded)
            MainShowStyle(surface, settings, false);
        return;
    }
    if (key == MainFitKey && surface.Loaded && ViewFitToWindow(surface, settings))
        ViewRedraw(surface, settings);
}
