// What the files of the frame share among themselves.
#pragma once

#include "config/config.h"
#include "view/view.h"

// The keys of the main menu beyond its entries' letters: the next picture
// style, and the view fitted to the view window.
constexpr char MainStyleCycleKey = 'V';
constexpr char MainFitKey = 'F';
constexpr char MainStyleKeys[] = {MainStyleCycleKey, MainFitKey, '\0'};

// Lets the picture beyond the wire frame follow every drawing of it.
void MainStylesStart();
// A drag from screen pixel (px, py) as ViewDrag makes it, its steps shown in
// the style in force.
void MainStyleDrag(SurfaceState& surface, const SamplingSettings& settings, int px, int py);
// The picture of the style in force for the view as it stands, shown through
// the layer over the view window (none in the wire frame or without a K-times
// picture): quick with one sample a pixel, as a drag's step, or with the full
// samples; the grid sampled again first when sampled. Every drawing of the
// view in the window is followed by it.
void MainStylePicture(const SurfaceState& surface, const SamplingSettings& settings, bool sampled, bool quick);
// Acts on one of the keys above.
void MainStyleKey(char key, SurfaceState& surface, const SamplingSettings& settings);
// The picture beyond the wire frame drawn again at the window's new K.
void MainStyleRescaled(const SurfaceState& surface, const SamplingSettings& settings);
