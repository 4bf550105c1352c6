// The waveform: the frame, the middle and quarter lines and one green stroke per preview
// value, from the value at the playback position on.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "RedrawRule.h"
#include "ViewDrawing.h"
#include "Views.h"

namespace {

// Index of the track value shown in column 1: playPosition * peakRate / bytesPerSecond in
// extended precision, halves to even. The product is exact in a 64-bit mantissa for every
// position below 2^33 (a day at 48 kHz), so only the division and the rounding round. False
// without a usable timebase.
bool firstPeak(const Screen& screen, int64_t& first) {
    if (screen.timebase.bytesPerSecond <= 0) return false;
    long double q = static_cast<long double>(screen.audio.playPosition) *
                    static_cast<long double>(screen.geometry.peakRate) /
                    static_cast<long double>(screen.timebase.bytesPerSecond);
    // Held inside 2^62, so the conversion is defined; the track never has 2^62 values.
    constexpr long double kBound = 0x1p62L;
    first = static_cast<int64_t>(nearbyintl(std::clamp(q, -kBound, kBound)));
    return true;
}

// The strokes from the value at the playback position on: stroke i is the line from (i, m)
// to (i, m + value) in column i. False without a usable timebase (no strokes then).
bool waveformStrokes(const Screen& screen, const BandRect& band, std::vector<ColumnSpan>& strokes) {
    int64_t first = 0;
    if (!firstPeak(screen, first)) return false;
    const int32_t w = screen.geometry.windowWidth;
    const int32_t m = screen.geometry.waveformHeight / 2;
    const PeakTrack& track = screen.peakTrack;
    // The values the track really holds bound every index, whatever count claims.
    int64_t held = std::min<int64_t>(track.count, static_cast<int64_t>(track.values.size()));
    int64_t n = std::min<int64_t>(w - 3, static_cast<int64_t>(track.count) - 1 - first);
    int32_t lastLine = band.y2 - band.y1;
    strokes.assign(static_cast<size_t>(std::max<int64_t>(n, 0)), ColumnSpan{});
    for (int64_t i = 1; i <= n; ++i) {
        int64_t index = first + i - 1;
        // A position before the stream's start has no value.
        if (index < 0 || index >= held) continue;
        // The clipped stroke is the same whether its far end lies just past the band or
        // anywhere beyond it; holding the end at the band keeps the line short and the sum
        // inside 32 bits.
        auto end = static_cast<int32_t>(
            std::clamp<int64_t>(static_cast<int64_t>(m) + track.values[static_cast<size_t>(index)], 0, lastLine));
        strokes[static_cast<size_t>(i - 1)] = {.y1 = std::min(m, end), .y2 = std::max(m, end)};
    }
    return true;
}

}  // namespace

void drawWaveform(Screen& screen) {
    const ScreenGeometry& geometry = screen.geometry;
    if (geometry.peakRate <= 0) return;  // no preview: not even the redraw rule runs
    Picture& picture = screen.picture;
    drawTheOthersFirst(screen, RuledView::waveform);

    BandRect band = waveformBand(geometry);
    std::vector<ColumnSpan> strokes;
    const bool withStrokes = waveformStrokes(screen, band, strokes);
    // The band's pixels are a function of the geometry and the strokes alone.
    std::vector<int32_t>& key = startBandKey(screen.waveformMemory, picture, band);
    key.insert(key.end(), {geometry.windowWidth, geometry.waveformHeight, withStrokes ? 1 : 0});
    for (const ColumnSpan& stroke : strokes) key.insert(key.end(), {stroke.y1, stroke.y2});
    if (bandStillShows(screen.waveformMemory, picture, band)) {
        white(picture);
        restoreWholeWindow(screen);
        return;
    }

    setViewportTo(picture, band, 1);
    clearViewport(picture);

    int32_t w = geometry.windowWidth;
    int32_t h = geometry.waveformHeight;
    int32_t m = h / 2;
    lightGrey(picture);
    moveTo(picture, 0, 0);
    lineTo(picture, w - 1, 0);
    moveTo(picture, 0, h);
    lineTo(picture, w - 1, h);
    moveTo(picture, 0, 0);
    lineTo(picture, 0, h);
    moveTo(picture, 0, m);
    lineTo(picture, w - 1, m);
    moveTo(picture, w - 1, 0);
    lineTo(picture, w - 1, h);

    white(picture);
    moveTo(picture, w / 4, 0);
    lineTo(picture, w / 4, h);

    if (withStrokes) {
        setColour(picture, 84, 252, 84);
        // All strokes have one colour, so they are handed over together and drawn row by row.
        drawColumnSpans(picture, 1, strokes);
    }

    white(picture);
    rememberBand(screen.waveformMemory, picture);
    restoreWholeWindow(screen);
}
