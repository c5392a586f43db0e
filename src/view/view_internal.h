// What the sampling, drawing and transformation files of the view share among
// themselves: the counters of complete iso-lines and the line attributes.
// The rest of the program sees only view.h.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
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

// The untransformed points of a line, by axis.
struct ViewLinePoints {
    const double* x;
    const double* y;
    const double* z;
};

// Transforms the first count points as MatTransformPoint does each, keeping
// the x and y of the results; the number of points before the first whose
// transformation would fault (count when none does). Raises nothing.
int MatTransformPoints(const Matrix4& M, const ViewLinePoints& in, int count, double* outX,
                       double* outY);
// The same for stored samples, each widened to doubles as MatTransformPoint takes it.
int MatTransformSamples(const Matrix4& M, const IsoSample* samples, int count, double* outX,
                        double* outY);

// Room for a line's transformed points, x and y apart.
struct ViewLineBuffers {
    std::vector<double> screenX, screenY;
    void Size(int count);
};

// One iso-line to evaluate: where the fixed letter stands, and the values
// the varying letter takes along it (kept by the caller meanwhile).
struct ViewLineJob {
    int fixedLetter;
    double fixed;
    int alongLetter;
    const std::vector<double>* along;
};

// The values of X, Y and Z along an evaluated line, and where it faults.
struct ViewEvaluatedLine {
    ExprLineResult result;
    std::array<std::vector<double>, 3> values;
};

// The lines of a sampling evaluated by the compiled program ahead of their
// drawing, on other cores when the machine has them and the work is large
// enough, otherwise when asked for. Lines are asked for in order.
class ViewLinesAhead {
public:
    ViewLinesAhead(const ExprProgram& program, std::vector<ViewLineJob> jobs);
    ~ViewLinesAhead();  // stops the helpers and waits for them
    ViewLinesAhead(const ViewLinesAhead&) = delete;
    ViewLinesAhead& operator=(const ViewLinesAhead&) = delete;
    // The evaluated line q, waiting for it if a helper is still at it.
    const ViewEvaluatedLine& Line(int q);

private:
    void Evaluate(ExprProgram& program, std::size_t index);
    void Work(ExprProgram& program);

    ExprProgram program_;                       // the asking thread's own
    std::vector<ExprProgram> helperPrograms_;   // one per helper
    const std::vector<ViewLineJob> jobs_;
    std::vector<ViewEvaluatedLine> lines_;      // written by whoever took the line
    std::mutex mutex_;                          // guards what follows
    std::condition_variable lineReady_;
    std::vector<bool> ready_;                   // line evaluated
    std::vector<bool> handedBack_;              // line a helper could not evaluate
    std::size_t next_ = 0;                      // the first line nobody has taken
    bool stop_ = false;                         // set when the sampling ends
    std::vector<std::thread> threads_;
};

// Draws the first count transformed points of buffers as GrMoveTo to the
// first and GrLineTo through the others (nothing for none).
void ViewDrawTransformed(const ViewLineBuffers& buffers, int count);

// Colour of the iso-lines and captions.
constexpr int ViewLineColour = 5;
