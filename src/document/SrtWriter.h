// The table as SRT bytes with CR LF line ends. It neither repairs entries nor touches a file:
// the program's save step composes repair, these bytes and the file replacement.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "SubtitleTable.h"

/* the subtitle argument followed by ".srt", cut to 255 characters */
std::string outputName(std::string_view subtitleArgument);

/* the entries 0..count-1 of table in the SRT layout, appended to out */
void appendSrt(std::string& out, const SubtitleTable& table);
/* the entries 0..count-1 of table in the SRT layout */
std::string srtBytes(const SubtitleTable& table);
/* formats one SRT time, e.g. 00:01:02,050; hours of 100 or more keep all their digits */
std::string srtTime(const CueTime& t);
