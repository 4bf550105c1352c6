// The program's save step under each failing call of the save: the table in memory stays as
// it was, the previous file stays whole, and the next save (the next F2) writes the table.
#include <gtest/gtest.h>

#include <string>

#include "AppFixture.h"
#include "SaveFaults.h"
#include "SaveSubtitles.h"
#include "SrtWriter.h"

namespace {

class SaveSubtitlesFaultTest : public AppTest {};

TEST_F(SaveSubtitlesFaultTest, AFailedSaveChangesNeitherTheTableNorTheFile) {
    addEntry(cue(0, 0, 1, 0), cue(0, 0, 3, 50), "first");
    addEntry(cue(0, 1, 2, 3), cue(0, 1, 4, 0), "second");
    ASSERT_TRUE(writeSrt(p().table, p().timebase, p().subtitleArgument, p().screen));
    const std::string output = p().subtitleArgument + ".srt";
    const std::string previous = readFile(output);
    addEntry(cue(0, 2, 0, 0), cue(0, 2, 1, 0), "third, not saved yet");
    const std::string table = srtBytes(p().table);
    for (const SaveFault& fault : systemSaveFaults()) {
        if (fault.saveSucceeds) continue;
        SCOPED_TRACE(fault.what);
        armSaveFault(fault);
        const bool saved = writeSrt(p().table, p().timebase, p().subtitleArgument, p().screen);
        const int32_t fired = saveFaultsFired();
        disarmSaveFaults();
        EXPECT_GE(fired, 1);
        EXPECT_FALSE(saved);
        EXPECT_EQ(p().table.count, 3);
        EXPECT_EQ(srtBytes(p().table), table);
        EXPECT_EQ(readFile(output), previous);
    }
    ASSERT_TRUE(writeSrt(p().table, p().timebase, p().subtitleArgument, p().screen));
    EXPECT_EQ(readFile(output), table);
}

}  // namespace
