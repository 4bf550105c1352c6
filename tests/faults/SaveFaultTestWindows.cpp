// An output that another program holds open without delete sharing is overwritten in place
// from the flushed temporary; when that overwrite fails part way, the temporary, the one
// whole copy of the new content, stays beside the output.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "FileReplace.h"
#include "Files.h"
#include "SaveFaults.h"
#include "TempFolder.h"

namespace {

TEST(SaveFaults, AFailedOverwriteInPlaceKeepsTheWholeNewContent) {
    const std::string next(300000, 'N');
    struct Row {
        const char* what;
        int32_t nth, shortWrites;  // the overwrite's write that fails, and the short ones before it
    };
    const Row rows[] = {{"the first write fails", 1, 0}, {"a short write, then a failure", 2, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempFolder folder;
        const std::string target = folder.file("held.srt");
        writeFile(target, "the previous content");
        HANDLE holder = CreateFileA(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        armSaveFault({"overwrite: ERROR_DISK_FULL", SaveStep::Overwrite, row.nth, ERROR_DISK_FULL, row.shortWrites});
        EXPECT_FALSE(replaceFileContents(target, next));
        EXPECT_GE(saveFaultsFired(), 1);
        disarmSaveFaults();
        const std::vector<std::string> entries = folderEntries(folder.path);
        ASSERT_EQ(entries.size(), 2u);
        const std::string kept = entries[0] == "held.srt" ? entries[1] : entries[0];
        EXPECT_NE(temporaryWriter("held.srt", kept), -1) << kept;
        EXPECT_EQ(readFile(folder.file(kept)), next);
        if (row.shortWrites == 0) {
            EXPECT_EQ(readFile(target), "the previous content");
        }
        EXPECT_TRUE(replaceFileContents(target, next));  // still held: overwritten whole this time
        EXPECT_EQ(readFile(target), next);
        CloseHandle(holder);
    }
}

}  // namespace
