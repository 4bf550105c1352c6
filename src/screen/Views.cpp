// The four views of the window and the redraw rule that ties three of them together.
// They draw through the kit's picture calls only and call no audio engine: the playback
// state comes from the Screen record, and whether the stream plays from the caller.
#include "Views.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "ScreenBands.h"
#include "ScreenText.h"

namespace {

void setViewportTo(Picture& picture, const BandRect& band, int32_t clip) {
    setViewport(picture, band.x1, band.y1, band.x2, band.y2, clip);
}

void restoreWholeWindow(Screen& screen) {
    setViewportTo(screen.picture, wholeWindow(screen.geometry), 0);
}

void lightGrey(Picture& picture) { setColour(picture, 168, 168, 168); }
void white(Picture& picture) { setColour(picture, 255, 255, 255); }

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

// Whether list row i shows an entry: rows past the table's slots draw nothing.
bool rowInTable(const SubtitleTable& table, int64_t i) {
    int64_t index = static_cast<int64_t>(table.top) + i;
    return index >= 0 && index < static_cast<int64_t>(table.entries.size());
}

void setRowColour(Picture& picture, const SubtitleTable& table, int64_t i) {
    if (i == table.row) {
        setColour(picture, 255, 255, 0);
    } else {
        white(picture);
    }
}

// The four texts of list row i with their top at y, relative to the current viewport.
void drawRowTexts(Picture& picture, const SubtitleTable& table, int64_t i, int32_t k, int32_t y) {
    int64_t index = static_cast<int64_t>(table.top) + i;
    const SubtitleEntry& entry = table.entries[static_cast<size_t>(index)];
    ShortText field;
    appendCueTime(field, entry.start);
    textOut(picture, 2, y, textView(field));
    field.length = 0;
    appendCueTime(field, entry.end);
    textOut(picture, k * 100, y, textView(field));
    field.length = 0;
    appendInteger(field, index, 4, ' ');
    textOut(picture, k * 200, y, textView(field));
    textOut(picture, k * 250, y, textView(entry.text));
}

// The list drawn again row by row, for a layout that is the same as last time and glyph
// cells no taller than a row. Row i's texts then ink only its cell lines, rowHeight * i + 2
// onwards, textSize of them, and no other row inks those; every other line of the area is
// black. So a row is drawn again (its cell lines cleared, its texts clipped to them) when it
// shows something else or any of its lines was written since; a written line outside every
// cell is cleared. Everything else already holds what a whole redraw would put there.
void drawChangedRows(Screen& screen, int64_t n, int32_t k, const BandRect& area) {
    Picture& picture = screen.picture;
    const SubtitleTable& table = screen.table;
    const ListViewMemory& memory = screen.listMemory;
    const int64_t rowHeight = screen.geometry.rowHeight, cell = picture.textSize;
    std::vector<uint8_t> redraw(static_cast<size_t>(n), 0);
    for (int64_t i = 0; i < n; ++i) {
        if (rowInTable(table, i) && !listRowUnchanged(memory, table, i)) redraw[static_cast<size_t>(i)] = 1;
    }
    const int64_t first = std::max<int64_t>(area.y1, 0);
    const int64_t last = std::min<int64_t>(area.y2, static_cast<int64_t>(picture.height) - 1);
    // Usually nobody has drawn into the area since: one look at all its lines settles that.
    const bool written = !rowsUntouchedSince(picture, static_cast<int32_t>(first), static_cast<int32_t>(last), memory.drawnSerial);
    for (int64_t y = first; written && y <= last; ++y) {
        if (rowsUntouchedSince(picture, static_cast<int32_t>(y), static_cast<int32_t>(y), memory.drawnSerial)) continue;
        const int64_t i = y >= 2 ? (y - 2) / rowHeight : -1;
        if (i >= 0 && i < n && y - (rowHeight * i + 2) < cell && rowInTable(table, i)) {
            redraw[static_cast<size_t>(i)] = 1;
        } else {
            setViewport(picture, area.x1, static_cast<int32_t>(y), area.x2, static_cast<int32_t>(y), 1);
            clearViewport(picture);
        }
    }
    for (int64_t i = 0; i < n; ++i) {
        if (!redraw[static_cast<size_t>(i)]) continue;
        const int64_t cellTop = rowHeight * i + 2;
        const int64_t top = std::max(cellTop, first), bottom = std::min(cellTop + cell - 1, last);
        if (top > bottom) continue;  // the row lies outside the area: nothing of it shows
        setViewport(picture, area.x1, static_cast<int32_t>(top), area.x2, static_cast<int32_t>(bottom), 1);
        clearViewport(picture);
        setRowColour(picture, table, i);
        drawRowTexts(picture, table, i, k, static_cast<int32_t>(cellTop - top));
    }
    // The colour is left as a whole redraw leaves it: that of the last row shown.
    for (int64_t i = n - 1; i >= 0; --i) {
        if (!rowInTable(table, i)) continue;
        setRowColour(picture, table, i);
        break;
    }
}

}  // namespace

