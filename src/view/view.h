// The surface view: the 4 x 4 viewing matrices, the sampling and drawing of
// the iso-lines, and the interactive transformation of the view.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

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
// For tests of the memory-short paths: buffers of more than samples entries
// are refused as if the heap were full (0 lifts the limit).
void IsoLineSetAllocationLimit(int samples);

// The surface's three trees and texts, X, Y, Z in that order.
using ExprTrees = std::array<ExprTree*, 3>;
using ExprTexts = std::array<ExprText, 3>;

// ---------------------------------------------------------------- matrix files

// Writes M in the matrix-file layout ("%12lf " per element, four lines); false on failure.
bool MatWriteFile(const char* path, const Matrix4& M);
// Reads a matrix file over M, row by row; false when it cannot be opened (M
// unchanged) or holds fewer than sixteen numbers (the elements read are kept,
// the rest of M stays as it was).
bool MatReadFile(const char* path, Matrix4& M);

// ---------------------------------------------------------------- drawing

// Samples the surface into the iso-line tables and draws it, armed against faults.
void ViewRedraw(const ExprTrees& trees, const ExprTexts& texts, double uMin, double uMax,
                double vMin, double vMax, const Matrix4& viewMat, int numOfSamples,
                int numOfIsoLines, IsoLineTable& uLines, IsoLineTable& vLines);
// Draws the coordinate axes through viewMat.
void ViewDrawAxes(const Matrix4& viewMat);
// Draws the complete stored iso-lines (no evaluation).
void ViewDrawStored(const ExprTexts& texts, int colour, const Matrix4& viewMat, int numOfSamples,
                    int numOfIsoLines, const IsoLineTable& uLines, const IsoLineTable& vLines);
// Returns unless the user asked to stop (space bar, right button); then unwinds.
void ViewCheckAbort();

// ---------------------------------------------------------------- transformation

// The Transform Func menu: turns, moves and scales viewMat until Quit.
void ViewTransform(const ExprTexts& texts, Matrix4& viewMat, int numOfSamples, int numOfIsoLines,
                   bool dblBuffer, const IsoLineTable& uLines, const IsoLineTable& vLines);
