// The command line of the added forms: their options, the checks of each
// value, the usage lines and the help text.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/cli_internal.h"

namespace {

// A value of an option by the name the user types.
template <typename Value>
struct CliName {
    // The table's spelling is matched whole and by case, so "VGA" does not find "vga".
    const char* name;
    Value value;
};

// Sets value to the entry of names called name; false when none is.
template <typename Value, std::size_t Count>
bool CliFindName(const CliName<Value> (&names)[Count], const std::string& name, Value& value)
{
    // Tables are a handful of entries, searched in order. value is written on a match alone, so a
    // failed lookup leaves the caller's setting as it was.
    for (const CliName<Value>& entry : names)
        if (name == entry.name) {
            value = entry.value;
            return true;
        }
    return false;
}

// The adapters `render` can draw on.
constexpr CliName<int> CliDrivers[] = {
    {"cga", DriverCga},           {"ega", DriverEga},   {"ega64", DriverEga64},
    {"egamono", DriverEgaMono},   {"hercules", DriverHercules}, {"vga", DriverVga},
};

// The ranges of the values, as Set Parameters and the polygon writer take them
// (the grid goes as far as the sampling).
constexpr int CliMaxScale = 8;
// Both ends of each range belong to it. CliParseCount and CliParsePair take them as low and high;
// the help text spells the same numbers out by hand, so a change here has to be made there too.
constexpr int CliMinIsoLines = 2, CliMaxIsoLines = 100;
constexpr int CliMinSamples = 2, CliMaxSamples = 1000;
constexpr int CliMinGrid = 2, CliMaxGrid = 1000;
// render's own --grid range, wider than the one mesh uses. The --grid problem text in
// CliParseRender repeats 2 and 2000 as plain text.
constexpr int CliMinShadeGrid = 2, CliMaxShadeGrid = 2000;
constexpr int CliMinSize = 16, CliMaxSize = 8192;

constexpr CliName<CliBackground> CliBackgrounds[] = {
    {"black", CliBackgroundBlack}, {"white", CliBackgroundWhite}, {"transparent", CliBackgroundTransparent}};

constexpr CliName<ShadeAxes> CliAxesNames[] = {{"plain", ShadeAxesPlain}, {"box", ShadeAxesBox}, {"none", ShadeAxesNone}};

// One entry per form. form is the key CliUsageError looks for, and line carries its own line
// breaks because it is printed as it stands.
struct CliUsageLine {
    const char* form;
    const char* line;
};
constexpr CliUsageLine CliUsageLines[] = {
    {"render", "usage: varilume render FILE.fun -o OUT.png|.gif|.ppm [--scale K] [--iso N] [--samples M]\n"
               "                       [--driver cga|ega|ega64|egamono|hercules|vga]\n"
               "                       [--style wire|hidden|shaded|shaded+wire] [--grid NUxNV] [--size WxH]\n"
               "                       [--colour height|uniform] [--light AZ,EL] [--aa 1|2|4]\n"
               "                       [--background black|white|transparent] [--fit] [--axes plain|box|none]\n"},
    {"mesh", "usage: varilume mesh FILE.fun -o OUT.obj|.stl|.ply|.glb|.3mf [--grid NUxNV]\n"
             "                     [--closed u|v|uv] [--normals] [--flip] [--colour height] [--thicken T]\n"
             "                     [--thicken-side both|out|in] [--strict] [--fit-mm L]\n"
             "       varilume mesh FILE.fun --polygon-file OUT [--grid NUxNV] [--closed u|v|uv]\n"
             "                     [--normals] [--flip]\n"},
};

// A whole argument of decimal digits whose value lies in low..high.
bool CliParseCount(const char* text, int low, int high, int& value)
{
    // At most 9 characters: 999999999 still fits a 32-bit long, so strtol below cannot overflow.
    // The limit counts leading zeros too, so 0000000008 is refused although its value is 8.
    if (text == nullptr || *text == '\0' || std::strlen(text) > 9)
        return false;
    // strtol by itself would accept leading spaces, a sign and trailing text. Requiring digits
    // throughout rules these out, so its end pointer need not be looked at. The cast is needed
    // because isdigit is undefined for negative char values.
    for (const char* c = text; *c != '\0'; ++c)
        if (!std::isdigit(static_cast<unsigned char>(*c)))
            return false;
    const long parsed = std::strtol(text, nullptr, 10);
    if (parsed < low || parsed > high)
        return false;
    // Reached only when every check has passed: a refused argument leaves value alone.
    value = static_cast<int>(parsed);
    return true;
}

// Two whole numbers in low..high joined by an x, as in 640x480.
bool CliParsePair(const std::string& text, int low, int high, int& first, int& second)
{
    // The first x splits the text: 640x480 gives "640" and "480". In 640x480x2 the second part is
    // "480x2", which CliParseCount refuses at its x. An empty side is refused as well. When just
    // the second part is wrong, first has already been stored, so the caller must not use the pair
    // after false.
    const std::size_t by = text.find_first_of("xX");
    return by != std::string::npos && CliParseCount(text.substr(0, by).c_str(), low, high, first) &&
           CliParseCount(text.substr(by + 1).c_str(), low, high, second);
}

// "AZ,EL": two decimal numbers, the elevation from -90 to 90 degrees.
bool CliParseLight(const std::string& text, double& azimuth, double& elevation)
{
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos)
        return false;
    // Reads one side of the comma. -30,35 is cut into "-30" and "35"; a second comma stays in the
    // elevation's part and fails the character test.
    const auto number = [](const std::string& part, double& value) {
        // strtod also reads leading spaces, hexadecimal, "inf" and "nan". Letting through just the
        // characters of decimal notation keeps these out.
        if (part.empty() || part.find_first_not_of("+-.0123456789eE") != std::string::npos)
            return false;
        char* end = nullptr;
        value = std::strtod(part.c_str(), &end);
        // The whole part must have been used: "1e" stops before the e, and a lone "-" converts
        // nothing, so both fail. 1e999 overflows to infinity and is refused by isfinite.
        return *end == '\0' && std::isfinite(value);
    };
    // The limits are tested after both numbers are stored, so azimuth and elevation may have
    // changed even when the result is false. Azimuth may go a full turn either way, 360 included.
    return number(text.substr(0, comma), azimuth) && number(text.substr(comma + 1), elevation) &&
           std::fabs(azimuth) <= 360.0 && std::fabs(elevation) <= 90.0;
}

