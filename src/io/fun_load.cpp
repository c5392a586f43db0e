// The function file reader and the typed entry of a surface: the three
// expressions, the u and v intervals, the counts, and the viewing matrix.
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>

#include "config/config.h"
#include "expr/expr.h"
#include "io/io.h"
#include "params/params.h"
#include "platform/platform.h"
#include "ui/ui.h"
#include "view/view.h"

namespace {

// A header line: "#" and at most 1021 characters of text and the line end;
// a longer one is split, its remainder read as the X expression line.
constexpr std::size_t HeaderLineSize = 1023;
// A bound line: longer lines are split the same way.
constexpr std::size_t BoundLineSize = 1024;
// The edit line of a typed bound.
constexpr std::size_t BoundEditSize = 128;
// The most a number may move, relative to itself, when it is printed with
// six significant digits and read again: half a unit of the sixth digit is
// at most 5e-6 of the number, and twice that leaves room for the reading's
// own rounding.
constexpr double FunPrintedPrecision = 1e-5;

constexpr const char* Prompts[3] = {"X(u, v) =", "Y(u, v) =", "Z(u, v) ="};
// An empty X line means u and an empty Y line v; Z has no default.
constexpr const char* Defaults[3] = {"u", "v", ""};

// Where the typed entry writes its captions.
constexpr double CaptionX = 1.25;
constexpr double FunctionCaptionY = -0.49999999999954525;
constexpr double IntervalCaptionY = -0.6;
constexpr int CaptionColour = 3;

// Obtains the three expressions in turn, each stored in its slot at once;
// false when the input ends before all three (that slot is left empty).
bool FunReadExpressions(std::FILE* file, bool keyboard, ExprTrees& trees, ExprTexts& texts)
{
    for (int k = 0; k < 3; ++k) {
        ExprTree* tree = ExprReadAndParse(file, keyboard, Prompts[k], Defaults[k], texts[k]);
        ExprFree(trees[k]);
        trees[k] = tree;
        if (tree == nullptr)
            return false;
    }
    return true;
}

// The line (from 1) that starts at position of file; the file is left where it was.
int FunLineAt(std::FILE* file, long position)
{
    const long here = std::ftell(file);
    int line = 1;
    std::rewind(file);
    for (long i = 0; i < position; ++i) {
        const int c = std::fgetc(file);
        if (c == EOF)
            break;
        if (c == '\n')
            ++line;
    }
    std::fseek(file, here, SEEK_SET);
    return line;
}

// The three expressions, each line read as the menu reads it, but the first
// line that gives no tree ends the reading with its message.
bool FunReadExpressionsStrictly(std::FILE* file, ExprTrees& trees, ExprTexts& texts, FunFileFault& fault)
{
    for (int k = 0; k < 3; ++k) {
        const long start = std::ftell(file);
        ExprTree* tree = nullptr;
        ExprInputFault inputFault;
        const bool read = MsgReadLine(file, false, Prompts[k], texts[k].data(), texts[k].size());
        if (read)
            tree = ExprParseInput(texts[k], Defaults[k], inputFault);
        ExprFree(trees[k]);
        trees[k] = tree;
        if (tree == nullptr) {
            fault.line = FunLineAt(file, start);
            fault.message = read ? inputFault.message.data() : std::string("File ends before ") + Prompts[k];
            return false;
        }
    }
    return true;
}

// Reads lines until one begins with a number; the number is stored at once.
// When above is given the number must be greater than it (a NaN never is),
// else the next line is tried. False at the end of the file.
bool FunReadBound(std::FILE* file, double& bound, const double* above)
{
    std::array<char, BoundLineSize> line{};
    while (std::fgets(line.data(), static_cast<int>(line.size()), file) != nullptr) {
        double value = 0.0;
        if (!CfgScanReal(line.data(), value))
            continue;
        bound = value;
        if (above == nullptr || bound > *above)
            return true;
    }
    return false;
}

// One "%d" from the file into a 16-bit value: white space (line ends too)
// skipped, a sign, the digits. A number outside the 16-bit range is no
// number, as everywhere in the program.
bool FunScanInt(std::FILE* file, int16_t& value)
{
    int c = std::fgetc(file);
    while (c != EOF && std::isspace(c))
        c = std::fgetc(file);
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = std::fgetc(file);
    }
    if (c == EOF || !std::isdigit(c)) {
        if (c != EOF)
            std::ungetc(c, file);
        return false;
    }
    long magnitude = 0;
    bool tooLarge = false;
    while (c != EOF && std::isdigit(c)) {
        if (!tooLarge) {
            magnitude = magnitude * 10 + (c - '0');
            tooLarge = magnitude > 32768;
        }
        c = std::fgetc(file);
    }
    if (c != EOF)
        std::ungetc(c, file);
    const long result = negative ? -magnitude : magnitude;
    if (tooLarge || result > 32767 || result < -32768)
        return false;
    value = static_cast<int16_t>(result);
    return true;
}

