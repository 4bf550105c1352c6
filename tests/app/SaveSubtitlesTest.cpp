// The save step: repair on a successful save only, silence and no change on failure.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "AppFixture.h"
#include "SaveSubtitles.h"

namespace {

// Runs writeSrt on the fixture's table and checks its return value against the file on disk, the
// table in memory and the screen. The screen is judged by painting it with a marker first: pixels
// that are still all 200 afterwards mean nothing was drawn. A successful save has to change the
// table and the screen, and a refused one has to leave both as they were.
class SaveSubtitlesTest : public AppTest {};

TEST_F(SaveSubtitlesTest, RepairsEndsBeforeStartsAndShowsThem) {
    addEntry(cue(0, 0, 5, 50), cue(0, 0, 1, 0), "late");
    addEntry(cue(1, 2, 3, 4), cue(1, 2, 3, 4), "same");
    paintMarker();
    EXPECT_TRUE(writeSrt(p().table, p().timebase, p().subtitleArgument, p().screen));
    // The end 1.00 lies before the start 5.50, so it becomes the start plus one second, 6.50,
    // written as 06,500. An end equal to its start is left alone. A blank line separates entries,
    // but none follows the last.
    EXPECT_EQ(readFile(p().subtitleArgument + ".srt"),
              "1\r\n00:00:05,500 --> 00:00:06,500\r\nlate\r\n\r\n"
              "2\r\n01:02:03,040 --> 01:02:03,040\r\nsame\r\n");
    EXPECT_EQ(p().table.entries[0].end, cue(0, 0, 6, 50));
    EXPECT_NE(pixels(), std::vector<uint8_t>(pixels().size(), 200));
}

TEST_F(SaveSubtitlesTest, AnEmptyTableWritesNoFile) {
    std::string name = p().subtitleArgument + ".srt";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // save. Opening the file for writing would already empty it.
    std::ofstream(name) << "older";
    EXPECT_FALSE(writeSrt(p().table, p().timebase, p().subtitleArgument, p().screen));
    EXPECT_EQ(readFile(name), "older");
}

TEST_F(SaveSubtitlesTest, AFolderThatRefusesTheFileChangesNothing) {
    // A missing folder fails for any user; a read-only one only for users without override.
    std::string readOnly = dir + "/readonly";
    std::filesystem::create_directory(readOnly);
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    std::vector<std::string> arguments = {dir + "/missing/talk.txt"};
    if (access(readOnly.c_str(), W_OK) != 0) arguments.push_back(readOnly + "/talk.txt");
    // The entry needs a repair, so one made before the file is known to open would show in the end
    // checked below.
    addEntry(cue(0, 0, 5, 50), cue(0, 0, 1, 0), "late");
    for (const std::string& argument : arguments) {
        SCOPED_TRACE(argument);
        paintMarker();
        EXPECT_FALSE(writeSrt(p().table, p().timebase, argument, p().screen));
        EXPECT_EQ(p().table.entries[0].end, cue(0, 0, 1, 0));
        EXPECT_EQ(pixels(), std::vector<uint8_t>(pixels().size(), 200));
        EXPECT_FALSE(fileExists(argument + ".srt"));
    }
}

}  // namespace
