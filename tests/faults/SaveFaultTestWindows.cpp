// An output that another program holds open without delete sharing is overwritten in place
// from the flushed temporary; when that overwrite fails part way, the temporary, the one
// whole copy of the new content, stays beside the output. Then Windows' own replace through
// the failures its documentation lists, played under wine with what each leaves on disk.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FileReplace.h"
#include "Files.h"
#include "ProcessId.h"
#include "SaveFaults.h"
#include "TempFolder.h"

namespace {

// The file behind name (its volume and index), 0 when it cannot be opened: an output
// overwritten in place is still the same file, one replaced is another.
uint64_t fileIdentity(const std::string& name) {
    HANDLE file = CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(file, &information) != 0;
    CloseHandle(file);
    if (!known) return 0;
    return (static_cast<uint64_t>(information.dwVolumeSerialNumber) << 48) ^
           (static_cast<uint64_t>(information.nFileIndexHigh) << 32) ^ information.nFileIndexLow;
}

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

// Windows' ReplaceFileW failing as its documentation says it can, each failure with what it
// leaves on disk, and a virus scanner holding the temporary (sharing all but deleting) from
// the failing call on, for a while or until the save has returned. Afterwards the output holds
// the whole new content, or the whole old content as the very file it was, with the new content
// kept beside it in a file named as this program's temporaries (which a save of a later run
// removes); the output is never overwritten in place for a temporary that is held, and the
// next save works.
TEST(SaveFaults, WindowsReplaceFailuresLeaveAWholeOutput) {
    const std::string previous = "the previous, whole content";
    const std::string next(300000, 'N');
    // What a file holds, in a few words: a failure's message then stays readable.
    auto whose = [&](const std::string& bytes) -> std::string {
        if (bytes == next) return "the new content";
        if (bytes == previous) return "the previous content";
        return bytes.empty() ? "nothing" : std::to_string(bytes.size()) + " other bytes";
    };
    using E = ReplaceSideEffect;
    struct Row {
        const char* what;
        ReplaceSideEffect effect;
        DWORD error;
        int32_t holdMs;  // the temporary held after the failing call; -1 until the save has returned
        bool saved;      // the output then holds next; otherwise previous, and next is kept
    };
    const Row rows[] = {
        {"the output deleted, then ERROR_UNABLE_TO_MOVE_REPLACEMENT", E::OutputDeleted,
         ERROR_UNABLE_TO_MOVE_REPLACEMENT, 0, true},
        {"the output deleted, then ERROR_UNABLE_TO_MOVE_REPLACEMENT, the temporary held for 1.2 s", E::OutputDeleted,
         ERROR_UNABLE_TO_MOVE_REPLACEMENT, 1200, true},
        {"the output moved aside, then ERROR_UNABLE_TO_MOVE_REPLACEMENT_2", E::OutputAside,
         ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, 0, true},
        {"the output moved aside, then ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, the temporary held throughout",
         E::OutputAside, ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, -1, false},
        {"the output free, the temporary held for 1.2 s", E::None, ERROR_SHARING_VIOLATION, 1200, true},
        {"the output free, the temporary held throughout", E::None, ERROR_SHARING_VIOLATION, -1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempFolder folder;
        const std::string target = folder.file("out.srt");
        writeFile(target, previous);
        const uint64_t old = fileIdentity(target);
        ASSERT_NE(old, 0u);
        const int32_t handles = openHandles();

        emulateWindowsReplace({row.effect, row.holdMs});
        armSaveFault({row.what, SaveStep::Rename, 1, static_cast<int32_t>(row.error)});
        const bool saved = replaceFileContents(target, next);
        const int32_t fired = saveFaultsFired();
        disarmSaveFaults();
        const uint64_t now = fileIdentity(target);
        stopWindowsReplace();

        EXPECT_GE(fired, 1) << "the fault never met the save's ReplaceFileW";
        EXPECT_EQ(saved, row.saved);
        EXPECT_EQ(whose(readFile(target)), whose(row.saved ? next : previous));
        EXPECT_EQ(now == old, !row.saved) << "replaced, not overwritten in place; or the old file itself kept";
        std::vector<std::string> expected = {"out.srt"};
        std::string kept;
        for (const std::string& entry : folderEntries(folder.path)) {
            if (entry != "out.srt") kept = entry;
        }
        if (!row.saved) {
            ASSERT_FALSE(kept.empty()) << "the new content is nowhere";
            EXPECT_EQ(temporaryWriter("out.srt", kept), currentProcessId()) << kept;
            EXPECT_EQ(whose(readFile(folder.file(kept))), whose(next));
            expected.push_back(kept);
        }
        EXPECT_EQ(folderEntries(folder.path), expected);
        EXPECT_EQ(openHandles(), handles);

        emulateWindowsReplace({});  // the next save, on the same path, works
        EXPECT_TRUE(replaceFileContents(target, "the next save"));
        stopWindowsReplace();
        EXPECT_EQ(readFile(target), "the next save");
        EXPECT_EQ(folderEntries(folder.path), expected);
    }
}

}  // namespace
