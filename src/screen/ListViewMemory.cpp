// The list view's memory of its last drawing. The list's pixels are a function of the
// geometry, the text size, top, the cursor row and the start, end and text of each row drawn:
// the area is cleared first and every text is clipped to it, so nothing from before shows
// through. With the layout equal, a row whose own inputs are equal and whose lines nobody
// has written since already holds the pixels a redraw would give.
#include "ListViewMemory.h"

namespace {

bool sameGeometry(const ScreenGeometry& a, const ScreenGeometry& b) {
    return a.windowWidth == b.windowWidth && a.windowHeight == b.windowHeight && a.rowHeight == b.rowHeight &&
           a.visibleRows == b.visibleRows && a.waveformHeight == b.waveformHeight && a.peakRate == b.peakRate;
}

// The entry shown in row i, or nullptr where the list view skips it (outside the table).
const SubtitleEntry* shownEntry(const SubtitleTable& table, int64_t i) {
    const int64_t index = static_cast<int64_t>(table.top) + i;
    if (index < 0 || index >= static_cast<int64_t>(table.entries.size())) return nullptr;
    return &table.entries[static_cast<size_t>(index)];
}

}  // namespace

bool listLayoutUnchanged(const ListViewMemory& memory, const Picture& picture, const ScreenGeometry& geometry,
                         const SubtitleTable& table, int64_t rowCount) {
    return memory.valid && sameGeometry(memory.geometry, geometry) && memory.textSize == picture.textSize &&
           memory.top == table.top && static_cast<int64_t>(memory.rows.size()) == rowCount;
}

bool listRowUnchanged(const ListViewMemory& memory, const SubtitleTable& table, int64_t i) {
    if (i < 0 || i >= static_cast<int64_t>(memory.rows.size())) return false;
    const SubtitleEntry* entry = shownEntry(table, i);
    const ListRowKey& key = memory.rows[static_cast<size_t>(i)];
    if ((entry != nullptr) != key.shown) return false;
    if (entry == nullptr) return true;  // nothing drawn then or now
    return (i == memory.row) == (i == table.row) && key.start == entry->start && key.end == entry->end &&
           key.text == entry->text;
}

void rememberListDrawing(ListViewMemory& memory, const Picture& picture, const ScreenGeometry& geometry,
                         const SubtitleTable& table, int64_t rowCount) {
    memory.valid = true;
    memory.geometry = geometry;
    memory.textSize = picture.textSize;
    memory.top = table.top;
    memory.row = table.row;
    memory.rows.resize(static_cast<size_t>(rowCount > 0 ? rowCount : 0));
    for (int64_t i = 0; i < rowCount; ++i) {
        ListRowKey& key = memory.rows[static_cast<size_t>(i)];
        const SubtitleEntry* entry = shownEntry(table, i);
        key = entry == nullptr ? ListRowKey{}
                               : ListRowKey{.shown = true, .start = entry->start, .end = entry->end, .text = entry->text};
    }
    memory.drawnSerial = picture.writeSerial;
}
