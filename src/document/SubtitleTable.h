// The in-memory document: a fixed table of 16384 subtitles and the list cursor.
// Operations keep 0 <= row < visibleRows, top >= 0 and, with entries in use,
// top + row <= count - 1. None of them draws anything.
#pragma once

#include <cstdint>
#include <vector>

#include "CueTime.h"
#include "ShortText.h"

inline constexpr int32_t kTableSlots = 16384;

struct SubtitleEntry {
    ShortText text;  // lines joined by CR LF
    CueTime start;
    CueTime end;
};

struct SubtitleTable {
    // Sized once to kTableSlots and never resized: a fixed table that lives on the heap,
    // so that a test can build its own without a 5 MB stack frame.
    std::vector<SubtitleEntry> entries = std::vector<SubtitleEntry>(kTableSlots);
    int32_t count = 0;  // entries in use, 0..16384
    int32_t top = 0;    // index of the entry in the first list row
    int32_t row = 0;    // cursor row within the visible rows, 0-based
};

/* clears every slot to an empty entry and the count and cursor to 0 */
void clearTable(SubtitleTable& table);

/* the entry at top + row (slot 0 when the table is empty) */
SubtitleEntry& currentEntry(SubtitleTable& table);

void cursorDown(SubtitleTable& table, int32_t visibleRows);
void cursorUp(SubtitleTable& table);
/* the move after an end is marked: the list scrolls first, the cursor keeps its row */
void markAdvance(SubtitleTable& table, int32_t visibleRows);
void pageDown(SubtitleTable& table, int32_t visibleRows);
void pageUp(SubtitleTable& table, int32_t visibleRows);

/* opens a slot at the current entry, empty or a copy of the current entry; nothing when full */
void insertEntry(SubtitleTable& table, bool duplicate);
/* removes the current entry; nothing when the table is empty */
void deleteEntry(SubtitleTable& table);
/* stepTime on every start and end in use */
void shiftAllTimes(SubtitleTable& table, int32_t step);

/* appends one byte to the current text when one is in use and has room; returns true if appended */
bool appendChar(SubtitleTable& table, uint8_t byte);
/* removes the last byte of the current text; returns true if one was removed */
bool removeLastChar(SubtitleTable& table);
