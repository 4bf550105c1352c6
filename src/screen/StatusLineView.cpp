// The status line: both volumes, the position, autosave and speed, in light grey; shorter
// texts in wider columns for large rows.
#include "RedrawRule.h"
#include "ScreenText.h"
#include "ViewDrawing.h"
#include "Views.h"

void drawStatusLine(Screen& screen) {
    Picture& picture = screen.picture;
    const ScreenGeometry& geometry = screen.geometry;
    drawTheOthersFirst(screen, RuledView::statusLine);

    lightGrey(picture);
    setViewportTo(picture, statusBand(geometry), 1);
    clearViewport(picture);

    bool large = hasLargeRows(geometry);
    ShortText text;
    text.length = 0;
    appendText(text, large ? "Hlas.: " : "Hlasitost WAV: ");
    appendInteger(text, volumePercent(screen.audio.channelVolume), 0, '0');
    appendText(text, "%");
    textOut(picture, 2, 2, textView(text));

    text.length = 0;
    appendText(text, large ? "Glob.hl.: " : "Globalni hlasitost: ");
    appendInteger(text, volumePercent(screen.audio.globalVolume), 0, '0');
    appendText(text, "%");
    textOut(picture, large ? 210 : 180, 2, textView(text));

    text.length = 0;
    appendText(text, large ? "Poz: " : "Pozice: ");
    appendCueTime(text, screen.audio.playTime);
    textOut(picture, large ? 470 : 400, 2, textView(text));

    text.length = 0;
    appendText(text, large ? "AS: " : "Autosave: ");
    appendText(text, screen.keySettings.autosave ? "ZAP" : "VYP");
    textOut(picture, large ? 790 : 600, 2, textView(text));

    text.length = 0;
    appendText(text, large ? "Rychl.: " : "Rychlost: ");
    appendInteger(text, screen.keySettings.speedPercent, 0, '0');
    appendText(text, "%");
    textOut(picture, large ? 940 : 750, 2, textView(text));

    // The colour stays light grey; every other view sets its own before drawing.
    restoreWholeWindow(screen);
}
