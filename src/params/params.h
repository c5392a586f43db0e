// The Set Parameters menu and the resizing of the iso-line buffers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/ui.h"
#include "view/view.h"

// The counts Set Parameters accepts, and that a function file's counts are
// brought into: below two there is no line to draw, and the tables hold at
// most IsoLineTableSize lines in each direction.
constexpr int16_t ParamMinSamples = 2, ParamMaxSamples = 1000;
constexpr int16_t ParamMinIsoLines = 2, ParamMaxIsoLines = IsoLineTableSize;

// Brings both counts into the ranges above: a configuration or function file
// may give any 16-bit count, and outside these ranges a count is of no use.
void ParamClampCounts(SamplingSettings& settings);
// Starts the edit line of an interval bound: value as "%lf" writes it, or in
// its shortest exact form when that would not fit the buffer of size bytes.
void ParamPrintBound(char* buffer, std::size_t size, double value);
// Runs the Set Parameters menu until Exit, resizing the surface's iso-line
// tables when a count changes.
void ParamMenu(SamplingSettings& settings, SurfaceState& surface);
// Writes the labels of entries 1 to 7 of the menu table (ten items) from the settings.
void ParamMenuLabels(MenuItem* items, const SamplingSettings& settings);
// Reallocates the buffers for the counts now in the settings; when memory is
// short restores the old counts and sizes and returns false. Should even the
// old sizes fail, the counts become 2 and 2; should those fail too, the
// program ends with code 1.
bool ParamRealloc(int oldSamples, int oldIsoLines, SamplingSettings& settings,
                  IsoLineTable& uLines, IsoLineTable& vLines);
