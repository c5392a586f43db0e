// The picture of the view window in true colour, as `render` writes it and
// the window and the page show it in the styles beyond the wire frame: the
// surface (lit, or only its depth for hidden), its visible iso-lines, and the
// adapter's view window over it where that is not background (its axes and
// captions, or in the wire style the whole wire frame).
#include <vector>

#include "platform/platform.h"
#include "shade/shade.h"
#include "ui/ui.h"

namespace {

// The view window of the screen, kept while the overlay is drawn there and
// put back after it, the K-times picture with it. The image is kept in the
// same buffer from one picture to the next, so that the K-times copy the
// graphics library makes of it is made again in place.
class ShadeKeptViewWindow {
public:
    explicit ShadeKeptViewWindow(std::vector<unsigned char>& image)
        : noted_(GrNoteViewport()), window_(GrViewWindowPixels()), image_(image)
    {
        FullScreen();
        image_.resize(imagesize(window_.left, window_.top, window_.right, window_.bottom));
        getimage(window_.left, window_.top, window_.right, window_.bottom, image_.data());
    }
    ~ShadeKeptViewWindow()
    {
        FullScreen();
        putimage(window_.left, window_.top, image_.data(), CopyPut);
        GrRestoreViewport(noted_);
    }
    ShadeKeptViewWindow(const ShadeKeptViewWindow&) = delete;
    ShadeKeptViewWindow& operator=(const ShadeKeptViewWindow&) = delete;

private:
    void FullScreen()
    {
        ViewportSettings screen{};
        screen.right = getmaxx();
        screen.bottom = getmaxy();
        GrRestoreViewport(screen);
    }
    ViewportSettings noted_;
    GrPixelRect window_;
    std::vector<unsigned char>& image_;
};

// The view window's image, on the thread that draws on the screen.
std::vector<unsigned char> keptWindow;

}  // namespace

void ShadeViewPicture(const SurfaceState& surface, const SamplingSettings& settings, const ShadeViewOptions& options,
                      ShadePicture& picture)
{
    const int k = GraphicsHiResScale();
    const ShadeFrame frame =
        ShadeFrameForView(surface.ViewMat, options.scaleX, options.scaleY, options.width, options.height);
    std::vector<ShadeRgba> palette;
    for (int index = 0; index <= getmaxcolor(); ++index) {
        const GraphicsColour colour = GraphicsShownColour(index);
        palette.push_back({colour.red, colour.green, colour.blue, 255});
    }
    ShadeLook look = options.look;
    if (options.adapterBackground)
        look.background = palette[0];
    // On the adapter's background the lines keep their colour; over the lit
    // surface they are dark, as a pencil line on paper.
    constexpr ShadeRgba pencil{24, 24, 32, 255};
    look.lineColour =
        look.style == ShadeShadedWire ? pencil : palette[static_cast<std::size_t>(GrFoldColour(ViewLineColour))];

    const ShadeKeptViewWindow kept(keptWindow);
    if (look.style == ShadeWire) {
        picture.width = frame.width;
        picture.height = frame.height;
        picture.pixels.assign(static_cast<std::size_t>(frame.width) * frame.height, look.background);
        // No surface, so no depth.
        picture.depth.clear();
        picture.slope.clear();
        picture.depthSpan = 0;
        if (options.axes != ShadeAxesPlain) {
            GrClearViewWindow();
            ViewDrawStored(surface, ViewLineColour, settings);
        }
    } else {
        ShadeGrid sampled;
        if (options.grid == nullptr)
            ShadeSampleGrid(surface.Trees, settings, options.gridU != 0 ? options.gridU : settings.NumOfSamples,
                            options.gridV != 0 ? options.gridV : settings.NumOfSamples, sampled);
        ShadeRender(options.grid != nullptr ? *options.grid : sampled, frame, look, picture);
        if (look.style != ShadeShaded)
            ShadeDrawLines(ViewStoredLines(surface, settings), frame, look, picture);
        // Only the axes and captions go over it.
        ViewDrawOverlay(surface, options.axes == ShadeAxesPlain);
    }
    if (options.axes == ShadeAxesBox)
        ViewDrawBox(surface, settings);
    int pageWidth = 0, pageHeight = 0;
    const uint8_t* page = GraphicsHiResPage(pageWidth, pageHeight);
    if (page != nullptr)
        ShadeOverlay(page, pageWidth, k, frame.windowLeft * k, frame.windowTop * k, palette, frame, picture);
}
