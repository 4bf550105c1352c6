// The loading view's pixels: the bar's frame and fill for a table of progress values, an
// unknown length, a bar that shrinks, nothing outside the bar, and its place inside the list
// area below the text for every window and row size.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "LoadingView.h"
#include "ScreenRig.h"

namespace {

uint8_t grey() { return nearestColour(168, 168, 168); }
uint8_t white() { return nearestColour(255, 255, 255); }
constexpr uint8_t kMarker = 200;  // an index no view draws

// White pixels in the bar's middle row.
int32_t whiteColumns(const Picture& picture, const BandRect& bar) {
    const int32_t middle = (bar.y1 + bar.y2) / 2;
    int32_t count = 0;
    for (int32_t x = bar.x1; x <= bar.x2; ++x) count += pixelAt(picture, x, middle) == white() ? 1 : 0;
    return count;
}

// Every pixel of the bar's rectangle is the frame's grey on its border, else white or black;
// every pixel outside it still carries the marker.
void expectOnlyTheBar(const Picture& picture, const BandRect& bar) {
    int64_t wrong = 0;
    for (int32_t y = 0; y < picture.height; ++y) {
        for (int32_t x = 0; x < picture.width; ++x) {
            const uint8_t pixel = pixelAt(picture, x, y);
            const bool border = x == bar.x1 || x == bar.x2 || y == bar.y1 || y == bar.y2;
            if (!inside(bar, x, y)) {
                wrong += pixel != kMarker ? 1 : 0;
            } else if (border) {
                wrong += pixel != grey() ? 1 : 0;
            } else {
                wrong += pixel != white() && pixel != 0 ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace

TEST(LoadingView, TheBarFillsWithTheDecodedShare) {
    ScreenRig rig(derivedGeometry(1000, 400, 64, false));
    const BandRect bar = loadingBarRect(rig.geometry);
    EXPECT_EQ(bar.x1, 10);
    EXPECT_EQ(bar.x2, 989);
    const int32_t inside = bar.x2 - bar.x1 + 1 - 4;  // one frame and one black pixel each side
    const int64_t hours = int64_t{96000} * 3600 * 24;  // a day at 96 kHz: past 32 bits
    const struct {
        int64_t done, expected;
        int32_t white;
    } rows[] = {
        {0, 1000, 0},
        {500, 1000, inside / 2},
        {1000, 1000, inside},
        {1100, 1000, inside},  // done may pass the stated length
        {-1, 1000, 0},
        {1, 3, inside / 3},
        {hours / 2, hours, inside / 2},
        {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max(), inside},
        {500, 0, 0},  // no length known: the frame alone
        {500, -1, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.done << " of " << row.expected);
        fillPicture(rig.picture, kMarker);
        drawLoadingProgress(rig.picture, rig.geometry, row.done, row.expected);
        EXPECT_EQ(whiteColumns(rig.picture, bar), row.white);
        expectOnlyTheBar(rig.picture, bar);
        if (row.white > 0) {
            // The fill starts at the left, inside the frame and its black pixel.
            EXPECT_EQ(pixelAt(rig.picture, bar.x1 + 1, bar.y1 + 2), 0);
            EXPECT_EQ(pixelAt(rig.picture, bar.x1 + 2, bar.y1 + 2), white());
            EXPECT_EQ(pixelAt(rig.picture, bar.x1 + 2, bar.y1 + 1), 0);
            EXPECT_EQ(pixelAt(rig.picture, bar.x1 + 2, bar.y2 - 1), 0);
            EXPECT_EQ(pixelAt(rig.picture, bar.x1 + 2, bar.y2 - 2), white());
        }
        EXPECT_EQ(rig.picture.viewX1, 0);
        EXPECT_EQ(rig.picture.viewY2, 399);
        EXPECT_EQ(rig.picture.clip, 0);
    }
}

TEST(LoadingView, ALaterDrawingReplacesTheFill) {
    ScreenRig rig(derivedGeometry(1000, 400, 0, false));
    const BandRect bar = loadingBarRect(rig.geometry);
    drawLoadingProgress(rig.picture, rig.geometry, 9, 10);
    ASSERT_GT(whiteColumns(rig.picture, bar), 0);
    // A parallel decode that starts over reports less than before.
    drawLoadingProgress(rig.picture, rig.geometry, 1, 10);
    EXPECT_EQ(whiteColumns(rig.picture, bar), (bar.x2 - bar.x1 - 3) / 10);
}

TEST(LoadingView, TheBarLiesBelowTheTextInsideTheListArea) {
    for (int32_t width : {700, 1000, 5000}) {
        for (int32_t height : {400, 720, 4000}) {
            for (int32_t peakRate : {0, 64}) {
                for (bool large : {false, true}) {
                    for (int32_t waveform : {44, 88}) {
                        SCOPED_TRACE(::testing::Message() << width << "x" << height << " rate " << peakRate
                                                          << " large " << large << " waveform " << waveform);
                        ScreenGeometry geometry{.windowWidth = width, .windowHeight = height,
                                                .waveformHeight = waveform, .peakRate = peakRate};
                        deriveRowLayout(geometry, large);
                        const BandRect bar = loadingBarRect(geometry);
                        const BandRect list = listArea(geometry);
                        EXPECT_GT(bar.y1, kLoadingTextY + textSizeFor(geometry)) << "below the text's cells";
                        EXPECT_EQ(bar.y2 - bar.y1 + 1, geometry.rowHeight);
                        EXPECT_LE(bar.y2, list.y2) << "the first frame's list clears it";
                        EXPECT_GE(bar.x1, list.x1);
                        EXPECT_LE(bar.x2, list.x2);
                    }
                }
            }
        }
    }
}

TEST(LoadingView, TheTextIsThePreviewsInWhite) {
    ScreenRig rig(derivedGeometry(1000, 400, 64, false));
    setColour(rig.picture, 168, 168, 168);  // whatever was set before
    drawLoadingText(rig.picture);
    const BandRect cells{.x1 = 0, .y1 = 0, .x2 = 999, .y2 = 399};
    EXPECT_EQ(bandDifference(rig.picture, cells, 16,
                             {{.x = 10, .y = 10, .r = 255, .g = 255, .b = 255,
                               .bytes = "Inicializace PEAK zvukov\xE9ho n\xE1hledu.. Pros\xEDm, \xE8"
                                        "ekejte"}}),
              0);
}
