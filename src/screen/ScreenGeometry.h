// Window and band sizes, read from the settings file once at start-up, and the row layout
// derived from them: the one place where the sizes of normal and large rows are decided.
#pragma once

#include <cstdint>

struct ScreenGeometry {
    int32_t windowWidth = 1000;   // pixels, 700..5000
    int32_t windowHeight = 400;   // pixels, 400..4000
    int32_t rowHeight = 16;       // pixels, 16 or 32
    int32_t visibleRows = 20;     // list rows
    int32_t waveformHeight = 44;  // pixels, 44 or 88; the band is 3 lines higher
    int32_t peakRate = 64;        // preview values per second, 0 = no preview
};

/* rowHeight 16, or 32 for large rows, whose waveform is also twice as high; then visibleRows:
   the rows that fit in windowHeight besides the waveform (with a preview), the caption and
   status rows and 3 lines */
void deriveRowLayout(ScreenGeometry& geometry, bool largeRows);
/* true when the rows are the large ones (rowHeight above 16) */
bool hasLargeRows(const ScreenGeometry& geometry);
/* the text size the rows are written in: 30 for large rows, else 16 */
int32_t textSizeFor(const ScreenGeometry& geometry);
