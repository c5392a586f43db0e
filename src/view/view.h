// The surface view: the 4 x 4 viewing matrices, the sampling and drawing of
// the iso-lines, and the interactive transformation of the view.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "config/config.h"
#include "expr/expr.h"

// ---------------------------------------------------------------- matrices

// 16 doubles row by row; points are row vectors (x, y, z, 1) on the left.
struct Matrix4 {
    std::array<std::array<double, 4>, 4> m{};
};

// A point to transform: x, y, z (w is taken as 1).
using Vec3 = std::array<double, 3>;

void MatIdentity(Matrix4& M);
void MatTranslate(double tx, double ty, double tz, Matrix4& M);
void MatScale(double sx, double sy, double sz, Matrix4& M);
void MatRotX(double angle, Matrix4& M);
void MatRotY(double angle, Matrix4& M);
void MatRotZ(double angle, Matrix4& M);
void MatRotXCosSin(double c, double s, Matrix4& M);
void MatRotYCosSin(double c, double s, Matrix4& M);
void MatRotZCosSin(double c, double s, Matrix4& M);
// D = A x B; D may be A or B.
void MatMultiply(Matrix4& D, const Matrix4& A, const Matrix4& B);
// Out = In x M with the homogeneous divide; Out may be In.
void MatTransformPoint(Vec3& Out, const Vec3& In, const Matrix4& M);
// The isometric view with z upwards that a loaded surface starts with.
void MatDefaultView(Matrix4& M);
// Whether M keeps w at 1 for every finite point (its last column is 0, 0,
// 0, 1, zeros of either sign, as in every product of turns, scalings and
// shifts), so that the homogeneous divide changes nothing.
bool MatKeepsW(const Matrix4& M);

// Untransformed points, by axis.
struct ViewLinePoints {
    const double* x;
    const double* y;
    const double* z;
};

// Transforms the first count points as MatTransformPoint does each, keeping
// the x and y of the results (and z, when outZ is not null); the number of
// points before the first whose transformation would fault (count when none
// does). Raises nothing.
int MatTransformPoints(const Matrix4& M, const ViewLinePoints& in, int count, double* outX,
                       double* outY, double* outZ = nullptr);

// ---------------------------------------------------------------- iso-lines

// Most iso-lines in each direction that the tables hold.
constexpr int IsoLineTableSize = 100;

// One sample of an iso-line, in object coordinates.
struct IsoSample {
    float x, y, z;
};

// The samples of one iso-line (NumOfSamples of them once allocated).
using IsoLine = std::vector<IsoSample>;

// The lines of constant u (or v); the first NumOfIsoLines are in use.
using IsoLineTable = std::array<IsoLine, IsoLineTableSize>;

// Sizes line to samples entries; false when memory is short (line left empty).
bool IsoLineAllocate(IsoLine& line, int samples);
// Gives the first count lines (0..IsoLineTableSize) of both tables samples
// zeroed entries each, pair by pair, and empties every other line: the one
// place that keeps the tables matching the counts. Returns the pairs it could
// size: count, or fewer when memory is short, and then every line is left empty.
int IsoLineSizeTables(IsoLineTable& uLines, IsoLineTable& vLines, int count, int samples);
// For tests of the memory-short paths: buffers of more than samples entries
// are refused as if the heap were full (0 lifts the limit).
void IsoLineSetAllocationLimit(int samples);

// The surface's three trees and texts, X, Y, Z in that order.
using ExprTrees = std::array<ExprTree*, 3>;
using ExprTexts = std::array<ExprText, 3>;

// The current surface, owned by the start-up routine for the whole run.
struct SurfaceState {
    ExprTrees Trees{};      // X, Y, Z; null until a function is loaded
    ExprTexts Texts{};      // their texts, all empty at start
    bool Loaded = false;    // a surface has been read and parsed
    Matrix4 ViewMat{};      // the viewing matrix
    IsoLineTable ULines;    // lines of constant u, the first NumOfIsoLines in use
    IsoLineTable VLines;    // lines of constant v
};

