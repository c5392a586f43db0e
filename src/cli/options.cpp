// The command line of the added forms: their options, the checks of each
// value, the usage lines and the help text.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/cli_internal.h"

namespace {

// The adapters `render` can draw on, by the names the user types.
struct CliDriverName {
    const char* name;
    int driver;
};
constexpr CliDriverName CliDrivers[] = {
    {"cga", DriverCga},           {"ega", DriverEga},   {"ega64", DriverEga64},
    {"egamono", DriverEgaMono},   {"hercules", DriverHercules}, {"vga", DriverVga},
};

// The ranges of the values, as Set Parameters and the polygon writer take them
// (the grid goes as far as the sampling).
constexpr int CliMaxScale = 8;
constexpr int CliMinIsoLines = 2, CliMaxIsoLines = 100;
constexpr int CliMinSamples = 2, CliMaxSamples = 1000;
constexpr int CliMinGrid = 2, CliMaxGrid = 1000;

struct CliUsageLine {
    const char* form;
    const char* line;
};
constexpr CliUsageLine CliUsageLines[] = {
    {"render", "usage: varilume render FILE.fun -o OUT.png|.gif|.ppm [--scale K] [--iso N] [--samples M]\n"
               "                       [--driver cga|ega|ega64|egamono|hercules|vga]\n"},
    {"mesh", "usage: varilume mesh FILE.fun -o OUT.obj|.stl|.ply [--grid NUxNV] [--closed u|v|uv]\n"
             "                     [--normals] [--flip]\n"},
};

// A whole argument of decimal digits whose value lies in low..high.
bool CliParseCount(const char* text, int low, int high, int& value)
{
    if (text == nullptr || *text == '\0' || std::strlen(text) > 9)
        return false;
    for (const char* c = text; *c != '\0'; ++c)
        if (!std::isdigit(static_cast<unsigned char>(*c)))
            return false;
    const long parsed = std::strtol(text, nullptr, 10);
    if (parsed < low || parsed > high)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

std::string CliRangeProblem(const char* option, int low, int high)
{
    return std::string(option) + " takes a whole number from " + std::to_string(low) + " to " +
           std::to_string(high);
}

// Walks the arguments of a form: the one file name, "-o OUT", and the options
// that option takes (a value in the next argument or after "=").
class CliArguments {
public:
    CliArguments(int argc, char** argv) : argc_(argc), argv_(argv) {}

    // The next option or name; false at the end.
    bool Next(std::string& argument)
    {
        if (index_ >= argc_)
            return false;
        argument = argv_[index_++];
        inlineValue_.clear();
        hasInline_ = false;
        const std::size_t equals = argument.find('=');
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
        if (hasInline_) {
            value = inlineValue_;
            return true;
        }
        if (index_ >= argc_)
            return false;
        value = argv_[index_++];
        return true;
    }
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
        if (!arguments.Value(output) || output.empty())
            problem = "-o needs the name of the file to write";
        return true;
    }
    if (!argument.empty() && argument[0] == '-')
        return false;
    if (!input.empty())
        problem = "one function file only: " + argument;
    input = argument;
    return true;
}

std::string CliCheckCommon(const std::string& input, const std::string& output)
{
    if (input.empty())
        return "no function file given";
    if (output.empty())
        return "no output file given (-o OUT)";
    return {};
}

}  // namespace

const char CliHelpText[] =
    "Varilume " VARILUME_VERSION " - an interactive plotter of parametric surfaces\n"
    "\n"
    "Usage:\n"
    "  varilume [-z]      the interactive program; -z lists the configuration and ends\n"
    "  varilume render FILE.fun -o OUT.png|.gif|.ppm [--scale K] [--iso N] [--samples M]\n"
    "                  [--driver cga|ega|ega64|egamono|hercules|vga]\n"
    "  varilume mesh FILE.fun -o OUT.obj|.stl|.ply [--grid NUxNV] [--closed u|v|uv]\n"
    "                [--normals] [--flip]\n"
    "  varilume --help | --version\n"
    "\n"
    "render draws the picture of Redraw (axes, iso-lines, captions), the view window\n"
    "  alone, on the adapter chosen (default vga) at K times its resolution (K from 1\n"
    "  to 8, default 2). --iso N (2..100) and --samples M (2..1000) replace the file's\n"
    "  counts. PNG and GIF files keep the adapter's palette; PPM is binary RGB.\n"
    "mesh samples the surface on a grid of NU x NV points (each 2..1000, default 50x50):\n"
    "  .obj  points, faces on shared point numbers, vn lines with --normals\n"
    "  .stl  binary, each triangle with its face normal\n"
    "  .ply  the polygon file of Save Function, and its .mat file beside it\n"
    "  --closed u, v or uv joins the last row to the first (3 points or more there);\n"
    "  --normals writes the unit normals; --flip reverses them, and for .obj and .stl\n"
    "  the winding too. In .obj and .stl points that fall on the same place are one\n"
    "  point and triangles without area are left out, so a closed surface is whole.\n"
    "\n"
    "The function file is read as Get Function reads it, with its .mat beside it; the\n"
    "configuration file as at start-up, silently when there is none. Nothing is\n"
    "printed on success.\n"
    "\n"
    "Exit status:\n"
    "  0  written\n"
    "  1  wrong usage; the problem and the usage line on the error stream\n"
    "  2  a file that cannot be read, parsed or written, reported as\n"
    "     FILE:LINE: MESSAGE (a line of the file) or FILE: MESSAGE (the whole file)\n"
    "  3  a math fault while sampling, reported as FILE: MESSAGE; nothing is written\n";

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

