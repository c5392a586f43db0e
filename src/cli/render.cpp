// `render`: the picture Redraw draws, the view window alone, drawn in memory
// at K times the adapter's resolution and written as an image.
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
    const bool drawn = ViewDrawPicture(surface.state, settings);
    const char* fault = drawn ? nullptr : FpeTakeMessage();
    // The division flag is read (and cleared) whatever happened.
    const bool divByZero = ExprEvalError() == EvalErrDivByZero;
    const CliPicture picture = CliTakeViewWindow();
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