// ---------------------------------------------------------------- matrix files

// Writes M in the matrix-file layout ("%12lf " per element, four lines; an
// element six decimals would not keep in the shortest text that reads back
// as it) to path; false on failure.
bool MatWriteFile(const char* path, const Matrix4& M);
// The same layout into file (already open), for a writer that commits the
// matrix file together with its own.
void MatWriteStream(std::FILE* file, const Matrix4& M);
// Reads a matrix file over M, row by row; false when it cannot be opened (M
// unchanged) or holds fewer than sixteen numbers (the elements read are kept,
// the rest of M stays as it was).
bool MatReadFile(const char* path, Matrix4& M);

// ---------------------------------------------------------------- drawing

// Colour of the iso-lines and captions.
constexpr int ViewLineColour = 5;

// Samples the surface into its iso-line tables and draws it through its
// matrix, armed against faults; reports a fault or division by zero after it.
void ViewRedraw(SurfaceState& surface, const SamplingSettings& settings);
// The picture of Redraw without its report: clears the view window and draws
// the axes, the iso-lines and the captions, armed against faults; false when
// a fault or the user's stop ended it (the fault's message stays pending).
bool ViewDrawPicture(SurfaceState& surface, const SamplingSettings& settings);
// Draws the coordinate axes through viewMat.
void ViewDrawAxes(const Matrix4& viewMat);
// Draws the complete stored iso-lines through the surface's matrix (no evaluation).
void ViewDrawStored(const SurfaceState& surface, int colour, const SamplingSettings& settings);
// The axes (when asked for) and the captions of the picture alone, over a
// cleared view window (what goes on top of a shaded surface); unarmed, as
// ViewDrawAxes.
void ViewDrawOverlay(const SurfaceState& surface, bool axes);
// A box around the stored iso-lines' bounding box, with ticks and their
// numbers on three of its edges (x, y and z); nothing when there are no
// finite points. Unarmed.
void ViewDrawBox(const SurfaceState& surface, const SamplingSettings& settings);
// The complete iso-lines of the latest sampling, U lines first, each no
// longer than the counts and its buffer allow.
std::vector<std::span<const IsoSample>> ViewStoredLines(const SurfaceState& surface,
                                                        const SamplingSettings& settings);
// Scales and moves the surface's matrix so that the stored iso-lines' extent
// on the screen fills the view window, centred; false (matrix unchanged)
// when there are no finite stored points or the result would not be finite.
bool ViewFitToWindow(SurfaceState& surface, const SamplingSettings& settings);
// What the program shows beside the wire frame, brought up to date after
// each drawing of the picture: sampled is true after Redraw (the surface was
// sampled anew) and false after a picture drawn from the stored samples (a
// drag or wheel step, Transform Func). Null (the start) for nothing.
using ViewShownHook = void (*)(const SurfaceState& surface, const SamplingSettings& settings, bool sampled);
void ViewSetShownHook(ViewShownHook hook);
// Calls the hook, if any.
void ViewShowBeside(const SurfaceState& surface, const SamplingSettings& settings, bool sampled);
// Returns unless the user asked to stop (space bar, right button); then unwinds.
void ViewCheckAbort();

// ---------------------------------------------------------------- transformation

// The Transform Func menu: turns, moves and scales the surface's matrix until Quit.
void ViewTransform(SurfaceState& surface, const SamplingSettings& settings);
// A drag from screen pixel (px, py), where the left button went down: each
// movement with the button held turns the view about the screen's axes, a
// degree a pixel, and the picture follows from the stored samples, until the
// button is let go, the right button is pressed or a key waits.
void ViewDrag(SurfaceState& surface, const SamplingSettings& settings, int px, int py);
// Scales the view by steps of the wheel (away from the user larger) and
// draws it again from the stored samples.
void ViewWheelScale(SurfaceState& surface, const SamplingSettings& settings, int steps);
