// The Set Parameters menu: the u and v intervals, the sampling density and
// double buffering, edited in place in the settings; and the resizing of the
// iso-line buffers when a count changes.
#include "params/params.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "config/config.h"
#include "platform/platform.h"
#include "ui/ui.h"

namespace {

// The edit buffer of a value: the user's line, terminator included.
constexpr std::size_t EditSize = 128;

constexpr std::size_t LabelLimit = sizeof(MenuItem::label) - 1;

enum ParamEntry {
    EntryUMin = 1,
    EntryUMax = 2,
    EntryVMin = 3,
    EntryVMax = 4,
    EntrySamples = 5,
    EntryIsoLines = 6,
    EntryDblBuffer = 7,
    EntryHelp = 8,
    EntryExit = 9,
};
constexpr int ParamEntries = 9;

// The menu; the labels of entries 1 to 7 are written from the values before
// every display.
MenuItem ParamMenuItems[ParamEntries + 1] = {
    {14, "Set Parameters"},
    {5, "Set UMin="},
    {5, "Set UMax="},
    {5, "Set VMin="},
    {5, "Set VMax="},
    {2, "Set Samples="},
    {2, "Set IsoLines="},
    {5, "Double Buffer OFF"},
    {3, "Help"},
    {1, "Exit"},
};

// "<prefix>%7lg" of value in at most 19 characters. A value whose "%7lg"
// text would not fit is written with fewer significant digits, so the label
// shows a rounded number rather than a cut one.
void ParamBoundLabel(MenuItem& item, const char* prefix, double value)
{
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%s%7lg", prefix, value);
    for (int digits = 5; std::strlen(text.data()) > LabelLimit && digits >= 1; --digits)
        std::snprintf(text.data(), text.size(), "%s%7.*lg", prefix, digits, value);
    // One significant digit always fits ("-1e-308" is seven characters), so
    // the cut below never falls inside a number; it only guards the array.
    const std::size_t length = std::min(std::strlen(text.data()), LabelLimit);
    std::memcpy(item.label, text.data(), length);
    item.label[length] = '\0';
}

void ParamCountLabel(MenuItem& item, const char* prefix, int value)
{
    std::snprintf(item.label, sizeof(item.label), "%s%4d", prefix, value);
}

// Which end of its interval a bound is: a lower bound must stay below the
// other end, an upper one above it.
enum class BoundEnd { Lower, Upper };

// Asks for a new bound; stores it when it reads and keeps the interval strict
// against other, the interval's other end.
void ParamEditBound(const char* prompt, double& bound, double other, BoundEnd end)
{
    std::array<char, EditSize> buffer{};
    ParamPrintBound(buffer.data(), buffer.size(), bound);
    MsgReadLine(nullptr, true, prompt, buffer.data(), buffer.size());
    double value = 0.0;
    const bool read = CfgScanReal(buffer.data(), value);
    if (read && (end == BoundEnd::Lower ? value < other : value > other))
        bound = value;
    else
        MsgWait("Wrong Format/Range");
}

// Asks for a new count in low..high; true when it was stored.
bool ParamEditCount(const char* prompt, int16_t& count, double low, double high)
{
    std::array<char, EditSize> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%d", int{count});
    MsgReadLine(nullptr, true, prompt, buffer.data(), buffer.size());
    double value = 0.0;
    if (CfgScanReal(buffer.data(), value) && value >= low && value <= high) {
        count = static_cast<int16_t>(std::trunc(value));
        return true;
    }
    MsgWait("Wrong Format/Range");
    return false;
}

}  // namespace

void ParamPrintBound(char* buffer, std::size_t size, double value)
{
    // A cut "%lf" text would read back as another value.
    const int length = std::snprintf(buffer, size, "%lf", value);
    if (length < 0 || static_cast<std::size_t>(length) >= size)
        std::snprintf(buffer, size, "%.17lg", value);
}

