// Whole screens compared pixel for pixel with reference pictures under tests/data/screen:
// a normal-row window and a large-row one, with list, waveform, caption and status drawn.
// The references hold palette indexes as binary PGM; they depend on the kit's font, so a
// change of font or of glyph rendering means writing them again: run this test with
// BREVANDEL_UPDATE_SCREEN_REFERENCE=1 (it also writes a PPM in colour to look at).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ScreenRig.h"
#include "Views.h"

namespace {

const char* const kTexts[] = {
    "P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2 \xFAp\xECl \xEF\xE1" "belsk\xE9 \xF3" "dy.",
    "Dobr\xFD ve\xE8" "er, v\xE1\x9En\xED div\xE1" "ci.",
    "Tady je druh\xFD \xF8\xE1" "dek\r\nna dva \xF8\xE1" "dky.",
    "Kde jsi byl cel\xFD den?",
    "Na n\xE1" "dra\x9E\xED, \xE8" "ekal jsem na vlak.",
    "",
    "A pak?",
    "Nic. Vlak nep\xF8ijel.",
};

void sampleScreen(ScreenRig& rig) {
    for (int32_t i = 0; i < 30; ++i) {
        int32_t s = 2 * i + 1;
        putEntry(rig.table, i, {0, s / 60, s % 60, (i * 7) % 100}, {0, (s + 1) / 60, (s + 1) % 60, (i * 13) % 100},
                 kTexts[i % 8]);
    }
    rig.table.row = 3;
    rig.audio.channelVolume = 0.8f;
    rig.audio.globalVolume = 0.5f;
    rig.audio.playPosition = 176400 * 7 + 44100;  // 7.25 s, inside entry 3 (7 s to 8 s)
    rig.audio.playTime = {0, 0, 7, 25};
    rig.keySettings.autosave = 1;
    rig.keySettings.speedPercent = 90;
    int32_t h = rig.geometry.waveformHeight;
    std::vector<int32_t> values(4000);
    for (int32_t k = 0; k < 4000; ++k) {
        int32_t phase = k % 64;
        int32_t amplitude = phase < 32 ? phase : 64 - phase;  // 0..32
        int32_t sign = k % 2 == 0 ? 1 : -1;
        values[static_cast<size_t>(k)] = sign * amplitude * h / 32 / (k % 3 + 1);
    }
    rig.peakTrack.values = values;
    rig.peakTrack.count = 4000;
    // start-up's three calls, then one pass in follow mode
    drawSubtitleList(rig.screen);
    drawStatusLine(rig.screen);
    drawWaveform(rig.screen);
    rig.modes.followMode = 1;
    drawCaptionLine(rig.screen, true);
}

void compareWithReference(ScreenRig& rig, const std::string& name) {
    std::string base = std::string(BREVANDEL_SCREEN_DATA_DIR) + "/" + name;
    const char* update = std::getenv("BREVANDEL_UPDATE_SCREEN_REFERENCE");
    if (update != nullptr && std::string(update) == "1") {
        ASSERT_TRUE(writeIndexPicture(base + ".pgm", rig.picture));
        ASSERT_TRUE(writeColourPicture(base + ".ppm", rig.picture));
    }
    int32_t width = 0, height = 0;
    std::vector<uint8_t> reference;
    ASSERT_TRUE(readIndexPicture(base + ".pgm", width, height, reference)) << "no reference " << base << ".pgm";
    ASSERT_EQ(width, rig.picture.width);
    ASSERT_EQ(height, rig.picture.height);
    int64_t differing = 0;
    int32_t firstX = -1, firstY = -1;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            if (reference[static_cast<size_t>(y * width + x)] != pixelAt(rig.picture, x, y)) {
                if (differing == 0) firstX = x, firstY = y;
                ++differing;
            }
        }
    }
    EXPECT_EQ(differing, 0) << "first at (" << firstX << ", " << firstY << ")";
}

}  // namespace

TEST(ReferencePicture, NormalRows1000x400) {
    ScreenRig rig(derivedGeometry(1000, 400, 64, false));
    sampleScreen(rig);
    compareWithReference(rig, "screen_1000x400");
}

TEST(ReferencePicture, LargeRows1280x720) {
    ScreenRig rig(derivedGeometry(1280, 720, 64, true));
    sampleScreen(rig);
    compareWithReference(rig, "screen_1280x720_large");
}
