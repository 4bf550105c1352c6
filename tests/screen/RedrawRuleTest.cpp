// Which bands each entry point touches under the redraw rule, in which order the nested views
// run, and the drawing state each view leaves behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScreenRig.h"
#include "Views.h"

namespace {

constexpr uint8_t kMarker = 1;  // a palette index none of the views draws with

enum class Call { list, status, waveform, caption };

struct BandCase {
    const char* name;
    Call call;
    bool guard;
    bool preview;
    bool emptyTable;
    std::vector<const char*> bands;  // "list", "waveform", "caption", "status"
};

BandRect namedBand(const ScreenGeometry& g, const std::string& name) {
    int32_t w = g.windowWidth, h = g.windowHeight, r = g.rowHeight;
    if (name == "list") return {0, 0, w - 1, g.visibleRows * r};
    if (name == "waveform") return {0, h - 2 * r - g.waveformHeight - 3, w - 1, h - 2 * r - 1};
    if (name == "caption") return {0, h - 2 * r - 1, w - 1, h - r - 1};
    return {0, h - r, w - 1, h - 1};
}

void fillSample(ScreenRig& rig) {
    for (int32_t i = 0; i < 40; ++i) {
        putEntry(rig.table, i, {0, 0, i, 0}, {0, 0, i, 50}, "Row text");
    }
    rig.peakTrack.count = 5000;
    rig.peakTrack.values.assign(5000, 0);
    for (int32_t k = 0; k < 5000; ++k) rig.peakTrack.values[static_cast<size_t>(k)] = (k % 9) * 5 - 20;  // clear of the shared last line
}

void call(ScreenRig& rig, Call c) {
    switch (c) {
        case Call::list: drawSubtitleList(rig.screen); break;
        case Call::status: drawStatusLine(rig.screen); break;
        case Call::waveform: drawWaveform(rig.screen); break;
        case Call::caption: drawCaptionLine(rig.screen, true); break;
    }
}

}  // namespace

TEST(RedrawRule, EachEntryPointTouchesExactlyItsBands) {
    const std::vector<BandCase> cases = {
        {"list", Call::list, 0, true, false, {"list", "waveform", "caption", "status"}},
        {"list nested", Call::list, 1, true, false, {"list"}},
        {"list, empty table", Call::list, 1, true, true, {"list"}},
        {"status", Call::status, 0, true, false, {"list", "waveform", "status"}},
        {"status nested", Call::status, 1, true, false, {"status"}},
        {"waveform", Call::waveform, 0, true, false, {"list", "waveform", "status"}},
        {"waveform nested", Call::waveform, 1, true, false, {"waveform"}},
        {"list, no preview", Call::list, 0, false, false, {"list", "caption", "status"}},
        {"status, no preview", Call::status, 0, false, false, {"list", "status"}},
        {"waveform, no preview", Call::waveform, 0, false, false, {}},
        {"caption", Call::caption, 0, true, false, {"caption"}},
    };
    for (bool large : {false, true}) {
        for (const BandCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (large ? ", large rows" : ", normal rows"));
            ScreenGeometry g = large ? derivedGeometry(1280, 720, 64, true) : derivedGeometry(1000, 400, 64, false);
            if (!c.preview) g = derivedGeometry(g.windowWidth, g.windowHeight, 0, large);
            ScreenRig rig(g);
            if (!c.emptyTable) fillSample(rig);
            fillPicture(rig.picture, kMarker);
            rig.screen.redrawGuard = c.guard;
            call(rig, c.call);
            EXPECT_EQ(rig.screen.redrawGuard, c.guard);

            std::vector<BandRect> touched;
            for (const char* name : c.bands) touched.push_back(namedBand(g, name));
            int64_t wrong = 0;
            std::string first;
            for (int32_t y = 0; y < g.windowHeight; ++y) {
                for (int32_t x = 0; x < g.windowWidth; ++x) {
                    bool expectTouched = false;
                    for (const BandRect& b : touched) expectTouched = expectTouched || inside(b, x, y);
                    bool isTouched = pixelAt(rig.picture, x, y) != kMarker;
                    if (expectTouched != isTouched) {
                        if (wrong == 0) {
                            first = std::to_string(x);
                            first.append(", ").append(std::to_string(y));
                        }
                        ++wrong;
                    }
                }
            }
            EXPECT_EQ(wrong, 0) << "first wrong pixel at " << first;
        }
    }
}