// A whole argument that is a finite decimal number above 0.
bool CliParseLength(const std::string& text, double& value)
{
    // strtod would skip leading white space and then report the whole text as read, so it has to
    // be caught before the call.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])))
        return false;
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    // A unit after the number, as in 2mm, leaves end on the first m and is refused. Zero and
    // negative lengths fail too, which lets CliParseMesh read a thicken or fitMm above 0 as "the
    // option was given".
    if (end == nullptr || *end != '\0' || !std::isfinite(parsed) || !(parsed > 0.0))
        return false;
    value = parsed;
    return true;
}

constexpr CliName<MeshThickenSide> CliMeshSides[] = {
    {"both", MeshThickenBoth}, {"out", MeshThickenOut}, {"in", MeshThickenIn}};

// Builds the message from the same constants the check uses, so the two cannot drift apart:
// "--scale", 1 and 8 give "--scale takes a whole number from 1 to 8".
std::string CliRangeProblem(const char* option, int low, int high)
{
    return std::string(option) + " takes a whole number from " + std::to_string(low) + " to " +
           std::to_string(high);
}

// Walks the arguments of a form: the one file name, "-o OUT", and the options
// that option takes (a value in the next argument or after "=").
class CliArguments {
public:
    // The argument array is kept by pointer, not copied, so it must outlive this object.
    CliArguments(int argc, char** argv) : argc_(argc), argv_(argv) {}

    // The next option or name; false at the end.
    bool Next(std::string& argument)
    {
        if (index_ >= argc_)
            return false;
        argument = argv_[index_++];
        // Cleared for each argument, or the value of --scale=3 would still be there for an option
        // that follows it.
        inlineValue_.clear();
        hasInline_ = false;
        const std::size_t equals = argument.find('=');
        // --scale=3 becomes the option --scale with the value 3 held back for Value(). The split
        // is at the first equals sign, so --polygon-file=a=b names the file a=b. Words without the
        // two dashes stay whole: a function file may have = in its name, and -o=x ends up as an
        // unknown option.
        if (argument.rfind("--", 0) == 0 && equals != std::string::npos) {
            inlineValue_ = argument.substr(equals + 1);
            hasInline_ = true;
            argument.erase(equals);
        }
        return true;
    }
    // The value of the option just read; false when there is none.
    bool Value(std::string& value)
    {
        // A value after = wins and uses up no further argument. It counts as present even when
        // empty, as in --scale=, so refusing empty text is left to the caller.
        if (hasInline_) {
            value = inlineValue_;
            return true;
        }
        if (index_ >= argc_)
            return false;
        // The next argument is taken whatever it looks like. That is what lets --light -30,35
        // work, and it also means that --scale --fit reads --fit as the scale and fails there.
        value = argv_[index_++];
        return true;
    }
    // Lets options that are plain switches turn down a value, as in --fit=yes, rather than ignore
    // it.
    bool HasInlineValue() const { return hasInline_; }

private:
    int argc_;
    char** argv_;
    int index_ = 2;  // after the program and the form's name
    std::string inlineValue_;
    bool hasInline_ = false;
};

