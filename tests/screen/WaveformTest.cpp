// The waveform view's pixels: frame, middle and quarter lines, the strokes from the playback
// position, clipping at the band, and nothing at all without a preview.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScreenRig.h"
#include "Views.h"

namespace {

// Draws the waveform with drawWaveform and reads single pixels back, telling frame, quarter line
// and strokes apart by their palette colours. at turns band coordinates into window ones,
// greenSpan measures the stroke in one column, and track loads the peak values. Column 1 stands
// for the value at the play position and each column to the right for the next value. A stroke
// runs from the middle line, down for positive values and up for negative ones. The tests vary
// position, byte rate and track length, then push values and inputs past their limits.
uint8_t grey() { return nearestColour(168, 168, 168); }
uint8_t green() { return nearestColour(84, 252, 84); }
uint8_t white() { return nearestColour(255, 255, 255); }

// A pixel of the band, in band coordinates.
uint8_t at(const ScreenRig& rig, int32_t x, int32_t y) {
    return pixelAt(rig.picture, x, waveformBand(rig.geometry).y1 + y);
}

// Green pixels of column x, top to bottom, as [first, last]; {-1, -1} when none.
std::pair<int32_t, int32_t> greenSpan(const ScreenRig& rig, int32_t x) {
    // Keeps only the outermost green rows, so a gap inside a stroke would not show up here. The
    // loop includes y2, because the band's corners belong to it.
    int32_t top = -1, bottom = -1;
    BandRect band = waveformBand(rig.geometry);
    for (int32_t y = 0; y <= band.y2 - band.y1; ++y) {
        if (at(rig, x, y) == green()) {
            if (top < 0) top = y;
            bottom = y;
        }
    }
    return {top, bottom};
}

// Keeps count equal to the number of values held. A test that needs the two to disagree has to set
// the fields itself.
void track(ScreenRig& rig, const std::vector<int32_t>& values) {
    rig.peakTrack.values = values;
    rig.peakTrack.count = static_cast<int32_t>(values.size());
}

}  // namespace

TEST(Waveform, FrameMiddleAndQuarterLines) {
    ScreenRig rig(derivedGeometry(1000, 400, 64, false));
    rig.screen.redrawGuard = true;
    drawWaveform(rig.screen);  // no track: frame and quarter line only
    for (int32_t x : {0, 1, 500, 998, 999}) {
        EXPECT_EQ(at(rig, x, 0), grey()) << x;
        EXPECT_EQ(at(rig, x, 44), grey()) << x;
        // The quarter line stands at 1000 / 4 = 250 and must win where it crosses the grey middle
        // line.
        EXPECT_EQ(at(rig, x, 22), x == 250 ? white() : grey()) << x;
    }
    for (int32_t y : {1, 21, 23, 43}) {
        EXPECT_EQ(at(rig, 0, y), grey());
        EXPECT_EQ(at(rig, 999, y), grey());
        EXPECT_EQ(at(rig, 250, y), white());
        EXPECT_EQ(at(rig, 500, y), 0);
    }
    for (int32_t x : {0, 250, 999}) {
        EXPECT_EQ(at(rig, x, 45), 0);
        EXPECT_EQ(at(rig, x, 46), 0);
    }
    // The colour left behind is part of the result, since it shows that white was the last colour
    // set when there are no strokes.
    EXPECT_EQ(rig.picture.colour, white());
}

// Column 1 shows the value at `first`; each value k is k + 1 pixels down, so the bottom of
// column 1's stroke tells which value it is.
TEST(Waveform, FirstValueRoundsHalvesToEven) {
    struct Row {
        int32_t bytesPerSecond;
        int32_t peakRate;
        int32_t position;
        int32_t first;
    };
    // The first value is position * peakRate / bytesPerSecond, rounded: 240 * 50 / 8000 = 1.5
    // gives 2, and 2756 * 64 / 176400 is just below 1 and gives 1.
    const std::vector<Row> rows = {
        {8000, 50, 80, 0},   // 0.5 rounds to 0
        {8000, 50, 240, 2},  // 1.5 rounds to 2
        {8000, 50, 400, 2},  // 2.5 rounds to 2
        {8000, 50, 560, 4},  // 3.5 rounds to 4
        {176400, 64, 176400, 64},
        {176400, 64, 2756, 1},  // 0.99990...
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.position);
        ScreenGeometry g = derivedGeometry(1000, 400, row.peakRate, false);
        ScreenRig rig(g);
        rig.timebase.bytesPerSecond = row.bytesPerSecond;
        rig.audio.playPosition = row.position;
        std::vector<int32_t> values(200);
        // Values run from 1 to 20 and repeat, so neighbouring positions give different strokes and
        // the longest ends at 22 + 20 = 42, still inside the band. A clipped stroke could no
        // longer tell which value it shows.
        for (int32_t k = 0; k < 200; ++k) values[static_cast<size_t>(k)] = k % 20 + 1;
        track(rig, values);
        rig.screen.redrawGuard = true;
        drawWaveform(rig.screen);
        auto span = greenSpan(rig, 1);
        EXPECT_EQ(span.first, 22);
        // For first = 64 the value is 64 % 20 + 1 = 5, so the stroke ends at row 27.
        EXPECT_EQ(span.second, 22 + row.first % 20 + 1);
    }
}

