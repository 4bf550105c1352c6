// The status line's texts, places and colour in both layouts, and the volume rounding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScreenRig.h"
#include "Views.h"

namespace {

// Draws the status line from known volumes, play time, autosave and speed, then compares the whole
// status band with a picture built from the expected texts. Each StatusCase holds one set of
// inputs with its wording for both row sizes. The test fills a fresh rig from it, calls
// drawStatusLine, and lets placed pair the wording with the columns of that layout. A second test
// feeds the comparison a wrong digit, so that a zero difference can be relied on.
struct StatusCase {
    const char* name;
    float channelVolume;
    float globalVolume;
    CueTime playTime;
    int32_t autosave;
    int32_t speedPercent;
    std::vector<std::string> normalTexts;  // x 2, 180, 400, 600, 750
    std::vector<std::string> largeTexts;   // x 2, 210, 470, 790, 940
};

// Pairs text i with column xs[i], so xs must be at least as long as texts. The y of 2 is counted
// from the top of the band, not of the window.
std::vector<ExpectedText> placed(const std::vector<std::string>& texts, const std::vector<int32_t>& xs) {
    std::vector<ExpectedText> out;
    for (size_t i = 0; i < texts.size(); ++i) out.push_back({xs[i], 2, 168, 168, 168, texts[i]});
    return out;
}

}  // namespace

TEST(StatusLine, TextsOfBothLayouts) {
    // The middle case has both volumes on a half (12.5 becomes 12, 37.5 becomes 38) and an hour of
    // three digits, which must widen the text rather than be cut.
    const std::vector<StatusCase> cases = {
        {"example", 1.0f, 0.5f, {0, 1, 5, 7}, 0, 100,
         {"Hlasitost WAV: 100%", "Globalni hlasitost: 50%", "Pozice: 00:01:05.07", "Autosave: VYP", "Rychlost: 100%"},
         {"Hlas.: 100%", "Glob.hl.: 50%", "Poz: 00:01:05.07", "AS: VYP", "Rychl.: 100%"}},
        {"halves to even", 0.125f, 0.375f, {100, 0, 0, 0}, 1, 10,
         {"Hlasitost WAV: 12%", "Globalni hlasitost: 38%", "Pozice: 100:00:00.00", "Autosave: ZAP", "Rychlost: 10%"},
         {"Hlas.: 12%", "Glob.hl.: 38%", "Poz: 100:00:00.00", "AS: ZAP", "Rychl.: 10%"}},
        {"above full", 1.05f, 0.0f, {1, 2, 3, 4}, 0, 1000,
         {"Hlasitost WAV: 105%", "Globalni hlasitost: 0%", "Pozice: 01:02:03.04", "Autosave: VYP", "Rychlost: 1000%"},
         {"Hlas.: 105%", "Glob.hl.: 0%", "Poz: 01:02:03.04", "AS: VYP", "Rychl.: 1000%"}},
    };
    for (bool large : {false, true}) {
        for (const StatusCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (large ? ", large rows" : ", normal rows"));
            ScreenGeometry g = large ? derivedGeometry(1280, 720, 64, true) : derivedGeometry(1000, 400, 64, false);
            ScreenRig rig(g);
            rig.audio.channelVolume = c.channelVolume;
            rig.audio.globalVolume = c.globalVolume;
            rig.audio.playTime = c.playTime;
            rig.keySettings.autosave = c.autosave;
            rig.keySettings.speedPercent = c.speedPercent;
            rig.screen.redrawGuard = true;
            drawStatusLine(rig.screen);
            std::vector<ExpectedText> texts = large ? placed(c.largeTexts, {2, 210, 470, 790, 940})
                                                    : placed(c.normalTexts, {2, 180, 400, 600, 750});
            // The size must be the one the rig chose for these rows, or the reference glyphs would
            // differ even when the texts are right.
            EXPECT_EQ(bandDifference(rig.picture, statusBand(g), large ? 30 : 16, texts), 0);
            EXPECT_EQ(rig.picture.colour, nearestColour(168, 168, 168));
        }
    }
}

// A picture drawn with a wrong text must not pass for the right one: the comparison itself
// tells one digit apart.
TEST(StatusLine, ComparisonSeesAOneDigitDifference) {
    ScreenGeometry g = derivedGeometry(1000, 400, 64, false);
    ScreenRig rig(g);
    rig.audio.channelVolume = 0.125f;
    rig.screen.redrawGuard = true;
    drawStatusLine(rig.screen);
    std::vector<ExpectedText> wrong = {{2, 2, 168, 168, 168, "Hlasitost WAV: 13%"}};
    std::vector<ExpectedText> right = {{2, 2, 168, 168, 168, "Hlasitost WAV: 12%"}};
    // Ends at x 170, short of the second text at 180, so the lists below need to name only the
    // first text. Both corners belong to the band.
    BandRect firstText{0, g.windowHeight - g.rowHeight, 170, g.windowHeight - 1};
    EXPECT_GT(bandDifference(rig.picture, firstText, 16, wrong), 0);
    EXPECT_EQ(bandDifference(rig.picture, firstText, 16, right), 0);
}
