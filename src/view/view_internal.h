// What the sampling, drawing and transformation files of the view share among
// themselves: the counters of complete iso-lines and the line attributes.
// The rest of the program sees only view.h.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "view/view.h"

// Indexes of the last complete U and V iso-line of the latest sampling, -1
// when there is none. Set by the sampling only; the stored drawing reads them.
int16_t ViewLastULine();
int16_t ViewLastVLine();

// Samples the surface into its iso-line tables and draws it in colour
// (unarmed: a fault unwinds out of it).
void ViewSampleAndDraw(SurfaceState& surface, int colour, const SamplingSettings& settings);

// Writes the three captions "X(u, v) = ..." in the colour in force.
void ViewDrawCaptions(const ExprTexts& texts);

// Shows what went wrong in the drawing just made, if anything, in the menu
// window: the view window's viewport and stretch would clip the message away.
void ViewReportMathError();

// True while a drag turns the view: the stop check leaves the drag's events queued.
bool ViewDragInProgress();

// Solid lines of the given thickness (1 for the surface, 3 for the axes).
void ViewSetSolidLine(int thickness);

// MatTransformPoints (view.h) for stored samples, each widened to doubles as
// MatTransformPoint takes it.
int MatTransformSamples(const Matrix4& M, const IsoSample* samples, int count, double* outX,
                        double* outY);

// Room for a line's transformed points, x and y apart.
struct ViewLineBuffers {
    std::vector<double> screenX, screenY;
    void Size(int count);
};

// Draws the first count transformed points of buffers as GrMoveTo to the
// first and GrLineTo through the others (nothing for none).
void ViewDrawTransformed(const ViewLineBuffers& buffers, int count);
