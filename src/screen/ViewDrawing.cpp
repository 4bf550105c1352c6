// The picture steps the views share.
#include "ViewDrawing.h"

void setViewportTo(Picture& picture, const BandRect& band, int32_t clip) {
    // Both sides count corners as inclusive, so none needs adjusting.
    setViewport(picture, band.x1, band.y1, band.x2, band.y2, clip);
}

void restoreWholeWindow(Screen& screen) {
    // Left out, later drawing would still be offset by and clipped to the last band.
    setViewportTo(screen.picture, wholeWindow(screen.geometry), 0);
}

void lightGrey(Picture& picture) { setColour(picture, 168, 168, 168); }
void white(Picture& picture) { setColour(picture, 255, 255, 255); }