void ParamMenuLabels(MenuItem* items, const SamplingSettings& settings)
{
    ParamBoundLabel(items[EntryUMin], "Set UMin=", settings.UMin);
    ParamBoundLabel(items[EntryUMax], "Set UMax=", settings.UMax);
    ParamBoundLabel(items[EntryVMin], "Set VMin=", settings.VMin);
    ParamBoundLabel(items[EntryVMax], "Set VMax=", settings.VMax);
    ParamCountLabel(items[EntrySamples], "Set Samples=", settings.NumOfSamples);
    ParamCountLabel(items[EntryIsoLines], "Set IsoLines=", settings.NumOfIsoLines);
    std::snprintf(items[EntryDblBuffer].label, sizeof(items[EntryDblBuffer].label), "%s",
                  settings.DblBuffer != 0 ? "Double Buffer ON" : "Double Buffer OFF");
}

void ParamClampCounts(SamplingSettings& settings)
{
    settings.NumOfIsoLines = std::clamp(settings.NumOfIsoLines, ParamMinIsoLines, ParamMaxIsoLines);
    settings.NumOfSamples = std::clamp(settings.NumOfSamples, ParamMinSamples, ParamMaxSamples);
}

bool ParamRealloc(int oldSamples, int oldIsoLines, SamplingSettings& settings,
                  IsoLineTable& uLines, IsoLineTable& vLines)
{
    int16_t& numOfSamples = settings.NumOfSamples;
    int16_t& numOfIsoLines = settings.NumOfIsoLines;
    // Sized again even for the same counts: the buffers come back zeroed, as
    // a fresh sampling expects.
    if (IsoLineSizeTables(uLines, vLines, numOfIsoLines, numOfSamples) == numOfIsoLines)
        return true;

    MsgWait("Not enough memory.");
    numOfSamples = static_cast<int16_t>(oldSamples);
    numOfIsoLines = static_cast<int16_t>(oldIsoLines);
    if (IsoLineSizeTables(uLines, vLines, numOfIsoLines, numOfSamples) == numOfIsoLines)
        return false;

    // The old sizes were held a moment ago; if even they cannot be had, the
    // program goes on with the smallest surface it can draw rather than with
    // tables shorter than the counts claim.
    numOfSamples = ParamMinSamples;
    numOfIsoLines = ParamMinIsoLines;
    if (IsoLineSizeTables(uLines, vLines, numOfIsoLines, numOfSamples) == numOfIsoLines)
        return false;
    GrClose();
    std::fputs("Not enough memory.\n", stderr);
    MainExit(1);
}

void ParamMenu(SamplingSettings& settings, SurfaceState& surface)
{
    for (;;) {
        ParamMenuLabels(ParamMenuItems, settings);
        MenuDraw(ParamEntries, ParamMenuItems, true);
        const int choice = MenuPick();
        switch (choice) {
        case EntryUMin:
            ParamEditBound("Enter New UMin:", settings.UMin, settings.UMax, BoundEnd::Lower);
            break;
        case EntryUMax:
            ParamEditBound("Enter New UMax:", settings.UMax, settings.UMin, BoundEnd::Upper);
            break;
        case EntryVMin:
            ParamEditBound("Enter New VMin:", settings.VMin, settings.VMax, BoundEnd::Lower);
            break;
        case EntryVMax:
            ParamEditBound("Enter New VMax:", settings.VMax, settings.VMin, BoundEnd::Upper);
            break;
        case EntrySamples: {
            const int oldSamples = settings.NumOfSamples, oldIsoLines = settings.NumOfIsoLines;
            if (ParamEditCount("New NumOfSamples:", settings.NumOfSamples, ParamMinSamples,
                               ParamMaxSamples))
                ParamRealloc(oldSamples, oldIsoLines, settings, surface.ULines, surface.VLines);
            break;
        }
        case EntryIsoLines: {
            const int oldSamples = settings.NumOfSamples, oldIsoLines = settings.NumOfIsoLines;
            if (ParamEditCount("New NumOfIsoLines:", settings.NumOfIsoLines, ParamMinIsoLines,
                               ParamMaxIsoLines))
                ParamRealloc(oldSamples, oldIsoLines, settings, surface.ULines, surface.VLines);
            break;
        }
        case EntryDblBuffer:
            settings.DblBuffer = settings.DblBuffer == 0 ? 1 : 0;
            break;
        case EntryHelp:
            HelpShow("Varilume.hlp", "SETPARAM");
            break;
        case EntryExit:
            GrClearMenuWindow();
            return;
        default:
            break;
        }
    }
}