// When the free height is an exact multiple of the row height, the line below the last list
// row is the waveform's top frame line: the list must leave it alone.
TEST(RedrawRule, ListNeverReachesIntoTheWaveformBand) {
    ScreenGeometry g = derivedGeometry(1000, 415, 64, false);
    ASSERT_EQ(g.visibleRows * g.rowHeight, waveformBand(g).y1);  // the geometry really is that tight
    ScreenRig rig(g);
    for (int32_t i = 0; i < 30; ++i) putEntry(rig.table, i, {}, {0, 0, 1, 0}, "x");
    rig.peakTrack.count = 10;
    rig.peakTrack.values.assign(10, 0);
    drawSubtitleList(rig.screen);  // waveform first, then the list
    uint8_t grey = nearestColour(168, 168, 168);
    int32_t top = waveformBand(g).y1;
    for (int32_t x : {0, 500, 999}) EXPECT_EQ(pixelAt(rig.picture, x, top), grey) << x;
    EXPECT_EQ(listArea(g).y2, top - 1);
}

// The stroke of a +44 value ends on the waveform band's last line, which is also the caption
// band's first: which of the two views ran last decides what that pixel shows.
TEST(RedrawRule, NestedOrderShowsOnTheSharedLine) {
    struct Row {
        Call call;
        bool strokeVisible;  // the list clears the caption band after the waveform drew
        uint8_t colourAfter;
    };
    uint8_t grey = nearestColour(168, 168, 168);
    uint8_t white = nearestColour(255, 255, 255);
    uint8_t yellow = nearestColour(255, 255, 0);
    const std::vector<Row> rows = {
        {Call::list, false, white},  // last row drawn is not the cursor row
        {Call::status, true, grey},
        {Call::waveform, true, white},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.call));
        ScreenGeometry g = derivedGeometry(1000, 400, 64, false);
        ScreenRig rig(g);
        for (int32_t i = 0; i < 3; ++i) putEntry(rig.table, i, {}, {}, "a");
        rig.peakTrack.count = 10;
        rig.peakTrack.values.assign(10, 44);
        call(rig, row.call);
        int32_t shared = captionBand(g).y1;
        ASSERT_EQ(shared, waveformBand(g).y2);
        EXPECT_EQ(pixelAt(rig.picture, 1, shared), row.strokeVisible ? nearestColour(84, 252, 84) : 0);
        EXPECT_EQ(rig.picture.colour, row.colourAfter);
        EXPECT_FALSE(rig.screen.redrawGuard);
        // Every view hands back the whole window without clipping.
        EXPECT_EQ(rig.picture.viewX1, 0);
        EXPECT_EQ(rig.picture.viewY1, 0);
        EXPECT_EQ(rig.picture.viewX2, 999);
        EXPECT_EQ(rig.picture.viewY2, 399);
        EXPECT_EQ(rig.picture.clip, 0);
    }
    // With the cursor on the last row drawn, the list leaves yellow behind.
    ScreenRig rig(derivedGeometry(1000, 400, 64, false));
    putEntry(rig.table, 0, {}, {}, "a");
    drawSubtitleList(rig.screen);
    EXPECT_EQ(rig.picture.colour, yellow);
}

// Whichever view starts the redraw, the three bands end up the same; only the list's rule
// blanks the caption band.
TEST(RedrawRule, EveryEntryPointDrawsTheSameScreen) {
    ScreenGeometry g = derivedGeometry(1000, 400, 64, false);
    std::vector<std::vector<uint8_t>> results;
    for (Call c : {Call::list, Call::status, Call::waveform}) {
        ScreenRig rig(g);
        fillSample(rig);
        rig.audio.playPosition = 176400;
        rig.audio.playTime = {0, 0, 1, 0};
        call(rig, c);
        results.push_back(rig.picture.pixels);
    }
    EXPECT_TRUE(results[0] == results[1]);
    EXPECT_TRUE(results[0] == results[2]);
}

// A caption shown before a list redraw is gone after it, but survives the other two.
TEST(RedrawRule, OnlyTheListBlanksTheCaption) {
    for (Call c : {Call::list, Call::status, Call::waveform}) {
        ScreenGeometry g = derivedGeometry(1000, 400, 64, false);
        ScreenRig rig(g);
        putEntry(rig.table, 0, {}, {0, 0, 5, 0}, "WWWWWWWW");
        rig.modes.followMode = 1;
        drawCaptionLine(rig.screen, true);
        BandRect caption = captionBand(g);
        ASSERT_NE(bandDifference(rig.picture, caption, 16, {}), 0);
        call(rig, c);
        int64_t left = bandDifference(rig.picture, caption, 16, {{2, 2, 255, 0, 0, "WWWWWWWW"}});
        if (c == Call::list) {
            EXPECT_EQ(bandDifference(rig.picture, caption, 16, {}), 0);
        } else {
            EXPECT_EQ(left, 0) << static_cast<int>(c);
        }
    }
}