TEST(Waveform, StrokesCoverTheColumnsTheTrackReaches) {
    struct Row {
        const char* name;
        int32_t values;
        int32_t position;      // bytes at 176400 per second, peakRate 64
        int32_t lastStroke;    // 0: none
    };
    // With 100 values from position 0, columns 1 to 99 show values 0 to 98. A long track stops at
    // column 997 of 1000, leaving 998 empty beside the frame. Byte 272869 is the first whole byte
    // at or past value 99, since 99 * 176400 / 64 = 272868.75.
    const std::vector<Row> rows = {
        {"short track", 100, 0, 99},
        {"long track", 5000, 0, 997},
        {"first on the last value", 100, 272869, 0},  // first 99 = count - 1
        {"past the end", 100, 176400 * 10, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScreenRig rig(derivedGeometry(1000, 400, 64, false));
        rig.audio.playPosition = row.position;
        track(rig, std::vector<int32_t>(static_cast<size_t>(row.values), 0));
        rig.screen.redrawGuard = true;
        drawWaveform(rig.screen);
        // A value 0 puts one green pixel on the middle line.
        for (int32_t x = 1; x <= 998; ++x) {
            // A stroke also covers the quarter line, so in the long track column 250 must be green
            // and not white.
            bool stroke = x <= row.lastStroke;
            EXPECT_EQ(at(rig, x, 22), stroke ? green() : (x == 250 ? white() : grey())) << x;
        }
        EXPECT_EQ(at(rig, 0, 22), grey());
        EXPECT_EQ(at(rig, 999, 22), grey());
    }
}

// first >= count - 1 leaves no stroke: the track's last value is never shown.
TEST(Waveform, LastValueIsNeverShown) {
    for (int32_t first : {98, 99, 100}) {
        ScreenRig rig(derivedGeometry(1000, 400, 64, false));
        // 6400 bytes per second at 64 values per second makes each position an exact multiple, so
        // rounding plays no part in this test.
        rig.timebase.bytesPerSecond = 6400;  // 100 bytes per value
        rig.audio.playPosition = first * 100;
        track(rig, std::vector<int32_t>(100, 5));
        rig.screen.redrawGuard = true;
        drawWaveform(rig.screen);
        // From 98 only column 1 has a stroke, showing value 98. Column 2 would need value 99, the
        // last one, and stays empty.
        EXPECT_EQ(greenSpan(rig, 1).first, first == 98 ? 22 : -1) << first;
        EXPECT_EQ(greenSpan(rig, 2).first, -1) << first;
    }
}

TEST(Waveform, StrokesClipAtTheBand) {
    for (bool large : {false, true}) {
        SCOPED_TRACE(large ? "large" : "normal");
        ScreenGeometry g = derivedGeometry(1280, 720, 64, large);
        int32_t h = g.waveformHeight, m = h / 2;
        ScreenRig rig(g);
        // Ten values give nine columns, as the last is not shown. The two extremes of int32_t are
        // there because adding the middle row to the largest, or negating the smallest, would
        // overflow in 32 bits.
        track(rig, {h, -h, 1000000, -1000000, 2147483647, -2147483647 - 1, 3, -3, 0, 0});
        fillPicture(rig.picture, 1);
        rig.screen.redrawGuard = true;
        drawWaveform(rig.screen);
        struct Column {
            int32_t x, top, bottom;
        };
        // With h = 44 the middle is row 22 and the band's last row is h + 2 = 46. Column 1 would
        // reach 22 + 44 = 66 and is cut at 46, while column 7 ends at 25, within the band.
        const std::vector<Column> columns = {
            {1, m, h + 2}, {2, 0, m}, {3, m, h + 2}, {4, 0, m}, {5, m, h + 2}, {6, 0, m}, {7, m, m + 3}, {8, m - 3, m}, {9, m, m},
        };
        for (const Column& c : columns) {
            auto span = greenSpan(rig, c.x);
            EXPECT_EQ(span.first, c.top) << c.x;
            EXPECT_EQ(span.second, c.bottom) << c.x;
        }
        // The caption band below keeps what it had.
        BandRect band = waveformBand(g);
        for (int32_t x = 0; x < g.windowWidth; ++x) {
            EXPECT_EQ(pixelAt(rig.picture, x, band.y2 + 1), 1);
            // Strokes of negative values are cut at the top, so the row above the band is checked
            // as well.
            EXPECT_EQ(pixelAt(rig.picture, x, band.y1 - 1), 1);
        }
    }
}

TEST(Waveform, WithoutAPreviewNothingChanges) {
    for (bool guard : {false, true}) {
        ScreenRig rig(derivedGeometry(1000, 400, 0, false));
        putEntry(rig.table, 0, {}, {}, "x");
        track(rig, std::vector<int32_t>(100, 5));
        fillPicture(rig.picture, 1);
        // Viewport, clip, colour and pen get unusual values first, so a drawing call that resets
        // them and then paints nothing is still noticed.
        setViewport(rig.picture, 3, 4, 50, 60, 1);
        setColour(rig.picture, 84, 252, 84);
        moveTo(rig.picture, 7, 8);
        std::vector<uint8_t> before = rig.picture.pixels;
        rig.screen.redrawGuard = guard;
        drawWaveform(rig.screen);
        EXPECT_TRUE(rig.picture.pixels == before);
        EXPECT_EQ(rig.picture.viewX1, 3);
        EXPECT_EQ(rig.picture.viewY2, 60);
        EXPECT_EQ(rig.picture.clip, 1);
        EXPECT_EQ(rig.picture.colour, green());
        EXPECT_EQ(rig.picture.penX, 7);
        EXPECT_EQ(rig.picture.penY, 8);
        // The guard must come back as it was given, whether set or not; this is why the test runs
        // with both values.
        EXPECT_EQ(rig.screen.redrawGuard, guard);
        EXPECT_EQ(rig.table.row, 0);
    }
}

// Inputs outside the supported range draw the frame and whatever values exist, and read
// nothing outside the track.
TEST(Waveform, OutOfRangeInputsStayInsideTheTrack) {
    struct Row {
        const char* name;
        int32_t bytesPerSecond;
        int32_t position;
        int32_t count;
        size_t held;
        int32_t firstStrokeColumn;  // -1: none
    };
    // Position -2756 * 3 comes to about -2.9997 and rounds to -3, so value 0 lands in column 4.
    // The most negative position starts near value -779132, far too early for any column to reach
    // the track.
    const std::vector<Row> rows = {
        {"no timebase", 0, 1000, 100, 100, -1},
        {"negative timebase", -176400, 1000, 100, 100, -1},
        {"position before the start", 176400, -2756 * 3, 100, 100, 4},  // first -3: columns 1..3 empty
        {"count above the values held", 176400, 0, 1000, 10, 1},
        {"most negative position", 176400, -2147483647 - 1, 100, 100, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScreenRig rig(derivedGeometry(1000, 400, 64, false));
        rig.timebase.bytesPerSecond = row.bytesPerSecond;
        rig.audio.playPosition = row.position;
        // Sets the values and the count separately, because one case claims 1000 values while
        // holding 10.
        rig.peakTrack.values.assign(row.held, 2);
        rig.peakTrack.count = row.count;
        rig.screen.redrawGuard = true;
        drawWaveform(rig.screen);
        EXPECT_EQ(at(rig, 0, 0), grey());
        int32_t firstGreen = -1;
        int32_t greens = 0;
        for (int32_t x = 0; x < 1000; ++x) {
            if (greenSpan(rig, x).first >= 0) {
                if (firstGreen < 0) firstGreen = x;
                ++greens;
            }
        }
        EXPECT_EQ(firstGreen, row.firstStrokeColumn);
        if (row.held == 10 && row.count == 1000) {
            // All ten held values are drawn here: the last value left out is the one that count
            // points to, number 999, not the last one held.
            EXPECT_EQ(greens, 10);
        }
    }
}