void CliReportText(std::string report)
{
    while (!report.empty() && report.back() == '\n')
        report.pop_back();
    std::fprintf(stderr, "%s\n", report.c_str());
}

std::string CliExtension(const std::string& path)
{
    const std::size_t separator = path.find_last_of('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator))
        return {};
    std::string extension = path.substr(dot);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

std::string CliParseRender(int argc, char** argv, CliRenderOptions& options)
{
    CliArguments arguments(argc, argv);
    std::string argument, value, problem;
    while (problem.empty() && arguments.Next(argument)) {
        if (CliCommonArgument(arguments, argument, options.input, options.output, problem))
            continue;
        if (argument == "--scale") {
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
            bool known = false;
            if (arguments.Value(value))
                for (const CliDriverName& driver : CliDrivers)
                    if (value == driver.name) {
                        options.driver = driver.driver;
                        known = true;
                    }
            if (!known)
                problem = "--driver takes cga, ega, ega64, egamono, hercules or vga";
        } else {
            problem = "unknown option " + argument;
        }
    }
    if (problem.empty())
        problem = CliCheckCommon(options.input, options.output);
    if (problem.empty()) {
        const std::string extension = CliExtension(options.output);
        if (extension != ".png" && extension != ".gif" && extension != ".ppm")
            problem = "the picture is written as .png, .gif or .ppm, not " + options.output;
    }
    return problem;
}

std::string CliParseMesh(int argc, char** argv, CliMeshOptions& options)
{
    MeshExportOptions& mesh = options.mesh;
    CliArguments arguments(argc, argv);
    std::string argument, value, problem;
    while (problem.empty() && arguments.Next(argument)) {
        if (CliCommonArgument(arguments, argument, options.input, options.output, problem))
            continue;
        if (argument == "--grid") {
            const std::size_t by = arguments.Value(value) ? value.find_first_of("xX") : std::string::npos;
            if (by == std::string::npos ||
                !CliParseCount(value.substr(0, by).c_str(), CliMinGrid, CliMaxGrid, mesh.nu) ||
                !CliParseCount(value.substr(by + 1).c_str(), CliMinGrid, CliMaxGrid, mesh.nv))
                problem = "--grid takes NUxNV, each a whole number from 2 to 1000";
        } else if (argument == "--closed") {
            if (arguments.Value(value) && (value == "u" || value == "v" || value == "uv" || value == "vu")) {
                mesh.closedU = value.find('u') != std::string::npos;
                mesh.closedV = value.find('v') != std::string::npos;
            } else {
                problem = "--closed takes u, v or uv";
            }
        } else if ((argument == "--normals" || argument == "--flip") && !arguments.HasInlineValue()) {
            (argument == "--normals" ? mesh.normals : mesh.flip) = true;
        } else {
            problem = "unknown option " + argument;
        }
    }
    if (problem.empty())
        problem = CliCheckCommon(options.input, options.output);
    if (problem.empty()) {
        const std::string extension = CliExtension(options.output);
        if (extension == ".obj")
            mesh.format = MeshObj;
        else if (extension == ".stl")
            mesh.format = MeshStl;
        else if (extension == ".ply")
            mesh.format = MeshPly;
        else
            problem = "the mesh is written as .obj, .stl or .ply, not " + options.output;
    }
    // A closed direction drops its last row for the first; with two rows
    // there would be nothing left to join.
    if (problem.empty() && ((mesh.closedU && mesh.nu < 3) || (mesh.closedV && mesh.nv < 3)))
        problem = "--closed needs at least 3 grid points in the closed direction";
    // The polygon file turns only its normals round, as Save Function does.
    if (problem.empty() && mesh.format == MeshPly && mesh.flip && !mesh.normals)
        problem = "--flip for .ply turns the normals round: it needs --normals";
    return problem;
}