// Edits a typed bound until it reads as a number (greater than above, when
// given). The refused text stays in the edit line for the next try.
void FunAskBound(const char* prompt, double& bound, const double* above)
{
    std::array<char, BoundEditSize> buffer{};
    ParamPrintBound(buffer.data(), buffer.size(), bound);
    for (;;) {
        MsgReadLine(nullptr, true, prompt, buffer.data(), buffer.size());
        double value = 0.0;
        if (!CfgScanReal(buffer.data(), value))
            continue;
        bound = value;
        if (above == nullptr || bound > *above)
            return;
    }
}

void FunCaption(const char* text, int colour, double y)
{
    GrSetColor(colour);
    GrTextAt(text, CaptionX, y);
}

bool FunLoadFromKeyboard(SurfaceState& surface, SamplingSettings& settings)
{
    FunCaption("Enter Function:", CaptionColour, FunctionCaptionY);
    FunReadExpressions(nullptr, true, surface.Trees, surface.Texts);  // the keyboard never ends

    FunCaption("Set U interval:", CaptionColour, IntervalCaptionY);
    FunAskBound("U minimum :", settings.UMin, nullptr);
    FunAskBound("U maximum :", settings.UMax, &settings.UMin);
    FunCaption("Set U interval:", 0, IntervalCaptionY);
    FunCaption("Set V interval:", CaptionColour, IntervalCaptionY);
    FunAskBound("V minimum :", settings.VMin, nullptr);
    FunAskBound("V maximum :", settings.VMax, &settings.VMin);
    FunCaption("Set V interval:", 0, IntervalCaptionY);
    FunCaption("Enter Function:", 0, FunctionCaptionY);

    // A typed surface has no matrix file: it always starts in the default view.
    MatDefaultView(surface.ViewMat);
    PlatformSetTitle(nullptr);
    return true;
}

// The bounds in reading order, as a strict reading names the one missing.
constexpr const char* BoundNames[4] = {"U minimum", "U maximum", "V minimum", "V maximum"};

// Reads an opened function file: the header, the expressions, the bounds and
// the counts. The menu's reading (fault null) shows a faulty expression line
// and tries the next one; a strict reading stops at it, and at a file that
// ends early, and says where in fault.
bool FunReadFile(std::FILE* in, SurfaceState& surface, SamplingSettings& settings, FunFileFault* fault)
{
    // A file that opens but cannot be read (an error of the device): to the
    // user it is no function file either, not a file that ends at once.
    const int first = std::fgetc(in);
    if (first == EOF && std::ferror(in)) {
        if (fault == nullptr)
            MsgWait("File not found");
        else
            *fault = {0, "File not found"};
        return false;
    }

    if (first == '#') {
        std::array<char, HeaderLineSize> header{};
        std::fgets(header.data(), static_cast<int>(header.size()), in);
    } else if (first != EOF) {
        std::ungetc(first, in);
    }

    if (fault == nullptr ? !FunReadExpressions(in, false, surface.Trees, surface.Texts)
                         : !FunReadExpressionsStrictly(in, surface.Trees, surface.Texts, *fault))
        return false;
    double* const bounds[4] = {&settings.UMin, &settings.UMax, &settings.VMin, &settings.VMax};
    for (int k = 0; k < 4; ++k) {
        if (!FunReadBound(in, *bounds[k], k % 2 == 1 ? bounds[k - 1] : nullptr)) {
            if (fault != nullptr)
                *fault = {FunLineAt(in, std::ftell(in)), std::string("File ends before the ") + BoundNames[k]};
            return false;
        }
    }

    // Both counts or neither; a count out of its range is brought to the
    // nearest one the tables and Set Parameters allow.
    int16_t isoLines = 0, samples = 0;
    if (FunScanInt(in, isoLines) && FunScanInt(in, samples)) {
        settings.NumOfIsoLines = isoLines;
        settings.NumOfSamples = samples;
        ParamClampCounts(settings);
    }
    return true;
}

