// The table operations and cursor moves. Each keeps the cursor invariants stated in the
// header; the callers decide what to redraw.
#include "SubtitleTable.h"

namespace {

// Moves a window of visibleRows rows over the entries in use and edits the entry under the cursor,
// whose index is top + row. The cursor moves change only top and row, while inserting and deleting
// shift the later entries and adjust count within the fixed slots. The functions taking
// visibleRows must get the same value for the window to stay consistent.
int32_t currentIndex(const SubtitleTable& table) { return table.top + table.row; }

}  // namespace

void clearTable(SubtitleTable& table) {
    table.entries.assign(kTableSlots, SubtitleEntry{});
    table.count = 0;
    table.top = 0;
    table.row = 0;
}

SubtitleEntry& currentEntry(SubtitleTable& table) {
    return table.entries[static_cast<size_t>(currentIndex(table))];
}

void cursorDown(SubtitleTable& table, int32_t visibleRows) {
    if (currentIndex(table) >= table.count - 1) return;
    if (table.row + 1 < visibleRows) ++table.row;
    else ++table.top;
}

void markAdvance(SubtitleTable& table, int32_t visibleRows) {
    if (currentIndex(table) >= table.count - 1) return;
    // With 10 rows, 12 entries, top 1 and row 3, 1 + 10 < 12 scrolls to top 2; the next call finds
    // 12 < 12 false and moves row to 4.
    if (table.top + visibleRows < table.count) ++table.top;
    else if (table.row + 1 < visibleRows) ++table.row;
}

void cursorUp(SubtitleTable& table) {
    if (table.row > 0) --table.row;
    else if (table.top > 0) --table.top;
}

// Scrolls by a page only if the new page is full. With 10 rows, 25 entries, top 0 and row 4, 4 +
// 20 <= 25 gives top 10; the next call has 14 + 20 > 25 and lands on the last entry, top 15 and
// row 9.
void pageDown(SubtitleTable& table, int32_t visibleRows) {
    // 64-bit so that no sum of in-range values can overflow.
    if (static_cast<int64_t>(currentIndex(table)) + 2 * static_cast<int64_t>(visibleRows) <= table.count) {
        table.top += visibleRows;
    } else if (table.count > visibleRows) {
        table.top = table.count - visibleRows;
        table.row = visibleRows - 1;
    } else {
        table.top = 0;
        table.row = table.count > 0 ? table.count - 1 : 0;
    }
}

void pageUp(SubtitleTable& table, int32_t visibleRows) {
    // A top equal to visibleRows also takes the other branch, so reaching the first page this way
    // resets row.
    if (table.top > visibleRows) {
        table.top -= visibleRows;
    } else {
        table.top = 0;
        table.row = 0;
    }
}

void insertEntry(SubtitleTable& table, bool duplicate) {
    if (table.count >= kTableSlots) return;
    const int32_t c = currentIndex(table);
    // Copying runs from the end down so that no entry is overwritten before it has moved; slot c
    // keeps its old content, which is the duplicate.
    for (int32_t i = table.count - 1; i >= c; --i) table.entries[i + 1] = table.entries[i];
    if (!duplicate) table.entries[c] = SubtitleEntry{};
    ++table.count;
}

void deleteEntry(SubtitleTable& table) {
    if (table.count == 0) return;
    const int32_t c = currentIndex(table);
    if (c < table.count - 1) {
        for (int32_t i = c; i < table.count - 1; ++i) table.entries[i] = table.entries[i + 1];
    } else {
        // No later entry moves into this slot, so the cursor steps back to stay within the entries
        // in use.
        cursorUp(table);
    }
    table.entries[table.count - 1] = SubtitleEntry{};
    --table.count;
}

void shiftAllTimes(SubtitleTable& table, int32_t step) {
    for (int32_t i = 0; i < table.count; ++i) {
        stepTime(table.entries[i].start, step);
        stepTime(table.entries[i].end, step);
    }
}

bool appendChar(SubtitleTable& table, uint8_t byte) {
    if (table.count < 1) return false;
    ShortText& text = currentEntry(table).text;
    if (text.length >= kShortTextCapacity) return false;
    text.bytes[text.length] = static_cast<char>(byte);
    ++text.length;
    return true;
}

bool removeLastChar(SubtitleTable& table) {
    if (table.count < 1) return false;
    ShortText& text = currentEntry(table).text;
    if (text.length == 0) return false;
    // The byte stays in the array; length alone marks where the text ends.
    --text.length;
    return true;
}
