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
// extended precision, halves to even. The product of two 32-bit values is exact in a 64-bit
// mantissa, so only the division and the rounding round. False without a usable timebase.
bool firstPeak(const Screen& screen, int64_t& first) {
    if (screen.timebase.bytesPerSecond <= 0) return false;
    long double q = static_cast<long double>(screen.audio.playPosition) *
                    static_cast<long double>(screen.geometry.peakRate) /
                    static_cast<long double>(screen.timebase.bytesPerSecond);
    first = static_cast<int64_t>(nearbyintl(q));  // |q| < 2^62, always representable
    return true;
}

}  // namespace

void drawWaveform(Screen& screen) {
    const ScreenGeometry& geometry = screen.geometry;
    if (geometry.peakRate <= 0) return;  // no preview: not even the redraw rule runs
    Picture& picture = screen.picture;
    drawTheOthersFirst(screen, RuledView::waveform);

    BandRect band = waveformBand(geometry);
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

    int64_t first = 0;
    if (firstPeak(screen, first)) {
        setColour(picture, 84, 252, 84);
        const PeakTrack& track = screen.peakTrack;
        // The values the track really holds bound every index, whatever count claims.
        int64_t held = std::min<int64_t>(track.count, static_cast<int64_t>(track.values.size()));
        int64_t n = std::min<int64_t>(w - 3, static_cast<int64_t>(track.count) - 1 - first);
        int32_t lastLine = band.y2 - band.y1;
        // Stroke i is the line from (i, m) to (i, m + value) in column i; all strokes have one
        // colour, so they are handed over together and drawn row by row.
        std::vector<ColumnSpan> strokes(static_cast<size_t>(std::max<int64_t>(n, 0)));
        for (int64_t i = 1; i <= n; ++i) {
            int64_t index = first + i - 1;
            // A position before the stream's start (a wrapped 32-bit position) has no value.
            if (index < 0 || index >= held) continue;
            // The clipped stroke is the same whether its far end lies just past the band or
            // anywhere beyond it; holding the end at the band keeps the line short and the
            // sum inside 32 bits.
            auto end = static_cast<int32_t>(
                std::clamp<int64_t>(static_cast<int64_t>(m) + track.values[static_cast<size_t>(index)], 0, lastLine));
            strokes[static_cast<size_t>(i - 1)] = {.y1 = std::min(m, end), .y2 = std::max(m, end)};
        }
        drawColumnSpans(picture, 1, strokes);
    }

    white(picture);
    restoreWholeWindow(screen);
}
