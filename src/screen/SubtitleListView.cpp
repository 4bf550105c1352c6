// The list view: start, end, index and text per row, the cursor row yellow. While audio plays
// it is drawn twice a pass and nearly never changes, so it leaves out the rows that would come
// out the same (ListViewMemory).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "RedrawRule.h"
#include "ScreenText.h"
#include "ViewDrawing.h"
#include "Views.h"

namespace {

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
    drawTheOthersFirst(screen, RuledView::list);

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
