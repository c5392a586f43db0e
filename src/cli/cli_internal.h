// What the files of the command-line module share among themselves: the
// parsed options of each form, the steps they have in common and the image
// writers. Nothing outside src/cli/ includes this header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "io/io.h"
#include "platform/platform.h"
#include "shade/shade.h"
#include "view/view.h"

// ---------------------------------------------------------------- options

// What stands behind the surface in `render`.
enum CliBackground {
    CliBackgroundAdapter,  // the adapter's background colour
    CliBackgroundBlack,
    CliBackgroundWhite,
    CliBackgroundTransparent,  // PNG only
};

// The answers of `render`.
struct CliRenderOptions {
    std::string input, output;
    int scale = 2;                // K, 1..8
    int isoLines = 0;             // replaces the file's count when not 0 (2..100)
    int samples = 0;              // replaces the file's count when not 0 (2..1000)
    int driver = DriverVga;
    // The picture's look; the defaults give the wire frame of Redraw.
    ShadeStyle style = ShadeWire;
    int gridU = 0, gridV = 0;     // the shaded grid (2..2000 each); 0: the samples along a line each way
    int width = 0, height = 0;    // the picture's size (16..8192 each); 0: the view window at K
    bool colourByHeight = true;
    double lightAzimuth = ShadeLook{}.lightAzimuth;
    double lightElevation = ShadeLook{}.lightElevation;
    int antiAlias = 2;            // 1, 2 or 4
    CliBackground background = CliBackgroundAdapter;
    bool fit = false;
    ShadeAxes axes = ShadeAxesPlain;
};

// The answers of `mesh`.
struct CliMeshOptions {
    std::string input, output;
    MeshExportOptions mesh;
};

// Read the arguments after the form's name; empty, or what is wrong with them.
std::string CliParseRender(int argc, char** argv, CliRenderOptions& options);
std::string CliParseMesh(int argc, char** argv, CliMeshOptions& options);

// The usage of every form, as --help prints it.
extern const char CliHelpText[];
// Says what is wrong and the usage line of form on the error stream; CliUsage.
int CliUsageError(const char* form, const std::string& problem);
// Writes "name: message" (or "name:line: message") on the error stream.
void CliReport(const std::string& name, int line, const std::string& message);
// Writes a report that names its file itself (the configuration reader's, a
// mesh writer's) as one line on the error stream, whatever line ends it had.
void CliReportText(std::string report);

// ---------------------------------------------------------------- the forms

int CliRender(const CliRenderOptions& options, const char* programPath);
int CliMesh(const CliMeshOptions& options, const char* programPath);

// The surface of one run; its trees are released with it.
struct CliSurface {
    SurfaceState state;
    CliSurface() = default;
    CliSurface(const CliSurface&) = delete;
    CliSurface& operator=(const CliSurface&) = delete;
    ~CliSurface()
    {
        for (ExprTree*& tree : state.Trees) {
            ExprFree(tree);
            tree = nullptr;
        }
    }
};

// Reads the configuration as start-up does (silently when there is none), then
// the function file strictly, into surface and settings, with the canonical
// texts; CliWritten, or CliFileError after reporting what is wrong.
int CliLoadSurface(const char* programPath, const std::string& input, SurfaceState& surface,
                   SamplingSettings& settings);

// ---------------------------------------------------------------- pictures

// A picture of colour indices row by row, with the colours they stand for;
// or, when rgba is not empty, in true colour.
struct CliPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;          // width x height indices
    std::vector<GraphicsColour> palette;  // the adapter's colours, 2, 4 or 16 of them
    std::vector<ShadeRgba> rgba;          // width x height colours
};

// The image formats, by the output's extension.
enum CliImageFormat {
    CliPng,
    CliGif,
    CliPpm,
};

// Writes the picture to path; false, with the report in message, when the
// file cannot be created or written.
bool CliWritePicture(const CliPicture& picture, CliImageFormat format, const std::string& path,
                     std::string& message);

// The extension of the last part of path, lower case, from its "." ("" for none).
std::string CliExtension(const std::string& path);
