// Writes the whole table as SRT with CR LF line ends, crash-safely: the new content goes to
// a temporary file in the same folder, is flushed to disk and renamed over the output, so a
// crash, kill or full disk leaves the previous file whole. It does not repair entries or
// redraw anything; the caller composes that between beginSave and commitSave.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "SubtitleTable.h"

/* the subtitle argument followed by ".srt", cut to 255 characters */
std::string outputName(std::string_view subtitleArgument);

struct SrtSave {
    std::string target;     // the file replaced on commit (a symbolic link's own target)
    std::string temporary;  // the file being written: target's folder, name "<name>.tmp-XXXXXX"
    int fd = -1;            // open on temporary between beginSave and commit/abandon
    bool failed = false;    // a write failed; commitSave will not replace the target
};

/* creates the temporary file for target, with the target's permissions when it exists and
   0644 less the umask when it does not; false (nothing created, nothing to undo) when the
   target exists but is not a writable regular file, or no file can be created beside it */
bool beginSave(SrtSave& save, const std::string& target);
/* writes the entries 0..count-1 of table in the SRT layout; false on a write error */
bool writeEntries(SrtSave& save, const SubtitleTable& table);
/* flushes to disk, closes and renames over the target, then removes temporaries left by
   earlier interrupted saves of the same target; on any failure removes the temporary file,
   leaves the target as it was and returns false */
bool commitSave(SrtSave& save);
/* closes and removes the temporary file; the target is untouched */
void abandonSave(SrtSave& save);

/* beginSave, writeEntries and commitSave in one go (no repair); true when target was replaced */
bool saveTable(const SubtitleTable& table, const std::string& target);

/* the exact bytes writeEntries writes for table, appended to out */
void appendSrt(std::string& out, const SubtitleTable& table);
/* formats one SRT time, e.g. 00:01:02,050; hours of 100 or more keep all their digits */
std::string srtTime(const CueTime& t);
