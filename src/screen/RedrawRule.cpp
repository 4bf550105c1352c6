// The three orders of the redraw rule, side by side.
#include "RedrawRule.h"

#include "ViewDrawing.h"
#include "Views.h"

void drawTheOthersFirst(Screen& screen, RuledView view) {
    // A view drawn from the switch may ask for this rule again; the set guard makes that nested
    // call return at once, so the views cannot recurse into each other.
    if (screen.redrawGuard) return;
    screen.redrawGuard = true;
    switch (view) {
    case RuledView::list:
        drawWaveform(screen);
        drawStatusLine(screen);
        // The viewport stays clipped to the caption band afterwards, so the list must set its own.
        setViewportTo(screen.picture, captionBand(screen.geometry), 1);
        clearViewport(screen.picture);
        break;
    case RuledView::statusLine:
        drawWaveform(screen);
        drawSubtitleList(screen);
        break;
    case RuledView::waveform:
        drawSubtitleList(screen);
        drawStatusLine(screen);
        break;
    }
    screen.redrawGuard = false;
}
