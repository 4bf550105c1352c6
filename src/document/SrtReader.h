// Reads SRT strictly: one malformed entry makes the whole load yield zero entries.
#pragma once

#include <cstdint>

#include "ShortText.h"
#include "SubtitleTable.h"
#include "TextReader.h"

/* checks one time line and stores the start and end of entry; false when it is invalid */
bool parseTimeLine(const ShortText& line, SubtitleEntry& entry);

/* reads entries from the reader's position into table entries 0.. ; firstIndexLine, when
   not null, stands for an index line already read; returns the entries read (0 = failure).
   Does not touch count, top or row. */
int32_t readSrt(TextReader& reader, SubtitleTable& table, const ShortText* firstIndexLine);
