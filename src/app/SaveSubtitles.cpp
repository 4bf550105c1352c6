// The save step: nothing is repaired before the file is known to be creatable, so a save into
// a folder that refuses it leaves the table exactly as it was.
#include "SaveSubtitles.h"

#include "FileReplace.h"
#include "SrtWriter.h"
#include "Views.h"

bool writeSrt(SubtitleTable& table, const Timebase& timebase, std::string_view subtitleArgument,
              Screen& screen) {
    if (table.count == 0) return false;  // an empty table writes no file, an older one keeps its content
    FileReplacement replacement;
    if (!beginFileReplacement(replacement, outputName(subtitleArgument))) return false;
    for (int32_t i = 0; i < table.count; ++i) repairEntry(timebase, table.entries[i]);
    const bool saved = commitFileReplacement(replacement, srtBytes(table));
    // The repairs are in the table whether or not the disk took the file, so show them.
    drawSubtitleList(screen);
    return saved;
}
