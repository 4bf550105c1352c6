// What the window shows while the recording loads at start-up: the preview's text and, below
// it, a bar that fills as the decode advances. Drawn through the kit's picture calls only; the
// first frame of the main loop draws over both (the bar lies inside the list area).
#pragma once

#include <cstdint>

#include "Picture.h"
#include "ScreenBands.h"
#include "ScreenGeometry.h"

inline constexpr int32_t kLoadingTextX = 10, kLoadingTextY = 10;  // window pixels

/* the preview's text, white, its first cell's top-left at (kLoadingTextX, kLoadingTextY) in
   the text size already set */
void drawLoadingText(Picture& picture);
/* the bar's frame: from x 10 to 10 short of the right edge, one row high, half a row below
   the text's cells */
BandRect loadingBarRect(const ScreenGeometry& geometry);
/* the bar: a light grey frame, inside it white from the left for done / expected (cut to
   0..1) and black for the rest, so a bar can also shrink; only the frame when expected <= 0.
   The viewport is the whole window again afterwards, unclipped; the colour is left changed. */
void drawLoadingProgress(Picture& picture, const ScreenGeometry& geometry, int64_t done, int64_t expected);
