// The loading text and progress bar. The fill keeps one black pixel to the frame.
#include "LoadingView.h"

#include <algorithm>
#include <vector>

#include "ViewDrawing.h"

namespace {

constexpr const char* kLoadingText =
    "Inicializace PEAK zvukov\xE9ho n\xE1hledu.. Pros\xEDm, \xE8"
    "ekejte";
constexpr int32_t kBarMargin = 10;  // pixels from the window's left and right edges
constexpr int32_t kFillInset = 2;   // pixels from the frame's outer edge to the fill

void drawSpans(Picture& picture, int32_t x, int32_t columns, ColumnSpan span) {
    if (columns <= 0) return;
    const std::vector<ColumnSpan> spans(static_cast<size_t>(columns), span);
    drawColumnSpans(picture, x, spans);
}

}  // namespace

void drawLoadingText(Picture& picture) {
    white(picture);
    textOut(picture, kLoadingTextX, kLoadingTextY, kLoadingText);
}

BandRect loadingBarRect(const ScreenGeometry& geometry) {
    const int32_t top = kLoadingTextY + textSizeFor(geometry) + geometry.rowHeight / 2;
    return {.x1 = kBarMargin,
            .y1 = top,
            .x2 = geometry.windowWidth - 1 - kBarMargin,
            .y2 = top + geometry.rowHeight - 1};
}

void drawLoadingProgress(Picture& picture, const ScreenGeometry& geometry, int64_t done, int64_t expected) {
    const BandRect bar = loadingBarRect(geometry);
    const int32_t width = bar.x2 - bar.x1 + 1;
    const int32_t height = bar.y2 - bar.y1 + 1;
    setViewportTo(picture, bar, 1);
    lightGrey(picture);
    moveTo(picture, 0, 0);
    lineTo(picture, width - 1, 0);
    lineTo(picture, width - 1, height - 1);
    lineTo(picture, 0, height - 1);
    lineTo(picture, 0, 0);

    const int32_t inside = std::max(width - 2 * kFillInset, 0);
    int32_t filled = 0;
    if (expected > 0) {
        // Extended precision: done and expected are sample counts far past 32 bits.
        const int64_t part = std::clamp<int64_t>(done, 0, expected);
        filled = static_cast<int32_t>(static_cast<long double>(inside) * part / expected);
    }
    // The inside is cleared first: the bar may shrink when a decode starts over.
    setColour(picture, 0, 0, 0);
    drawSpans(picture, 1, width - 2, ColumnSpan{.y1 = 1, .y2 = height - 2});
    white(picture);
    drawSpans(picture, kFillInset, filled, ColumnSpan{.y1 = kFillInset, .y2 = height - 1 - kFillInset});
    setViewportTo(picture, wholeWindow(geometry), 0);
}
