// The list view leaves out drawing only where it would give the very same pixels: after each
// change below, the picture and drawing state must equal those of a screen that remembers
// nothing and so draws everything, and the list lines are handed to the window only where
// they really were drawn again.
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
    lineAboveRows,     // a line written above the first row's glyphs
    directFill,        // pixels written directly, then announced
    statusOnly,        // only the status band is drawn over
    shorterTable,      // the table's end comes into view: fewer rows
    textSize,
    pictureReset,      // initPicture again, same size
    colourBefore,      // the drawing colour differs on entry
    visibleRows,
};

enum class Draw { list, playingPass };

enum class Drawn { none, some, all };  // list lines marked for the window afterwards

struct Step {
    const char* name;
    Change change;
    Draw draw;
    Drawn drawn;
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
        case Change::cursorRow: t.row = t.row == 4 ? 1 : 4; break;
        case Change::top: t.top = 7; break;
        case Change::textOverList:
            setViewport(rig.picture, 0, 0, rig.geometry.windowWidth - 1, rig.geometry.windowHeight - 1, 0);
            setColour(rig.picture, 255, 0, 0);
            textOut(rig.picture, 300, 40, "Zp\xF8\xE1va");
            break;
        case Change::lineAboveRows:
            setViewport(rig.picture, 0, 0, rig.geometry.windowWidth - 1, rig.geometry.windowHeight - 1, 0);
            setColour(rig.picture, 168, 168, 168);
            moveTo(rig.picture, 0, 0);
            lineTo(rig.picture, 600, 1);
            break;
        case Change::directFill: fillPicture(rig.picture, 5); break;
        case Change::statusOnly:
            rig.screen.redrawGuard = true;
            drawStatusLine(rig.screen);
            rig.screen.redrawGuard = false;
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

// Applies the steps in order to one rig and compares after each.
void runSteps(const ScreenGeometry& geometry, const std::vector<Step>& steps) {
    ScreenRig rig(geometry);
    for (int32_t i = 0; i < 60; ++i) {
        putEntry(rig.table, i, {0, 0, i, 0}, {0, 0, i, 50}, "\xC8" "asov\xE1n\xED titulk\xF9 gpq " + std::to_string(i));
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
        Screen reference = forgetfulScreen(rig, expected);
        std::fill(rig.picture.dirtyRows.begin(), rig.picture.dirtyRows.end(), uint8_t{0});
        draw(rig.screen, step.draw);
        draw(reference, step.draw);

        ASSERT_TRUE(sameDrawing(rig.picture, expected));
        // No other band reaches the list area's lines.
        const BandRect area = listArea(rig.geometry);
        int32_t marked = 0;
        for (int32_t y = area.y1; y <= area.y2; ++y) marked += rig.picture.dirtyRows[static_cast<size_t>(y)] != 0 ? 1 : 0;
        const int32_t lines = area.y2 - area.y1 + 1;
        const Drawn drawn = marked == 0 ? Drawn::none : marked == lines ? Drawn::all : Drawn::some;
        EXPECT_EQ(static_cast<int>(drawn), static_cast<int>(step.drawn)) << marked << " of " << lines << " lines";
        freePicture(expected);
    }
}

}  // namespace

TEST(ListViewMemory, LeftOutRedrawsGiveTheSamePictureAsFullOnes) {
    const std::vector<Step> steps = {
        {"first drawing", Change::none, Draw::list, Drawn::all},
        {"nothing changed", Change::none, Draw::list, Drawn::none},
        {"playing pass", Change::none, Draw::playingPass, Drawn::none},
        {"shown text", Change::visibleText, Draw::list, Drawn::some},
        {"shown start", Change::visibleStart, Draw::list, Drawn::some},
        {"shown end", Change::visibleEnd, Draw::list, Drawn::some},
        {"text below the rows", Change::hiddenText, Draw::list, Drawn::none},
        {"cursor row", Change::cursorRow, Draw::playingPass, Drawn::some},
        {"top", Change::top, Draw::list, Drawn::all},
        {"text drawn over the list", Change::textOverList, Draw::list, Drawn::some},
        {"line above the rows", Change::lineAboveRows, Draw::list, Drawn::some},
        {"pixels filled directly", Change::directFill, Draw::playingPass, Drawn::all},
        {"status band drawn", Change::statusOnly, Draw::list, Drawn::none},
        {"colour on entry", Change::colourBefore, Draw::list, Drawn::none},
        {"table end in view", Change::shorterTable, Draw::list, Drawn::all},
        {"same short table", Change::none, Draw::playingPass, Drawn::none},
        {"cursor in the short table", Change::cursorRow, Draw::list, Drawn::some},
        {"text size", Change::textSize, Draw::list, Drawn::all},
        {"cells taller than rows, unchanged", Change::none, Draw::list, Drawn::all},
        {"picture reset", Change::pictureReset, Draw::list, Drawn::all},
        {"fewer visible rows", Change::visibleRows, Draw::list, Drawn::all},
        {"nothing changed at last", Change::none, Draw::playingPass, Drawn::none},
    };
    runSteps(derivedGeometry(1000, 400, 64, false), steps);
}

TEST(ListViewMemory, LargeRowsToo) {
    const std::vector<Step> steps = {
        {"first drawing", Change::none, Draw::list, Drawn::all},
        {"playing pass", Change::none, Draw::playingPass, Drawn::none},
        {"cursor row", Change::cursorRow, Draw::playingPass, Drawn::some},
        {"shown text", Change::visibleText, Draw::list, Drawn::some},
        {"text drawn over the list", Change::textOverList, Draw::list, Drawn::some},
        {"line above the rows", Change::lineAboveRows, Draw::list, Drawn::some},
        {"nothing changed at last", Change::none, Draw::playingPass, Drawn::none},
    };
    runSteps(derivedGeometry(1280, 720, 64, true), steps);
}