void drawSubtitleList(Screen& screen) {
    Picture& picture = screen.picture;
    const ScreenGeometry& geometry = screen.geometry;
    if (screen.redrawGuard == 0) {
        screen.redrawGuard = 1;
        drawWaveform(screen);
        drawStatusLine(screen);
        setViewportTo(picture, captionBand(geometry), 1);
        clearViewport(picture);
        screen.redrawGuard = 0;
    }

    const SubtitleTable& table = screen.table;
    int32_t k = hasLargeRows(geometry) ? 2 : 1;
    int64_t n = std::max<int64_t>(0, std::min<int64_t>(geometry.visibleRows, static_cast<int64_t>(table.count) - table.top));
    const BandRect area = listArea(geometry);

    // While audio plays the list is drawn twice a pass and nearly never changes; at large
    // sizes clearing and refilling its area was most of the pass. When the rows sit where
    // they sat and each row's glyph cells stay within its own lines, only the rows that
    // would come out differently are drawn again.
    if (picture.textSize <= geometry.rowHeight && listLayoutUnchanged(screen.listMemory, picture, geometry, table, n)) {
        drawChangedRows(screen, n, k, area);
    } else {
        // The whole area of visibleRows rows is cleared, not only the rows drawn now: after
        // the last entries are deleted with the table's end in view, or under start-up's
        // progress text when the table is short, the old pixels below the last row would
        // otherwise stay.
        setViewportTo(picture, area, 1);
        clearViewport(picture);
        int32_t rowColour = -1;  // 1 yellow, 0 white: the palette is searched only on a change
        for (int64_t i = 0; i < n; ++i) {
            if (!rowInTable(table, i)) continue;
            int32_t wanted = i == table.row ? 1 : 0;
            if (wanted != rowColour) {
                setRowColour(picture, table, i);
                rowColour = wanted;
            }
            drawRowTexts(picture, table, i, k, static_cast<int32_t>(geometry.rowHeight * i + 2));
        }
    }
    rememberListDrawing(screen.listMemory, picture, geometry, table, n);
    restoreWholeWindow(screen);
}

void drawStatusLine(Screen& screen) {
    Picture& picture = screen.picture;
    const ScreenGeometry& geometry = screen.geometry;
    if (screen.redrawGuard == 0) {
        screen.redrawGuard = 1;
        drawWaveform(screen);
        drawSubtitleList(screen);
        screen.redrawGuard = 0;
    }

    lightGrey(picture);
    setViewportTo(picture, statusBand(geometry), 1);
    clearViewport(picture);

    bool large = hasLargeRows(geometry);
    ShortText text;
    text.length = 0;
    appendText(text, large ? "Hlas.: " : "Hlasitost WAV: ");
    appendInteger(text, volumePercent(screen.audio.channelVolume), 0, '0');
    appendText(text, "%");
    textOut(picture, 2, 2, textView(text));

    text.length = 0;
    appendText(text, large ? "Glob.hl.: " : "Globalni hlasitost: ");
    appendInteger(text, volumePercent(screen.audio.globalVolume), 0, '0');
    appendText(text, "%");
    textOut(picture, large ? 210 : 180, 2, textView(text));

    text.length = 0;
    appendText(text, large ? "Poz: " : "Pozice: ");
    appendCueTime(text, screen.audio.playTime);
    textOut(picture, large ? 470 : 400, 2, textView(text));

    text.length = 0;
    appendText(text, large ? "AS: " : "Autosave: ");
    appendText(text, screen.keySettings.autosave != 0 ? "ZAP" : "VYP");
    textOut(picture, large ? 790 : 600, 2, textView(text));

    text.length = 0;
    appendText(text, large ? "Rychl.: " : "Rychlost: ");
    appendInteger(text, screen.keySettings.speedPercent, 0, '0');
    appendText(text, "%");
    textOut(picture, large ? 940 : 750, 2, textView(text));

    // The colour stays light grey; every other view sets its own before drawing.
    restoreWholeWindow(screen);
}

void drawWaveform(Screen& screen) {
    const ScreenGeometry& geometry = screen.geometry;
    if (geometry.peakRate <= 0) return;  // no preview: not even the redraw rule runs
    Picture& picture = screen.picture;
    if (screen.redrawGuard == 0) {
        screen.redrawGuard = 1;
        drawSubtitleList(screen);
        drawStatusLine(screen);
        screen.redrawGuard = 0;
    }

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

void drawCaptionLine(Screen& screen, bool playing) {
    Picture& picture = screen.picture;
    setViewportTo(picture, captionBand(screen.geometry), 1);
    clearViewport(picture);

    if (screen.modes.followMode != 0 && playing) {
        setColour(picture, 255, 0, 0);
        SubtitleTable& table = screen.table;
        const SubtitleEntry& entry = currentEntry(table);
        // Compared as 32-bit stream positions, not as times: both bounds inclusive.
        int32_t start = timeToPosition(screen.timebase, entry.start);
        int32_t end = timeToPosition(screen.timebase, entry.end);
        int32_t position = screen.audio.playPosition;
        if (position >= start) {
            if (position <= end) {
                textOut(picture, 2, 2, textView(entry.text));
            } else if (screen.modes.loopMode == 0 &&
                       static_cast<int64_t>(table.top) + table.row < static_cast<int64_t>(table.count) - 1) {
                // One entry per call: after a jump over several entries the cursor catches up
                // one pass of the main loop at a time.
                cursorDown(table, screen.geometry.visibleRows);
                drawSubtitleList(screen);
            }
        }
    }

    white(picture);
    restoreWholeWindow(screen);
}
