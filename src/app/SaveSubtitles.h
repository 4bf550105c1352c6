// Saving the whole table as SRT beside the subtitle file, on F2 and on autosave. The file
// format and the crash-safe replacement belong to the document's SrtWriter; this is the
// program's save step: repair, write, then show the repaired times.
#pragma once

#include <string_view>

#include "Screen.h"
#include "SubtitleTable.h"
#include "Timebase.h"

/* saves table to outputName(subtitleArgument); nothing at all when the table is empty or the
   file cannot be created. Otherwise every entry is repaired (repairEntry) and written and the
   list is redrawn. A failed write leaves any earlier file whole. */
void writeSrt(SubtitleTable& table, const Timebase& timebase, std::string_view subtitleArgument,
              Screen& screen);
