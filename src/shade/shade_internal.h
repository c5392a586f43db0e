// What the files of the shaded picture share among themselves.
#pragma once

#include <cfloat>
#include <functional>

#include "shade/shade.h"

// A double as a float, the largest float for a value beyond the range.
float ShadeToFloat(double value);
// The threads to use for a request of threads (0: one per core).
int ShadeThreadCount(int threads);
// Grids of fewer points are sampled on one thread: starting others costs more.
constexpr long long ShadeThreadedGridPoints = 4096;
// Runs work(first, end) over pieces of 0 .. count on up to threads threads
// (0: one per core), this one among them, and waits for all of them.
void ShadeInParallel(int threads, int count, const std::function<void(int, int)>& work);
