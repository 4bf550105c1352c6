// The list view leaves out a redraw only when it would give the very same pixels: after each
// change below, the picture and drawing state must equal those of a screen that remembers
// nothing and so draws everything, and the list rows are handed to the window only when the
// list really was drawn again.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ScreenRig.h"
#include "Views.h"

namespace {

enum class Change {
    none,
    visibleText,       // a shown entry's text
    visibleStart,      // a shown entry's start time
    visibleEnd,        // a shown entry's end time
    hiddenText,        // an entry below the shown rows
    cursorRow,
    top,
    textOverList,      // another drawing call writes into the list area
    directFill,        // pixels written directly, then announced
    statusOnly,        // only the status band is drawn over
    shorterTable,      // the table's end comes into view: fewer rows
    textSize,
    pictureReset,      // initPicture again, same size
    colourBefore,      // the drawing colour differs on entry
    visibleRows,
};

enum class Draw { list, playingPass };

struct Step {
    const char* name;
    Change change;
    Draw draw;
    bool listDrawn;  // the list rows come out marked for the window
};

void apply(ScreenRig& rig, Change change) {
    SubtitleTable& t = rig.table;
    switch (change) {
        case Change::none: break;
        case Change::visibleText: assignText(t.entries[static_cast<size_t>(t.top) + 3].text, "Jin\xFD text"); break;
        case Change::visibleStart: t.entries[static_cast<size_t>(t.top) + 1].start.centiseconds += 1; break;
        case Change::visibleEnd: t.entries[static_cast<size_t>(t.top) + 2].end.hours += 100; break;
        case Change::hiddenText:
            assignText(t.entries[static_cast<size_t>(t.top + rig.geometry.visibleRows) + 1].text, "skryt\xFD");
            break;
        case Change::cursorRow: t.row = 4; break;
        case Change::top: t.top = 7; break;
        case Change::textOverList:
            setViewport(rig.picture, 0, 0, rig.geometry.windowWidth - 1, rig.geometry.windowHeight - 1, 0);
            setColour(rig.picture, 255, 0, 0);
            textOut(rig.picture, 300, 40, "Zp\xF8\xE1va");
            break;
        case Change::directFill: fillPicture(rig.picture, 5); break;
        case Change::statusOnly:
            rig.screen.redrawGuard = 1;
            drawStatusLine(rig.screen);
            rig.screen.redrawGuard = 0;
            break;
        case Change::shorterTable: t.count = t.top + 6; break;
        case Change::textSize: setTextStyle(rig.picture, 0, 0, 30); break;
        case Change::pictureReset:
            initPicture(rig.picture, rig.geometry.windowWidth, rig.geometry.windowHeight);
            setTextStyle(rig.picture, 0, 0, 16);
            break;
        case Change::colourBefore: setColour(rig.picture, 84, 252, 84); break;
        case Change::visibleRows: rig.geometry.visibleRows -= 3; break;
    }
}

void draw(Screen& screen, Draw what) {
    if (what == Draw::list) {
        drawSubtitleList(screen);
        return;
    }
    drawStatusLine(screen);
    drawWaveform(screen);
    drawCaptionLine(screen, true);
}

}  // namespace

TEST(ListViewMemory, LeftOutRedrawsGiveTheSamePictureAsFullOnes) {
    const std::vector<Step> steps = {
        {"first drawing", Change::none, Draw::list, true},
        {"nothing changed", Change::none, Draw::list, false},
        {"playing pass", Change::none, Draw::playingPass, false},
        {"shown text", Change::visibleText, Draw::list, true},
        {"shown start", Change::visibleStart, Draw::list, true},
        {"shown end", Change::visibleEnd, Draw::list, true},
        {"text below the rows", Change::hiddenText, Draw::list, false},
        {"cursor row", Change::cursorRow, Draw::playingPass, true},
        {"top", Change::top, Draw::list, true},
        {"text drawn over the list", Change::textOverList, Draw::list, true},
        {"pixels filled directly", Change::directFill, Draw::playingPass, true},
        {"status band drawn", Change::statusOnly, Draw::list, false},
        {"colour on entry", Change::colourBefore, Draw::list, false},
        {"table end in view", Change::shorterTable, Draw::list, true},
        {"same short table", Change::none, Draw::playingPass, false},
        {"text size", Change::textSize, Draw::list, true},
        {"picture reset", Change::pictureReset, Draw::list, true},
        {"fewer visible rows", Change::visibleRows, Draw::list, true},
        {"nothing changed at last", Change::none, Draw::playingPass, false},
    };
    ScreenRig rig(derivedGeometry(1000, 400, 64, false));
    for (int32_t i = 0; i < 60; ++i) {
        putEntry(rig.table, i, {0, 0, i, 0}, {0, 0, i, 50}, "\xC8" "asov\xE1n\xED titulk\xF9 " + std::to_string(i));
    }
    rig.table.row = 2;
    rig.peakTrack.count = 5000;
    rig.peakTrack.values.assign(5000, 0);
    for (int32_t k = 0; k < 5000; ++k) rig.peakTrack.values[static_cast<size_t>(k)] = (k * 7) % 41 - 20;
    rig.modes.followMode = 1;

    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        apply(rig, step.change);
        rig.audio.playPosition += 3528;
        // The reference starts from the same pixels and state but remembers no drawing.
        Picture expected = rig.picture;
        Screen reference{.picture = expected, .geometry = rig.geometry, .table = rig.table, .timebase = rig.timebase,
                         .audio = rig.audio, .peakTrack = rig.peakTrack, .modes = rig.modes,
                         .keySettings = rig.keySettings};
        std::fill(rig.picture.dirtyRows.begin(), rig.picture.dirtyRows.end(), uint8_t{0});
        draw(rig.screen, step.draw);
        draw(reference, step.draw);

        ASSERT_TRUE(rig.picture.pixels == expected.pixels);
        EXPECT_EQ(rig.picture.colour, expected.colour);
        EXPECT_EQ(rig.picture.viewX1, expected.viewX1);
        EXPECT_EQ(rig.picture.viewY1, expected.viewY1);
        EXPECT_EQ(rig.picture.viewX2, expected.viewX2);
        EXPECT_EQ(rig.picture.viewY2, expected.viewY2);
        EXPECT_EQ(rig.picture.clip, expected.clip);
        EXPECT_EQ(rig.picture.penX, expected.penX);
        EXPECT_EQ(rig.picture.penY, expected.penY);
        // Row 1 lies inside the list area whatever the rows show, and no other band reaches it.
        EXPECT_EQ(rig.picture.dirtyRows[1] != 0, step.listDrawn);
        freePicture(expected);
    }
}
