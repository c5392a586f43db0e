// Function input (the Get Function menu and the function file) and output
// (the Save Function menu and its writers).
#pragma once

#include <array>
#include <cstdint>

#include "view/view.h"

// ---------------------------------------------------------------- function input

// Runs the Get Function menu until Exit; loads, sets Loaded and redraws.
void FunGetMenu(SurfaceState& surface, SamplingSettings& settings);
// Loads the trees, texts and matrix of a surface and the bounds (and counts)
// of the settings from name.fun (and name.mat), or from the keyboard when
// name is empty; true when the three expressions and the four bounds were obtained.
bool FunLoad(SurfaceState& surface, SamplingSettings& settings, const char* name);

// ---------------------------------------------------------------- output

// Runs the Save Function menu until Exit.
void SaveMenu(const SurfaceState& surface, const SamplingSettings& settings);
// Sets u and v for grid point (i, j) of ni x nj over the settings' bounds and
// evaluates X, Y, Z into point.
void SaveGridPoint(const ExprTrees& trees, int i, int j, int ni, int nj,
                   const SamplingSettings& settings, Vec3& point);
// Writes the screen as a GIF file: 0, -1 for an unsupported adapter, or the encoder's code.
int GifDumpScreen(const char* name, int driver, int mode);
