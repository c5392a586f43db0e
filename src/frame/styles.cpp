// The picture styles of the window and the page: a key of the main menu
// cycles wire, hidden, shaded and shaded+wire, another fits the view. Beyond
// the wire frame the picture is shown through the true-colour layer over the
// view window, at the window's resolution; the adapter's screen keeps the
// wire frame, and that is what the program reads back.

#include "frame/frame_internal.h"
#include "platform/platform.h"
#include "shade/shade.h"
#include "ui/ui.h"

namespace {

ShadeStyle style = ShadeWire;

// While a drag turns the view its steps are drawn with one sample a pixel,
// to keep up with the hand; the picture it ends on gets the full samples.
bool dragging = false;

// The grid of the latest Redraw, used again for the pictures drawn from the
// stored samples (a drag, the wheel, Transform Func).
ShadeGrid grid;

void MainShowStyle(const SurfaceState& surface, const SamplingSettings& settings, bool sampled)
{
    const int k = GraphicsHiResScale();
    if (style == ShadeWire || !surface.Loaded || k == 0) {
        GraphicsClearLayer();
        return;
    }
    if (sampled || grid.points.empty())
        ShadeSampleGrid(surface.Trees, settings, settings.NumOfSamples, settings.NumOfSamples, grid);
    // As `render` draws it at K by default.
    ShadeViewOptions view;
    view.look.style = style;
    view.look.antiAlias = dragging ? 1 : 2;
    view.grid = &grid;
    view.scaleX = k;
    view.scaleY = k;
    ShadeWindowSize(k, k, view.width, view.height);
    ShadePicture picture;
    try {
        picture = ShadeViewPicture(surface, settings, view);
    } catch (const MainJumpPoint&) {
        // A matrix too large for the axes: the wire frame's report says so.
        FpeTakeMessage();
        GraphicsClearLayer();
        return;
    }
    const GrPixelRect window = GrViewWindowPixels();
    GraphicsLayer layer;
    layer.left = window.left * k;
    layer.top = window.top * k;
    layer.width = picture.width;
    layer.height = picture.height;
    layer.rgba.resize(picture.pixels.size() * 4);
    uint8_t* out = layer.rgba.data();
    for (const ShadeRgba& c : picture.pixels) {
        out[0] = c.r;
        out[1] = c.g;
        out[2] = c.b;
        out[3] = c.a;
        out += 4;
    }
    GraphicsSetLayer(std::move(layer));
}

}  // namespace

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
