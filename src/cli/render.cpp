// `render`: the picture Redraw draws, the view window alone, drawn in memory
// at K times the adapter's resolution and written as an image.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "cli/cli_internal.h"
#include "config/config.h"
#include "expr/expr.h"
#include "ui/ui.h"

namespace {

CliImageFormat CliImageFormatOf(const std::string& path)
{
    const std::string extension = CliExtension(path);
    if (extension == ".gif")
        return CliGif;
    if (extension == ".ppm")
        return CliPpm;
    return CliPng;
}

// The view window of the K-times page, with the adapter's colours.
CliPicture CliTakeViewWindow()
{
    CliPicture picture;
    int pageWidth = 0, pageHeight = 0;
    const uint8_t* page = GraphicsHiResPage(pageWidth, pageHeight);
    const int k = GraphicsHiResScale();
    const ViewportSettings view = GrNoteViewport();
    if (page == nullptr || k == 0)
        return picture;
    picture.width = (view.right - view.left + 1) * k;
    picture.height = (view.bottom - view.top + 1) * k;
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            picture.pixels[static_cast<std::size_t>(y) * picture.width + x] =
                page[static_cast<std::size_t>(view.top * k + y) * pageWidth + view.left * k + x];
    for (int index = 0; index <= getmaxcolor(); ++index)
        picture.palette.push_back(GraphicsShownColour(index));
    return picture;
}

// How much taller than its width a screen pixel becomes in a true-colour
// picture. The adapters whose pixels are not square (CGA, EGA, Hercules) are
// written with square pixels, each screen pixel stretched down as far as
// makes the view's units as tall as they are wide: a sphere is round.
double CliPixelHeight()
{
    return GrGetState().aspectRatio != 1.0 ? GrViewPixelAspect() : 1.0;
}

// The picture in true colour, at K or scaled to the size asked for.
CliPicture CliComposePicture(const CliRenderOptions& options, SurfaceState& surface, const SamplingSettings& settings)
{
    ShadeViewOptions view;
    view.look.style = options.style;
    view.look.colourByHeight = options.colourByHeight;
    view.look.lightAzimuth = options.lightAzimuth;
    view.look.lightElevation = options.lightElevation;
    view.look.antiAlias = options.antiAlias;
    constexpr ShadeRgba black{0, 0, 0, 255}, white{255, 255, 255, 255}, clear{0, 0, 0, 0};
    constexpr ShadeRgba backgrounds[] = {black, black, white, clear};
    view.look.background = backgrounds[options.background];
    view.adapterBackground = options.background == CliBackgroundAdapter;
    view.gridU = options.gridU;
    view.gridV = options.gridV;
    view.axes = options.axes;
    const double tall = CliPixelHeight();
    double scale = GraphicsHiResScale();
    if (options.width != 0) {
        scale = ShadeFitScale(options.width, options.height, tall);
        view.width = options.width;
        view.height = options.height;
    } else {
        ShadeWindowSize(scale, scale * tall, view.width, view.height);
    }
    view.scaleX = scale;
    view.scaleY = scale * tall;
    ShadePicture shaded;
    ShadeViewPicture(surface, settings, view, shaded);

    CliPicture picture;
    picture.width = shaded.width;
    picture.height = shaded.height;
    picture.rgba = std::move(shaded.pixels);
    for (int index = 0; index <= getmaxcolor(); ++index)
        picture.palette.push_back(GraphicsShownColour(index));
    return picture;
}

// The options that need no true colour: the adapter's own picture.
bool CliPalettePicture(const CliRenderOptions& options)
{
    return options.style == ShadeWire && options.width == 0 && options.background == CliBackgroundAdapter &&
           options.axes == ShadeAxesPlain;
}

}  // namespace

int CliRender(const CliRenderOptions& options, const char* programPath)
{
    CliSurface surface;
    SamplingSettings settings;
    if (const int status = CliLoadSurface(programPath, options.input, surface.state, settings))
        return status;
    if (options.isoLines != 0)
        settings.NumOfIsoLines = static_cast<int16_t>(options.isoLines);
    if (options.samples != 0)
        settings.NumOfSamples = static_cast<int16_t>(options.samples);
    if (IsoLineSizeTables(surface.state.ULines, surface.state.VLines, settings.NumOfIsoLines,
                          settings.NumOfSamples) < settings.NumOfIsoLines) {
        CliReport(options.input, 0, "Not enough memory for the iso-lines");
        return CliFileError;
    }

    PlatformSetHeadless(true);
    GraphicsSetHiResScale(options.scale);
    GrInit(static_cast<int16_t>(options.driver));
    if (options.width != 0) {
        // The page is drawn at the scale nearest above the picture's, so that
        // its text and axes are never blown up by more than they need.
        const double fit = ShadeFitScale(options.width, options.height, CliPixelHeight());
        GraphicsSetHiResScale(std::clamp(static_cast<int>(std::ceil(fit)), 1, 8));
    }
    bool drawn = ViewDrawPicture(surface.state, settings);
    if (drawn && options.fit && ViewFitToWindow(surface.state, settings))
        drawn = ViewDrawPicture(surface.state, settings);
    const char* fault = drawn ? nullptr : FpeTakeMessage();
    // The division flag is read (and cleared) whatever happened.
    const bool divByZero = ExprEvalError() == EvalErrDivByZero;
    CliPicture picture;
    if (drawn && !divByZero)
        picture = CliPalettePicture(options) ? CliTakeViewWindow() : CliComposePicture(options, surface.state, settings);
    GrClose();

    if (!drawn || divByZero) {
        CliReport(options.input, 0, fault != nullptr ? fault : divByZero ? "Div by zero" : "Math fault");
        return CliMathFault;
    }
    std::string message;
    if (!CliWritePicture(picture, CliImageFormatOf(options.output), options.output, message)) {
        CliReport(options.output, 0, message);
        return CliFileError;
    }
    return CliWritten;
}
