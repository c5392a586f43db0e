// Function input (the Get Function menu and the function file) and output
// (the Save Function menu and its writers).
#pragma once

#include <array>
#include <cstdint>

#include "view/view.h"

// ---------------------------------------------------------------- function input

// Runs the Get Function menu until Exit; loads, sets loaded and redraws.
void FunGetMenu(ExprTrees& trees, ExprTexts& texts, bool& loaded, Matrix4& viewMat,
                IsoLineTable& uLines, IsoLineTable& vLines, double& uMin, double& uMax,
                double& vMin, double& vMax, int16_t& numOfIsoLines, int16_t& numOfSamples);
// Loads a surface from name.fun (and name.mat), or from the keyboard when name
// is empty; true when the three expressions and the four bounds were obtained.
bool FunLoad(ExprTrees& trees, ExprTexts& texts, Matrix4& viewMat, double& uMin, double& uMax,
             double& vMin, double& vMax, int16_t& numOfIsoLines, int16_t& numOfSamples,
             const char* name);

// ---------------------------------------------------------------- output

// Runs the Save Function menu until Exit.
void SaveMenu(const ExprTrees& trees, const ExprTexts& texts, double uMin, double uMax,
              double vMin, double vMax, int numOfIsoLines, int numOfSamples,
              const Matrix4& viewMat);
// Sets u and v for grid point (i, j) of ni x nj and evaluates X, Y, Z into point.
void SaveGridPoint(const ExprTrees& trees, int i, int j, int ni, int nj, double uMin,
                   double uMax, double vMin, double vMax, Vec3& point);
// Writes the screen as a GIF file: 0, -1 for an unsupported adapter, or the encoder's code.
int GifDumpScreen(const char* name, int driver, int mode);
