// The status line and the waveform leave out a drawing only where it would give the very same
// pixels: after each change below, the picture and drawing state must equal those of a screen
// that remembers nothing and so draws everything, and each band is handed to the window only
// when it really was drawn again.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ScreenRig.h"
#include "Views.h"

namespace {

enum class Change {
    none,
    position,        // the playback position moves by one preview value
    smallPosition,   // it moves by less than half a preview value: the same strokes
    playTime,        // the position's time text changes
    volume,
    speed,
    trackValue,      // a shown value of the track changes in place
    lineOverBands,   // another drawing call writes across the waveform and status bands
    directFill,      // pixels written directly, then announced
    textSize,
    pictureReset,    // initPicture again, same size
    colourBefore,    // the drawing colour differs on entry
    listOnly,        // only the list is drawn
};

enum class Draw { statusLine, waveform, playingPass };

struct Step {
    const char* name;
    Change change;
    Draw draw;
    bool waveformDrawn;  // the waveform band's lines marked for the window afterwards
    bool statusDrawn;    // the status band's, likewise
};

void apply(ScreenRig& rig, Change change) {
    const int32_t bytesPerValue = 176400 / 64;
    switch (change) {
        case Change::none: break;
        case Change::position: rig.audio.playPosition += bytesPerValue; break;
        case Change::smallPosition: rig.audio.playPosition += bytesPerValue / 4; break;
        case Change::playTime: rig.audio.playTime.centiseconds = (rig.audio.playTime.centiseconds + 1) % 100; break;
        case Change::volume: rig.audio.channelVolume = 0.5f; break;
        case Change::speed: rig.keySettings.speedPercent = 150; break;
        case Change::trackValue: {
            const auto first = static_cast<size_t>(rig.audio.playPosition / bytesPerValue);
            rig.peakTrack.values[first + 10] = -rig.peakTrack.values[first + 10] + 3;
            break;
        }
        case Change::lineOverBands:
            setViewport(rig.picture, 0, 0, rig.geometry.windowWidth - 1, rig.geometry.windowHeight - 1, 0);
            setColour(rig.picture, 255, 0, 0);
            moveTo(rig.picture, 0, rig.geometry.windowHeight - 1);
            lineTo(rig.picture, 600, waveformBand(rig.geometry).y1);
            break;
        case Change::directFill: fillPicture(rig.picture, 5); break;
        case Change::textSize: setTextStyle(rig.picture, 0, 0, 30); break;
        case Change::pictureReset:
            initPicture(rig.picture, rig.geometry.windowWidth, rig.geometry.windowHeight);
            setTextStyle(rig.picture, 0, 0, 16);
            break;
        case Change::colourBefore: setColour(rig.picture, 84, 252, 84); break;
        case Change::listOnly:
            rig.screen.redrawGuard = true;
            drawSubtitleList(rig.screen);
            rig.screen.redrawGuard = false;
            break;
    }
}

void draw(Screen& screen, Draw what) {
    if (what == Draw::statusLine) drawStatusLine(screen);
    if (what == Draw::waveform) drawWaveform(screen);
    if (what == Draw::playingPass) {
        drawStatusLine(screen);
        drawWaveform(screen);
    }
}

bool bandMarked(const Picture& picture, const BandRect& band) {
    for (int32_t y = band.y1; y <= band.y2; ++y) {
        if (picture.dirtyRows[static_cast<size_t>(y)] != 0) return true;
    }
    return false;
}

void runSteps(const ScreenGeometry& geometry, const std::vector<Step>& steps) {
    ScreenRig rig(geometry);
    for (int32_t i = 0; i < 40; ++i) putEntry(rig.table, i, {0, 0, i, 0}, {0, 0, i, 50}, "Titulek " + std::to_string(i));
    rig.peakTrack.count = 5000;
    rig.peakTrack.values.assign(5000, 0);
    for (int32_t k = 0; k < 5000; ++k) rig.peakTrack.values[static_cast<size_t>(k)] = (k * 7) % 41 - 20;
    rig.audio.playPosition = 176400;

    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        apply(rig, step.change);
        Picture expected = rig.picture;
        Screen reference = forgetfulScreen(rig, expected);
        std::fill(rig.picture.dirtyRows.begin(), rig.picture.dirtyRows.end(), uint8_t{0});
        draw(rig.screen, step.draw);
        draw(reference, step.draw);

        ASSERT_TRUE(sameDrawing(rig.picture, expected));
        EXPECT_EQ(bandMarked(rig.picture, waveformBand(rig.geometry)), step.waveformDrawn);
        EXPECT_EQ(bandMarked(rig.picture, statusBand(rig.geometry)), step.statusDrawn);
        freePicture(expected);
    }
}

}  // namespace

TEST(BandMemory, LeftOutDrawingsGiveTheSamePictureAsFullOnes) {
    const std::vector<Step> steps = {
        {"first pass", Change::none, Draw::playingPass, true, true},
        {"nothing changed", Change::none, Draw::playingPass, false, false},
        {"the next value", Change::position, Draw::playingPass, true, false},
        {"less than half a value on", Change::smallPosition, Draw::waveform, false, false},
        {"the time text", Change::playTime, Draw::playingPass, false, true},
        {"volume", Change::volume, Draw::statusLine, false, true},
        {"speed", Change::speed, Draw::waveform, false, true},
        {"a shown value changed in place", Change::trackValue, Draw::playingPass, true, false},
        {"a line across both bands", Change::lineOverBands, Draw::playingPass, true, true},
        {"colour on entry", Change::colourBefore, Draw::playingPass, false, false},
        {"list drawn alone", Change::listOnly, Draw::playingPass, false, false},
        {"pixels filled directly", Change::directFill, Draw::playingPass, true, true},
        {"text size", Change::textSize, Draw::playingPass, false, true},
        {"picture reset", Change::pictureReset, Draw::statusLine, true, true},
        {"nothing changed at last", Change::none, Draw::playingPass, false, false},
    };
    runSteps(derivedGeometry(1000, 400, 64, false), steps);
}

TEST(BandMemory, LargeRowsToo) {
    const std::vector<Step> steps = {
        {"first pass", Change::none, Draw::playingPass, true, true},
        {"nothing changed", Change::none, Draw::playingPass, false, false},
        {"the time text", Change::playTime, Draw::statusLine, false, true},
        {"a line across both bands", Change::lineOverBands, Draw::waveform, true, true},
        {"nothing changed at last", Change::none, Draw::playingPass, false, false},
    };
    runSteps(derivedGeometry(1280, 720, 64, true), steps);
}
