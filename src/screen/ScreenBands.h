// The rectangles of the window's four bands, worked out from the geometry. Pure arithmetic:
// nothing here draws or reads the picture.
#pragma once

#include <cstdint>

#include "ScreenGeometry.h"

struct BandRect {
    int32_t x1 = 0, y1 = 0;  // top-left, window pixels
    int32_t x2 = 0, y2 = 0;  // bottom-right, window pixels, inclusive
};

/* the whole window, (0, 0) to (windowWidth - 1, windowHeight - 1) */
BandRect wholeWindow(const ScreenGeometry& geometry);
/* the list area the list view clears: visibleRows rows from the top, one line more for the
   row below the last, but never reaching the band below it (waveform, or caption without a
   preview) */
BandRect listArea(const ScreenGeometry& geometry);
/* h + 3 lines above the caption band, sharing its bottom line with the caption band's top */
BandRect waveformBand(const ScreenGeometry& geometry);
/* the row above the status band, one line higher than a row */
BandRect captionBand(const ScreenGeometry& geometry);
/* the bottom row of the window */
BandRect statusBand(const ScreenGeometry& geometry);
