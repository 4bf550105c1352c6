// The save step: nothing is repaired before the file is known to be creatable, so a save into
// a folder that refuses it leaves the table exactly as it was.
#include "SaveSubtitles.h"

#include "SrtWriter.h"
#include "Views.h"

void writeSrt(SubtitleTable& table, const Timebase& timebase, std::string_view subtitleArgument,
              Screen& screen) {
    if (table.count == 0) return;  // an empty table writes no file, an older one keeps its content
    SrtSave save;
    if (!beginSave(save, outputName(subtitleArgument))) return;
    for (int32_t i = 0; i < table.count; ++i) repairEntry(timebase, table.entries[i]);
    if (writeEntries(save, table)) {
        commitSave(save);
    } else {
        abandonSave(save);
    }
    // The repairs are in the table whether or not the disk took the file, so show them.
    drawSubtitleList(screen);
}
