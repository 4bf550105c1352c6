// Test support for the views: a Screen with its own records on a window-less picture, and
// pixel helpers that compare bands against pictures drawn with the kit's own text calls.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Picture.h"
#include "Screen.h"
#include "ScreenBands.h"

/* the geometry the settings give for width, height, preview on/off and large rows */
ScreenGeometry derivedGeometry(int32_t width, int32_t height, int32_t peakRate, bool largeRows);

struct ScreenRig {
    Picture picture;
    ScreenGeometry geometry;
    SubtitleTable table;
    Timebase timebase{.bytesPerSecond = 176400, .bytesPerMinute = 10584000, .bytesPerHour = 635040000};
    AudioState audio;
    PeakTrack peakTrack;
    PlaybackModes modes;
    KeySettings keySettings;
    Screen screen{.picture = picture, .geometry = geometry, .table = table, .timebase = timebase,
                  .audio = audio, .peakTrack = peakTrack, .modes = modes, .keySettings = keySettings};

    // The picture is sized and styled as start-up prepares it: whole-window viewport,
    // text size 30 for large rows, else 16.
    explicit ScreenRig(const ScreenGeometry& g);
    ~ScreenRig();
    ScreenRig(const ScreenRig&) = delete;
    ScreenRig& operator=(const ScreenRig&) = delete;
};

/* sets entry index of the table (count grows to cover it) */
void putEntry(SubtitleTable& table, int32_t index, CueTime start, CueTime end, std::string_view text);

struct ExpectedText {
    int32_t x = 0, y = 0;  // top-left, relative to the band
    uint8_t r = 0, g = 0, b = 0;
    std::string bytes;
};

/* number of pixels inside band where actual differs from a black band with the texts drawn
   on it by textOut, clipped to the band as the views clip */
int64_t bandDifference(const Picture& actual, const BandRect& band, int32_t textSize,
                       const std::vector<ExpectedText>& texts);

/* a screen over rig's records drawing into picture, remembering no earlier drawing: it draws
   everything, the reference for the views' left-out drawings */
Screen forgetfulScreen(ScreenRig& rig, Picture& picture);
/* success when actual has expected's pixels and drawing state (colour, viewport, clip, pen) */
testing::AssertionResult sameDrawing(const Picture& actual, const Picture& expected);

/* fills every pixel with index, leaving the drawing state alone */
void fillPicture(Picture& picture, uint8_t index);
bool inside(const BandRect& band, int32_t x, int32_t y);
uint8_t pixelAt(const Picture& picture, int32_t x, int32_t y);

/* binary PGM (P5) of the palette indexes; false when the file cannot be read or is not one */
bool readIndexPicture(const std::string& path, int32_t& width, int32_t& height, std::vector<uint8_t>& pixels);
bool writeIndexPicture(const std::string& path, const Picture& picture);
/* binary PPM (P6) of the picture in the palette's colours, for looking at */
bool writeColourPicture(const std::string& path, const Picture& picture);
