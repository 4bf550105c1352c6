// Band rectangles of the window. The geometry comes from the clamped settings, so every
// product here is far inside 32 bits.
#include "ScreenBands.h"

BandRect wholeWindow(const ScreenGeometry& geometry) {
    return {.x1 = 0, .y1 = 0, .x2 = geometry.windowWidth - 1, .y2 = geometry.windowHeight - 1};
}

BandRect listArea(const ScreenGeometry& geometry) {
    int32_t bottom = geometry.visibleRows * geometry.rowHeight;
    // visibleRows is worked out so that the rows fit, but when the free height is an exact
    // multiple of the row height the line below the last row is the waveform band's top
    // frame line; the list must not wipe it.
    int32_t below = geometry.peakRate > 0 ? waveformBand(geometry).y1 : captionBand(geometry).y1;
    if (bottom > below - 1) bottom = below - 1;
    return {.x1 = 0, .y1 = 0, .x2 = geometry.windowWidth - 1, .y2 = bottom};
}

BandRect waveformBand(const ScreenGeometry& geometry) {
    int32_t bottom = geometry.windowHeight - 2 * geometry.rowHeight - 1;
    return {.x1 = 0,
            .y1 = bottom - geometry.waveformHeight - 2,
            .x2 = geometry.windowWidth - 1,
            .y2 = bottom};
}

BandRect captionBand(const ScreenGeometry& geometry) {
    return {.x1 = 0,
            .y1 = geometry.windowHeight - 2 * geometry.rowHeight - 1,
            .x2 = geometry.windowWidth - 1,
            .y2 = geometry.windowHeight - geometry.rowHeight - 1};
}

BandRect statusBand(const ScreenGeometry& geometry) {
    return {.x1 = 0,
            .y1 = geometry.windowHeight - geometry.rowHeight,
            .x2 = geometry.windowWidth - 1,
            .y2 = geometry.windowHeight - 1};
}
