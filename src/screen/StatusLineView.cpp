// The status line: both volumes, the position, autosave and speed, in light grey; shorter
// texts in wider columns for large rows.
#include <cstdint>
#include <vector>

#include "RedrawRule.h"
#include "ScreenText.h"
#include "ViewDrawing.h"
#include "Views.h"

namespace {

// The five texts of the status line with the column of each.
struct StatusTexts {
    ShortText texts[5];
    int32_t columns[5] = {};
};

StatusTexts statusTexts(const Screen& screen) {
    const bool large = hasLargeRows(screen.geometry);
    StatusTexts s;
    appendText(s.texts[0], large ? "Hlas.: " : "Hlasitost WAV: ");
    appendInteger(s.texts[0], volumePercent(screen.audio.channelVolume), 0, '0');
    appendText(s.texts[0], "%");
    appendText(s.texts[1], large ? "Glob.hl.: " : "Globalni hlasitost: ");
    appendInteger(s.texts[1], volumePercent(screen.audio.globalVolume), 0, '0');
    appendText(s.texts[1], "%");
    appendText(s.texts[2], large ? "Poz: " : "Pozice: ");
    appendCueTime(s.texts[2], screen.audio.playTime);
    appendText(s.texts[3], large ? "AS: " : "Autosave: ");
    appendText(s.texts[3], screen.keySettings.autosave ? "ZAP" : "VYP");
    appendText(s.texts[4], large ? "Rychl.: " : "Rychlost: ");
    appendInteger(s.texts[4], screen.keySettings.speedPercent, 0, '0');
    appendText(s.texts[4], "%");
    const int32_t small[5] = {2, 180, 400, 600, 750};
    const int32_t wide[5] = {2, 210, 470, 790, 940};
    for (int32_t i = 0; i < 5; ++i) s.columns[i] = large ? wide[i] : small[i];
    return s;
}

}  // namespace

void drawStatusLine(Screen& screen) {
    Picture& picture = screen.picture;
    const ScreenGeometry& geometry = screen.geometry;
    drawTheOthersFirst(screen, RuledView::statusLine);

    const BandRect band = statusBand(geometry);
    const StatusTexts s = statusTexts(screen);
    // The band's pixels are a function of the text size and the texts at their columns.
    std::vector<int32_t>& key = startBandKey(screen.statusMemory, picture, band);
    key.push_back(picture.textSize);
    for (int32_t i = 0; i < 5; ++i) {
        key.push_back(s.columns[i]);
        for (char c : textView(s.texts[i])) key.push_back(static_cast<uint8_t>(c));
        key.push_back(-1);
    }

    lightGrey(picture);
    if (bandStillShows(screen.statusMemory, picture, band)) {
        restoreWholeWindow(screen);
        return;
    }
    setViewportTo(picture, band, 1);
    clearViewport(picture);
    for (int32_t i = 0; i < 5; ++i) textOut(picture, s.columns[i], 2, textView(s.texts[i]));
    rememberBand(screen.statusMemory, picture);

    // The colour stays light grey; every other view sets its own before drawing.
    restoreWholeWindow(screen);
}
