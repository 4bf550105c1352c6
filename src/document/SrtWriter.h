// Writes the whole table as SRT with CR LF line ends, crash-safely: the new content goes to
// a temporary file in the same folder, is flushed to disk and renamed over the output, so a
// crash, kill or full disk leaves the previous file whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "SubtitleTable.h"

/* the subtitle argument followed by ".srt", cut to 255 characters */
std::string outputName(std::string_view subtitleArgument);

struct SrtSave {
    std::string target;     // the output name
    std::string temporary;  // the file being written, renamed over target on commit
    int fd = -1;
};

/* creates the temporary file for target; false (nothing created) when the target exists but
   cannot be written, or no file can be created in its folder */
bool beginSave(SrtSave& save, const std::string& target);
/* writes the entries 0..count-1 of table in the SRT layout; false on a write error */
bool writeEntries(SrtSave& save, const SubtitleTable& table);
/* flushes, closes and renames over the target; on failure removes the temporary file */
bool commitSave(SrtSave& save);
/* closes and removes the temporary file */
void abandonSave(SrtSave& save);

/* formats one SRT time, e.g. 00:01:02,050 */
std::string srtTime(const CueTime& t);
