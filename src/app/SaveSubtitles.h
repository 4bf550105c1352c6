// Saving the whole table as SRT beside the subtitle file, on F2 and on autosave: the
// program's save step composes the entry repair, the document's SRT bytes and the platform's
// crash-safe file replacement, then shows the repaired times.
#pragma once

#include <string_view>

#include "Screen.h"
#include "SubtitleTable.h"
#include "Timebase.h"

/* saves table to outputName(subtitleArgument); nothing at all when the table is empty or the
   file cannot be created. Otherwise every entry is repaired (repairEntry) and written and the
   list is redrawn. A failed write leaves any earlier file whole. true when the file was
   replaced. */
bool writeSrt(SubtitleTable& table, const Timebase& timebase, std::string_view subtitleArgument,
              Screen& screen);
