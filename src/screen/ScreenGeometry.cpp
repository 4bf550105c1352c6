// The row layout: two row sizes, and as many list rows as the window's height leaves.
#include "ScreenGeometry.h"

void deriveRowLayout(ScreenGeometry& geometry, bool largeRows) {
    if (largeRows) geometry.waveformHeight *= 2;
    geometry.rowHeight = largeRows ? 32 : 16;
    const int32_t waveform = geometry.peakRate > 0 ? geometry.waveformHeight : 0;
    geometry.visibleRows = (geometry.windowHeight - waveform - 2 * geometry.rowHeight - 3) / geometry.rowHeight;
}

bool hasLargeRows(const ScreenGeometry& geometry) { return geometry.rowHeight > 16; }

int32_t textSizeFor(const ScreenGeometry& geometry) { return hasLargeRows(geometry) ? 30 : 16; }
