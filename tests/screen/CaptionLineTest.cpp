// The caption line: its interval with both bounds inclusive, compared as positions, and the
// cases that leave the band blank. The view never moves the cursor; moving on past a caption
// is the main loop's (tests/app/MainLoopTest.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScreenRig.h"
#include "Views.h"

namespace {

// Three entries at 176400 bytes per second: [1 s, 2 s], [3 s, 4 s], [5 s, 6 s].
void threeEntries(ScreenRig& rig) {
    putEntry(rig.table, 0, {0, 0, 1, 0}, {0, 0, 2, 0}, "first");
    putEntry(rig.table, 1, {0, 0, 3, 0}, {0, 0, 4, 0}, "second");
    putEntry(rig.table, 2, {0, 0, 5, 0}, {0, 0, 6, 0}, "third");
}

bool showsRed(const ScreenRig& rig, const std::string& text) {
    return bandDifference(rig.picture, captionBand(rig.geometry), textSizeFor(rig.geometry),
                          {{2, 2, 255, 0, 0, text}}) == 0;
}

bool blank(const ScreenRig& rig) {
    return bandDifference(rig.picture, captionBand(rig.geometry), 16, {}) == 0;
}

}  // namespace

TEST(CaptionLine, IntervalBoundsAreInclusive) {
    struct Row {
        int32_t position;
        bool shown;
    };
    const std::vector<Row> rows = {
        {176400 - 1, false},  // before the start: blank
        {176400, true},       // exactly the start
        {264600, true},
        {352800, true},       // exactly the end
        {352800 + 1, false},  // one byte past: blank
    };
    for (bool large : {false, true}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::to_string(row.position) + (large ? " large" : " normal"));
            ScreenRig rig(large ? derivedGeometry(1280, 720, 64, true) : derivedGeometry(1000, 400, 64, false));
            threeEntries(rig);
            rig.modes.followMode = 1;
            rig.audio.playPosition = row.position;
            fillPicture(rig.picture, 1);
            drawCaptionLine(rig.screen, true);
            EXPECT_EQ(showsRed(rig, "first"), row.shown);
            if (!row.shown) {
                EXPECT_TRUE(blank(rig));
            }
            EXPECT_EQ(rig.table.row, 0);
            EXPECT_EQ(rig.picture.colour, nearestColour(255, 255, 255));
            EXPECT_EQ(rig.picture.viewY2, rig.geometry.windowHeight - 1);
            EXPECT_EQ(rig.picture.clip, 0);
        }
    }
}

// The centisecond term truncates, so the end's position is not a whole multiple here: the
// comparison is of positions, one byte either side of the truncated value.
TEST(CaptionLine, ComparesPositionsNotTimes) {
    ScreenRig rig(derivedGeometry(1000, 400, 64, false));
    rig.timebase = {.bytesPerSecond = 11025, .bytesPerMinute = 661500, .bytesPerHour = 39690000};
    putEntry(rig.table, 0, {0, 0, 0, 0}, {0, 0, 0, 1}, "short");  // end at position 110
    putEntry(rig.table, 1, {0, 0, 1, 0}, {0, 0, 2, 0}, "next");
    rig.modes.followMode = 1;
    rig.audio.playPosition = 110;
    drawCaptionLine(rig.screen, true);
    EXPECT_TRUE(showsRed(rig, "short"));
    rig.audio.playPosition = 111;
    drawCaptionLine(rig.screen, true);
    EXPECT_TRUE(blank(rig));
}

TEST(CaptionLine, CasesThatOnlyBlankTheBand) {
    struct Row {
        const char* name;
        int32_t followMode;
        bool playing;
        int32_t loopMode;
        int32_t row;
        int32_t position;
    };
    const std::vector<Row> rows = {
        {"follow mode off", 0, true, 0, 0, 264600},
        {"not playing", 1, false, 0, 0, 264600},
        {"loop mode past the end", 1, true, 1, 0, 400000},
        {"past the last entry", 1, true, 0, 2, 2000000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScreenGeometry g = derivedGeometry(1000, 400, 64, false);
        ScreenRig rig(g);
        threeEntries(rig);
        rig.modes.followMode = row.followMode;
        rig.modes.loopMode = row.loopMode;
        rig.table.row = row.row;
        rig.audio.playPosition = row.position;
        fillPicture(rig.picture, 1);
        drawCaptionLine(rig.screen, row.playing);
        EXPECT_EQ(rig.table.row, row.row);
        EXPECT_EQ(rig.table.top, 0);
        EXPECT_TRUE(blank(rig));
        // nothing outside the caption band was drawn
        BandRect caption = captionBand(g);
        int64_t touchedOutside = 0;
        for (int32_t y = 0; y < g.windowHeight; ++y)
            for (int32_t x = 0; x < g.windowWidth; ++x)
                if (!inside(caption, x, y) && pixelAt(rig.picture, x, y) != 1) ++touchedOutside;
        EXPECT_EQ(touchedOutside, 0);
    }
}
