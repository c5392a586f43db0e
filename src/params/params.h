// The Set Parameters menu and the resizing of the iso-line buffers.
#pragma once

#include <cstdint>

#include "view/view.h"

// Runs the Set Parameters menu until Exit.
void ParamMenu(int16_t& numOfSamples, int16_t& numOfIsoLines, double& uMin, double& uMax,
               double& vMin, double& vMax, int16_t& dblBuffer, IsoLineTable& uLines,
               IsoLineTable& vLines);
// Reallocates the buffers for the counts now in numOfSamples and numOfIsoLines;
// when memory is short restores the old counts and sizes and returns false.
bool ParamRealloc(int oldSamples, int oldIsoLines, int16_t& numOfSamples, int16_t& numOfIsoLines,
                  IsoLineTable& uLines, IsoLineTable& vLines);