// Takes the arguments every form has: the file name and -o. True when
// argument was one of them; problem set when it was wrong.
bool CliCommonArgument(CliArguments& arguments, const std::string& argument, std::string& input,
                       std::string& output, std::string& problem)
{
    if (argument == "-o") {
        // The name goes straight into output, so when -o is given twice the last one counts.
        if (!arguments.Value(output) || output.empty())
            problem = "-o needs the name of the file to write";
        // True even when problem was set: the argument was recognised, and the caller's loop ends
        // on the problem.
        return true;
    }
    // Anything else that starts with a dash is left to the form's own options, a lone "-"
    // included. An empty argument goes on as a file name, and CliCheckCommon finds it if nothing
    // replaces it.
    if (!argument.empty() && argument[0] == '-')
        return false;
    if (!input.empty())
        problem = "one function file only: " + argument;
    input = argument;
    return true;
}

// Called once all arguments are read, since the file name and -o may come in either order. Returns
// an empty string when both are there; a missing function file is named before a missing output.
std::string CliCheckCommon(const std::string& input, const std::string& output)
{
    if (input.empty())
        return "no function file given";
    if (output.empty())
        return "no output file given (-o OUT)";
    return {};
}

}  // namespace

// The literals join into one string at compile time, which needs VARILUME_VERSION to be a string
// literal as well. Options, ranges and choices are written out here separately from CliUsageLines
// and the parsers' tables, so a new option has to be added in each place.
const char CliHelpText[] =
    "Varilume " VARILUME_VERSION " - an interactive plotter of parametric surfaces\n"
    "\n"
    "Usage:\n"
    "  varilume [-z]      the interactive program; -z lists the configuration and ends\n"
    "  varilume render FILE.fun -o OUT.png|.gif|.ppm [--scale K] [--iso N] [--samples M]\n"
    "                  [--driver cga|ega|ega64|egamono|hercules|vga]\n"
    "                  [--style wire|hidden|shaded|shaded+wire] [--grid NUxNV] [--size WxH]\n"
    "                  [--colour height|uniform] [--light AZ,EL] [--aa 1|2|4]\n"
    "                  [--background black|white|transparent] [--fit] [--axes plain|box|none]\n"
    "  varilume mesh FILE.fun -o OUT.obj|.stl|.ply|.glb|.3mf [--grid NUxNV]\n"
    "                [--closed u|v|uv] [--normals] [--flip] [--colour height] [--thicken T]\n"
    "                [--thicken-side both|out|in] [--strict] [--fit-mm L]\n"
    "  varilume mesh FILE.fun --polygon-file OUT [--grid NUxNV] [--closed u|v|uv]\n"
    "                [--normals] [--flip]\n"
    "  varilume --help | --version\n"
    "\n"
    "render draws the picture of Redraw (axes, iso-lines, captions), the view window\n"
    "  alone, on the adapter chosen (default vga) at K times its resolution (K from 1\n"
    "  to 8, default 2). --iso N (2..100) and --samples M (2..1000) replace the file's\n"
    "  counts. PNG and GIF files keep the adapter's palette; PPM is binary RGB.\n"
    "  --style hidden draws the iso-lines without the parts behind the surface;\n"
    "  shaded draws the lit, opaque surface (coloured by --colour, lit from --light,\n"
    "  default -30,35: azimuth right of the line of sight, elevation above it) on a\n"
    "  grid of NU x NV points (2..2000 each, default the samples of a line each way)\n"
    "  with --aa N x N samples a pixel (default 2); shaded+wire adds the visible\n"
    "  iso-lines. Shaded pictures are true colour: .png or .ppm. --size WxH (16..8192\n"
    "  each) scales the view window to fit the picture, centred. --fit scales and\n"
    "  moves the view so the surface fills the view window. --background sets what\n"
    "  stands behind the surface (transparent in .png only); --axes box draws a box\n"
    "  around the surface with numbered ticks instead of the axes, none neither.\n"
    "  On cga and hercules the true-colour pictures have square pixels.\n"
    "mesh samples the surface on a grid of NU x NV points (each 2..1000, default 50x50):\n"
    "  .obj  points (each written so that it reads back the same), faces, vn lines\n"
    "  .stl  binary, each triangle with its face normal\n"
    "  .ply  binary little-endian PLY: points, normals, colours, faces\n"
    "  .glb  glTF 2.0 binary: positions, normals, colours, indices, double-sided\n"
    "  .3mf  the slicers' 3D Manufacturing Format package, in millimetres\n"
    "  --polygon-file OUT  the polygon file of Save Function, and its .mat beside it\n"
    "  --closed u, v or uv makes that direction's NU (NV) rows distinct and joins\n"
    "  the last to the first; a direction whose last row meets its first is joined\n"
    "  without it. Rows that collapse to a point (poles, apexes) are one point;\n"
    "  nothing else is joined. A closed surface is wound outward. --normals writes\n"
    "  unit normals (the faces' where the surface has none); --flip reverses them\n"
    "  and the winding. --colour height colours .ply and .glb points by height.\n"
    "  --thicken T makes a solid T thick: the surface offset by T/2 to each side\n"
    "  (--thicken-side out or in: all of T to one side, which --flip turns), an\n"
    "  open surface's rims closed; --strict refuses an offset that folds over.\n"
    "  --fit-mm L scales the result so that the longest side of its box is L mm\n"
    "  (.glb in metres), T then in millimetres too.\n"
    "\n"
    "The function file is read as Get Function reads it, with its .mat beside it; the\n"
    "configuration file as at start-up, silently when there is none. Nothing is\n"
    "printed on success.\n"
    "\n"
    "Exit status:\n"
    "  0  written\n"
    "  1  wrong usage; the problem and the usage line on the error stream\n"
    "  2  a file that cannot be read, parsed or written, reported as\n"
    "     FILE:LINE: MESSAGE (a line of the file) or FILE: MESSAGE (the whole file);\n"
    "     a mesh with no triangle or a coordinate its format cannot hold\n"
    "  3  a math fault while sampling, reported as FILE: MESSAGE (and for a mesh\n"
    "     the u and v where it happened); nothing is written\n";

