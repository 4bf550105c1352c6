// Each of a save's own calls made to fail in turn, with the errors it really returns: the
// output is afterwards the previous one byte for byte (or still missing), no temporary and no
// open handle is left, and the next save works. The calls that cannot lose anything (short
// writes, an interrupted write, the flush of the folder after the rename) still save.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileReplace.h"
#include "Files.h"
#include "SaveFaults.h"
#include "TempFolder.h"

namespace {

// About 200 KB, so that short writes leave more to write, each byte telling its save apart.
std::string savedBytes(char mark) {
    std::string out;
    for (int32_t i = 0; i < 4096; ++i) {
        out += std::to_string(i + 1) + "\r\n00:00:01,000 --> 00:00:02,000\r\n" + std::string(1, mark) +
               " caption of the save under test\r\n\r\n";
    }
    return out;
}

TEST(SaveFaults, EachFailingCallLeavesThePreviousOutputWhole) {
    const std::string previous = savedBytes('P'), next = savedBytes('N');
    for (const bool existed : {true, false}) {
        for (const SaveFault& fault : systemSaveFaults()) {
            SCOPED_TRACE(std::string(fault.what) + (existed ? ", over an existing output" : ", no output yet"));
            TempFolder folder;
            const std::string target = folder.file("out.srt");
            if (existed) {
                ASSERT_TRUE(replaceFileContents(target, previous));
            }
            const int32_t handles = openHandles();

            armSaveFault(fault);
            const bool saved = replaceFileContents(target, next);
            const int32_t fired = saveFaultsFired();
            disarmSaveFaults();

            EXPECT_GE(fired, 1) << "the fault never met the save's call";
            EXPECT_EQ(saved, fault.saveSucceeds);
            const std::vector<std::string> only = {"out.srt"};
            if (saved) {
                EXPECT_EQ(readFile(target), next);
            } else if (existed) {
                EXPECT_EQ(readFile(target), previous);
            }
            EXPECT_EQ(folderEntries(folder.path), saved || existed ? only : std::vector<std::string>{});
            EXPECT_EQ(openHandles(), handles);

            EXPECT_TRUE(replaceFileContents(target, previous));  // the fault is gone: saving works again
            EXPECT_EQ(readFile(target), previous);
            EXPECT_EQ(folderEntries(folder.path), only);
        }
    }
}

// Reading the umask by setting it would change it for every thread for a moment.
TEST(SaveFaults, SavesNeverSetTheUmask) {
    TempFolder folder;
    const int32_t before = umaskSettings();
    for (const char* name : {"a.srt", "b.srt", "a.srt"}) ASSERT_TRUE(replaceFileContents(folder.file(name), "x"));
    EXPECT_EQ(umaskSettings(), before);
}

}  // namespace