// The matrix file of the same name, when there is one, is read over the
// default view; what it cannot give stays as the default view has it.
void FunReadMatrix(SurfaceState& surface, const std::string& matName)
{
    MatDefaultView(surface.ViewMat);
    MatReadFile(matName.c_str(), surface.ViewMat);
}

// True when b is a read back as the printer prints it: the same operators
// and parameters in the same places, and numbers that differ at most by the
// printer's rounding to six significant digits (3.14159265 reads back as
// 3.14159).
bool FunSameShape(const ExprTree* a, const ExprTree* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    if (a->Kind != b->Kind)
        return false;
    if (a->Kind == KindNumber)
        return std::fabs(a->Value - b->Value) <= FunPrintedPrecision * std::fabs(a->Value);
    if (a->Kind == KindParam && a->Value != b->Value)
        return false;
    return FunSameShape(a->Left, b->Left) && FunSameShape(a->Right, b->Right);
}

bool FunLoadFromFile(SurfaceState& surface, SamplingSettings& settings, const char* name)
{
    // Whatever follows the first "." is dropped, a directory part included.
    std::string base(name);
    base = base.substr(0, base.find('.'));
    const std::string funName = base + ".fun";
    const std::string matName = base + ".mat";

    {
        const DosFile in = DosOpenRegular(funName, "r");
        if (in == nullptr) {
            MsgWait("File not found");
            return false;
        }
        if (!FunReadFile(in.get(), surface, settings, nullptr))
            return false;
    }
    FunReadMatrix(surface, matName);
    PlatformSetTitle(funName.c_str());
    return true;
}

}  // namespace

bool FunLoadStrictly(SurfaceState& surface, SamplingSettings& settings, const std::string& path,
                     FunFileFault& fault)
{
    {
        const DosFile in = DosOpenRegular(path, "r");
        if (in == nullptr) {
            fault = {0, "File not found"};
            return false;
        }
        if (!FunReadFile(in.get(), surface, settings, &fault))
            return false;
    }
    FunReadMatrix(surface, IoReplaceExtension(path, ".mat"));
    return true;
}

void FunCanonicalTexts(SurfaceState& surface)
{
    // The printed form is kept only when it reads back as the same surface:
    // a form too long for the text (cut, it could read back as another
    // surface), one the parser refuses (a number printed with an exponent)
    // or one whose added parentheses nest past the parser's stack would be
    // lost at the next load, so the text stays as it was read.
    for (int k = 0; k < 3; ++k) {
        ExprText printed;
        if (!ExprPrint(surface.Trees[k], printed))
            continue;
        ExprText reread = printed;
        ExprTree* tree = ExprParse(reread);
        if (tree != nullptr && ExprParseError() == 0 && FunSameShape(surface.Trees[k], tree))
            surface.Texts[k] = printed;
        ExprFree(tree);
    }
}

bool FunLoad(SurfaceState& surface, SamplingSettings& settings, const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return FunLoadFromKeyboard(surface, settings);
    return FunLoadFromFile(surface, settings, name);
}