// A form that has no entry in CliUsageLines gets the problem line without any usage. The returned
// status lets a caller report and leave in one statement.
int CliUsageError(const char* form, const std::string& problem)
{
    std::fprintf(stderr, "varilume: %s\n", problem.c_str());
    for (const CliUsageLine& usage : CliUsageLines)
        if (std::strcmp(usage.form, form) == 0)
            std::fputs(usage.line, stderr);
    return CliUsage;
}

void CliReport(const std::string& name, int line, const std::string& message)
{
    if (line > 0)
        std::fprintf(stderr, "%s:%d: %s\n", name.c_str(), line, message.c_str());
    else
        std::fprintf(stderr, "%s: %s\n", name.c_str(), message.c_str());
}

// Taken by value because it is trimmed here. However many line breaks the text ends with, exactly
// one is printed; an empty text prints an empty line.
void CliReportText(std::string report)
{
    while (!report.empty() && report.back() == '\n')
        report.pop_back();
    std::fprintf(stderr, "%s\n", report.c_str());
}

std::string CliExtension(const std::string& path)
{
    // The last dot counts only if it is in the file name itself: out.d/part has its dot before the
    // slash and so has no extension. out/Part.STL gives ".stl", dot included, which is the form
    // the callers compare with.
    const std::size_t separator = path.find_last_of('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator))
        return {};
    std::string extension = path.substr(dot);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// Returns the first problem found, or an empty string when options can be used. Settings whose
// options are not given keep what the caller's options held. After a problem, options may be
// partly filled.
std::string CliParseRender(int argc, char** argv, CliRenderOptions& options)
{
    CliArguments arguments(argc, argv);
    std::string argument, value, problem;
    // A problem ends the loop at once, so the message is about the first wrong argument and later
    // ones are not looked at.
    while (problem.empty() && arguments.Next(argument)) {
        if (CliCommonArgument(arguments, argument, options.input, options.output, problem))
            continue;
        if (argument == "--scale") {
            // A missing value and a bad one get the same message. Value() must come first in the
            // condition: it fills the text that the second half parses.
            if (!arguments.Value(value) || !CliParseCount(value.c_str(), 1, CliMaxScale, options.scale))
                problem = CliRangeProblem("--scale", 1, CliMaxScale);
        } else if (argument == "--iso") {
            if (!arguments.Value(value) ||
                !CliParseCount(value.c_str(), CliMinIsoLines, CliMaxIsoLines, options.isoLines))
                problem = CliRangeProblem("--iso", CliMinIsoLines, CliMaxIsoLines);
        } else if (argument == "--samples") {
            if (!arguments.Value(value) ||
                !CliParseCount(value.c_str(), CliMinSamples, CliMaxSamples, options.samples))
                problem = CliRangeProblem("--samples", CliMinSamples, CliMaxSamples);
        } else if (argument == "--driver") {
            if (!arguments.Value(value) || !CliFindName(CliDrivers, value, options.driver))
                problem = "--driver takes cga, ega, ega64, egamono, hercules or vga";
        } else if (argument == "--style") {
            if (!arguments.Value(value) || !ShadeStyleFromName(value.c_str(), options.style))
                problem = "--style takes wire, hidden, shaded or shaded+wire";
        } else if (argument == "--grid") {
            if (!arguments.Value(value) ||
                !CliParsePair(value, CliMinShadeGrid, CliMaxShadeGrid, options.gridU, options.gridV))
                problem = "--grid takes NUxNV, each a whole number from 2 to 2000";
        } else if (argument == "--size") {
            if (!arguments.Value(value) || !CliParsePair(value, CliMinSize, CliMaxSize, options.width, options.height))
                problem = "--size takes WxH, each a whole number from 16 to 8192";
        } else if (argument == "--colour") {
            // Tested the other way round from its neighbours: past this condition the value is one
            // of two words, so comparing with "height" settles both.
            if (arguments.Value(value) && (value == "height" || value == "uniform"))
                options.colourByHeight = value == "height";
            else
                problem = "--colour takes height or uniform";
        } else if (argument == "--light") {
            if (!arguments.Value(value) || !CliParseLight(value, options.lightAzimuth, options.lightElevation))
                problem = "--light takes AZIMUTH,ELEVATION in degrees (elevation -90 to 90)";
        } else if (argument == "--aa") {
            if (!arguments.Value(value) || (value != "1" && value != "2" && value != "4"))
                problem = "--aa takes 1, 2 or 4";
            else
                options.antiAlias = value[0] - '0';
        } else if (argument == "--background") {
            if (!arguments.Value(value) || !CliFindName(CliBackgrounds, value, options.background))
                problem = "--background takes black, white or transparent";
        } else if (argument == "--axes") {
            if (!arguments.Value(value) || !CliFindName(CliAxesNames, value, options.axes))
                problem = "--axes takes plain, box or none";
        } else if (argument == "--fit" && !arguments.HasInlineValue()) {
            options.fit = true;
        } else {
            // The value after = has been cut off by now, so --fit=1 is reported as unknown option
            // --fit.
            problem = "unknown option " + argument;
        }
    }
    // From here on come the checks that need the whole command line. Each step runs only while
    // there is no problem, so the earliest message is kept.
    if (problem.empty())
        problem = CliCheckCommon(options.input, options.output);
    if (problem.empty()) {
        // The extension alone decides the file type. Wire and hidden pictures may go to .gif; the
        // two shaded styles may not. A shaded .gif with a transparent background is told about the
        // shading, because that test comes first.
        const std::string extension = CliExtension(options.output);
        if (extension != ".png" && extension != ".gif" && extension != ".ppm")
            problem = "the picture is written as .png, .gif or .ppm, not " + options.output;
        else if (extension == ".gif" && (options.style == ShadeShaded || options.style == ShadeShadedWire))
            problem = "a shaded picture is true colour: write it as .png or .ppm, not .gif";
        else if (extension != ".png" && options.background == CliBackgroundTransparent)
            problem = "--background transparent needs a .png picture";
    }
    return problem;
}

std::string CliParseMesh(int argc, char** argv, CliMeshOptions& options)
{
    MeshExportOptions& mesh = options.mesh;
    CliArguments arguments(argc, argv);
    std::string argument, value, problem, polygonFile;
    // Remembers that --thicken-side was given at all. The chosen side alone could not tell that
    // from an untouched setting, and the checks at the end need to know.
    bool thickenSide = false;
    while (problem.empty() && arguments.Next(argument)) {
        if (CliCommonArgument(arguments, argument, options.input, options.output, problem))
            continue;
        if (argument == "--grid") {
            if (!arguments.Value(value) || !CliParsePair(value, CliMinGrid, CliMaxGrid, mesh.nu, mesh.nv))
                problem = "--grid takes NUxNV, each a whole number from 2 to 1000";
        } else if (argument == "--closed") {
            // "vu" is taken as well as "uv". Both flags are set each time, so a later --closed
            // replaces an earlier one: u followed by v leaves only v closed.
            if (arguments.Value(value) && (value == "u" || value == "v" || value == "uv" || value == "vu")) {
                mesh.closedU = value.find('u') != std::string::npos;
                mesh.closedV = value.find('v') != std::string::npos;
            } else {
                problem = "--closed takes u, v or uv";
            }
        } else if (argument == "--polygon-file") {
            // Empty names are refused here, so after the loop a polygonFile that is not empty
            // means the option was given.
            if (!arguments.Value(polygonFile) || polygonFile.empty())
                problem = "--polygon-file needs the name of the file to write";
        } else if (argument == "--colour") {
            if (arguments.Value(value) && value == "height")
                mesh.colourHeight = true;
            else
                problem = "--colour takes height";
        } else if (argument == "--thicken") {
            if (!arguments.Value(value) || !CliParseLength(value, mesh.thicken))
                problem = "--thicken takes a thickness above 0";
        } else if (argument == "--thicken-side") {
            thickenSide = true;
            if (!arguments.Value(value) || !CliFindName(CliMeshSides, value, mesh.thickenSide))
                problem = "--thicken-side takes both, out or in";
        } else if (argument == "--fit-mm") {
            if (!arguments.Value(value) || !CliParseLength(value, mesh.fitMm))
                problem = "--fit-mm takes a length above 0 in millimetres";
        } else if ((argument == "--normals" || argument == "--flip" || argument == "--strict") &&
                   !arguments.HasInlineValue()) {
            (argument == "--normals" ? mesh.normals : argument == "--flip" ? mesh.flip : mesh.strict) = true;
        } else {
            problem = "unknown option " + argument;
        }
    }
    // Has to come before CliCheckCommon: the polygon file's name becomes the output, which would
    // otherwise be reported as missing. Setting the format here also skips the choice by extension
    // below, so this file may have any name.
    if (problem.empty() && !polygonFile.empty()) {
        if (!options.output.empty())
            problem = "give -o OUT or --polygon-file OUT, not both";
        options.output = polygonFile;
        mesh.format = MeshPolygonFile;
    }
    if (problem.empty())
        problem = CliCheckCommon(options.input, options.output);
    if (problem.empty() && mesh.format != MeshPolygonFile) {
        const std::string extension = CliExtension(options.output);
        if (extension == ".obj")
            mesh.format = MeshObj;
        else if (extension == ".stl")
            mesh.format = MeshStl;
        else if (extension == ".ply")
            mesh.format = MeshPly;
        else if (extension == ".glb")
            mesh.format = MeshGlb;
        else if (extension == ".3mf")
            mesh.format = Mesh3mf;
        else
            problem = "the mesh is written as .obj, .stl, .ply, .glb or .3mf, not " + options.output;
    }
    // Two rows joined last to first would give two strips between the same pair of rows, hence
    // three. Checked after the loop because --grid may follow --closed. With --grid 2x50, --closed
    // u is refused and --closed v passes.
    if (problem.empty() && ((mesh.closedU && mesh.nu < 3) || (mesh.closedV && mesh.nv < 3)))
        problem = "--closed needs at least 3 grid points in the closed direction";
    if (problem.empty() && mesh.format == MeshPolygonFile) {
        // Save Function's file knows none of the added steps, and turns only its normals round.
        if (mesh.colourHeight || mesh.thicken > 0.0 || thickenSide || mesh.strict || mesh.fitMm > 0.0)
            problem = "--polygon-file writes Save Function's grid: --colour, --thicken, --thicken-side, "
                      "--strict and --fit-mm do not apply";
        else if (mesh.flip && !mesh.normals)
            problem = "--flip for --polygon-file turns the normals round: it needs --normals";
    }
    // The polygon file has been turned down with --colour already, so this speaks of the formats
    // chosen by extension: .obj, .stl and .3mf are refused.
    if (problem.empty() && mesh.colourHeight && mesh.format != MeshPly && mesh.format != MeshGlb)
        problem = "--colour height is written in .ply and .glb";
    // Both options only shape the thickening, so without a thickness they are refused rather than
    // dropped in silence.
    if (problem.empty() && (thickenSide || mesh.strict) && !(mesh.thicken > 0.0))
        problem = "--thicken-side and --strict go with --thicken T";
    return problem;
}
