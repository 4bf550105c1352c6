// The crash-safe file replacement, the promises both systems keep: exact bytes, read-only and
// non-regular targets left alone, no temporary left behind, only this program's temporaries
// of ended processes removed (never another file, never a running writer's), names used as the
// bytes given, relative names relative to the working folder. What only one system has (POSIX
// modes, hard links, owners and symbolic links; Windows attributes) and the way to make a
// write fail are in FileReplaceTestPosix.cpp and FileReplaceTestWindows.cpp.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "FileReplace.h"
#include "FileReplaceTestSystem.h"
#include "Files.h"
#include "ProcessId.h"
#include "ProcessIdTestSystem.h"
#include "TempFolder.h"

namespace {

TEST(AtomicSave, WritesTheExactBytesAndNothingElse) {
    TempFolder folder;
    const std::string target = folder.file("out.srt");
    ASSERT_TRUE(replaceFileContents(target, kBytes));
    EXPECT_EQ(readFile(target), kBytes);
    EXPECT_EQ(folderEntries(folder.path), std::vector<std::string>{"out.srt"});
}

TEST(AtomicSave, ReadOnlyOutputIsNotReplaced) {
    TempFolder folder;
    const std::string target = folder.file("locked.srt");
    writeFile(target, "precious");
    chmod(target.c_str(), 0444);
    FileReplacement save;
    EXPECT_FALSE(beginFileReplacement(save, target));
    EXPECT_FALSE(replaceFileContents(target, kBytes));
    EXPECT_EQ(readFile(target), "precious");
    EXPECT_EQ(folderEntries(folder.path), std::vector<std::string>{"locked.srt"});
}

TEST(AtomicSave, TargetThatIsAFolderIsNotReplaced) {
    TempFolder folder;
    mkdir(folder.file("dir.srt").c_str(), 0755);
    EXPECT_FALSE(replaceFileContents(folder.file("dir.srt"), kBytes));
    EXPECT_EQ(folderEntries(folder.path), std::vector<std::string>{"dir.srt"});
}

TEST(AtomicSave, MissingFolderFailsCleanly) {
    TempFolder folder;
    FileReplacement save;
    EXPECT_FALSE(beginFileReplacement(save, folder.file("no/such/folder/x.srt")));
    EXPECT_EQ(save.handle, -1);
    EXPECT_FALSE(commitFileReplacement(save, kBytes));
}

// A replacement begun over an existing out.srt holding "previous", for the ways it can end
// without replacing; afterwards only the previous file may be there.
struct BegunReplacement {
    TempFolder folder;
    std::string target = folder.file("out.srt");
    FileReplacement save;
    BegunReplacement() {
        writeFile(target, "previous");
        EXPECT_TRUE(beginFileReplacement(save, target));
    }
    void expectOnlyThePrevious() const {
        EXPECT_EQ(readFile(target), "previous");
        EXPECT_EQ(folderEntries(folder.path), std::vector<std::string>{"out.srt"});
    }
};

TEST(AtomicSave, AbandonedSaveLeavesTheOutputAndNoTemporary) {
    BegunReplacement begun;
    const std::string stem = begun.target + ".brevandel-" + std::to_string(currentProcessId()) + "-";
    EXPECT_EQ(begun.save.temporary.rfind(stem, 0), 0u);
    EXPECT_EQ(begun.save.temporary.size(), stem.size() + 6 + 4);
    EXPECT_EQ(begun.save.temporary.substr(begun.save.temporary.size() - 4), ".tmp");
    abandonFileReplacement(begun.save);
    begun.expectOnlyThePrevious();
}

TEST(AtomicSave, FailedWriteKeepsThePreviousOutput) {
    BegunReplacement begun;
    makeFurtherWritesFail(begun.save);  // as a vanished disk would
    EXPECT_FALSE(commitFileReplacement(begun.save, kBytes));
    begun.expectOnlyThePrevious();
}

TEST(AtomicSave, TemporaryNamesCarryTheMarkerAndThePid) {
    struct Row {
        std::string_view fileName, candidate;
        int64_t writer;  // -1: not a temporary of fileName
    };
    const Row rows[] = {
        {"film.srt", "film.srt.brevandel-4242-a1B2c3.tmp", 4242},
        {"film.srt", "film.srt.brevandel-1-zzzzzz.tmp", 1},
        {"film.srt", "film.srt.brevandel-2147483647-ZZZZZZ.tmp", 2147483647},
        {"film.srt", "film.srt.brevandel-2147483648-ZZZZZZ.tmp", -1},   // no 32-bit pid
        {"film.srt", "film.srt.brevandel-99999999999-ZZZZZZ.tmp", -1},
        {"film.srt", "film.srt.brevandel-04242-a1B2c3.tmp", -1},        // not written so
        {"film.srt", "film.srt.brevandel--a1B2c3.tmp", -1},
        {"film.srt", "film.srt.brevandel-42x-a1B2c3.tmp", -1},
        {"film.srt", "film.srt.brevandel-4242-a1B2c.tmp", -1},          // five random characters
        {"film.srt", "film.srt.brevandel-4242-a1B2c3d.tmp", -1},
        {"film.srt", "film.srt.brevandel-4242-a1-2c3.tmp", -1},
        {"film.srt", "film.srt.brevandel-4242-a1B2c3.tmp.bak", -1},
        {"film.srt", "film.srt.brevandel-4242-a1B2c3.TMP", -1},
        {"film.srt", "other.srt.brevandel-4242-a1B2c3.tmp", -1},
        {"film.srt", "film.srt.srt.brevandel-4242-a1B2c3.tmp", -1},     // another output's
        {"film.srt", "film.srt.tmp-a1B2c3", -1},                        // the user's own names
        {"film.srt", "film.srt.tmp-backup", -1},
        {"film.srt", "film.srt", -1},
        {"film.srt", "", -1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(temporaryWriter(row.fileName, row.candidate), row.writer) << row.candidate;
    }
    // The template names what it is read back as, and fits one file name for any pid.
    std::string name = temporaryNameTemplate("film.srt", 4242);
    EXPECT_EQ(name, "film.srt.brevandel-4242-XXXXXX.tmp");
    name.replace(name.find("XXXXXX"), 6, "q1W2e3");
    EXPECT_EQ(temporaryWriter("film.srt", name), 4242);
    const std::string longest(255, 'L');
    EXPECT_EQ(temporaryNameTemplate(longest, 2147483647).size(), 255u);
    EXPECT_EQ(temporaryNameTemplate(longest, 7).rfind(std::string(223, 'L') + ".brevandel-7-", 0), 0u);
}

TEST(AtomicSave, NextSaveRemovesOnlyTemporariesOfEndedWritersOfTheSameTarget) {
    TempFolder folder;
    const std::string target = folder.file("film.srt.srt");
    const int64_t child = runAndWaitForChild();
    ASSERT_GT(child, 0);
    const std::string ended = std::to_string(child);
    const std::string own = std::to_string(currentProcessId());
    const int64_t other = anotherRunningProcessId();
    ASSERT_GT(other, 0);
    const std::string running = std::to_string(other);
    struct Row {
        std::string name;
        bool stays;
    };
    const Row rows[] = {
        {"film.srt.srt.brevandel-" + ended + "-a1B2c3.tmp", false},  // left by a killed save
        {"film.srt.srt.brevandel-" + ended + "-zzzzzz.tmp", false},
        {"film.srt.srt.brevandel-" + running + "-a1B2c3.tmp", true},  // its writer may be saving
        {"film.srt.srt.brevandel-" + own + "-a1B2c3.tmp", true},
        {"other.srt.brevandel-" + ended + "-a1B2c3.tmp", true},       // another output's
        {"film.srt.brevandel-" + ended + "-a1B2c3.tmp", true},
        {"film.srt.srt.tmp-a1B2c3", true},                            // names the program never makes
        {"film.srt.srt.tmp-backup", true},
        {"film.srt.srt.brevandel-" + ended + "-a1B2c3.tmp.bak", true},
        {"film.srt.srt.brevandel-" + ended + "-a1B2c.tmp", true},
    };
    for (const Row& row : rows) writeFile(folder.file(row.name), "not the output");
    // A folder with a temporary's name is not a file the program made.
    const std::string folderNamed = "film.srt.srt.brevandel-" + ended + "-fOlDeR.tmp";
    ASSERT_EQ(mkdir(folder.file(folderNamed).c_str(), 0755), 0);
    ASSERT_TRUE(replaceFileContents(target, kBytes));
    std::vector<std::string> expected = {"film.srt.srt", folderNamed};
    for (const Row& row : rows) {
        if (row.stays) expected.push_back(row.name);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folderEntries(folder.path), expected);
    EXPECT_EQ(readFile(folder.file("film.srt.srt.tmp-backup")), "not the output");
}

// A temporary that a running save holds (its lock on POSIX, its handle on Windows) stays even
// when the pid in its name has ended, as a writer's in another pid namespace may look; once let
// go of, the next save removes it.
TEST(AtomicSave, AHeldTemporaryStaysUntilLetGo) {
    TempFolder folder;
    const std::string target = folder.file("film.srt");
    const std::string name = "film.srt.brevandel-" + std::to_string(runAndWaitForChild()) + "-hElD00.tmp";
    writeFile(folder.file(name), "a live save's bytes");
    const intptr_t held = holdAsASaveDoes(folder.file(name));
    ASSERT_NE(held, -1);
    EXPECT_TRUE(replaceFileContents(target, kBytes));
    EXPECT_EQ(folderEntries(folder.path), (std::vector<std::string>{"film.srt", name}));
    releaseHeld(held);
    EXPECT_TRUE(replaceFileContents(target, kBytes));
    EXPECT_EQ(folderEntries(folder.path), std::vector<std::string>{"film.srt"});
}

// A name in the ANSI code page on Windows (Windows-1250 on a Czech system: 0xE8 is c with
// caron), plain bytes on POSIX: written under that very name, so the same bytes find it again.
TEST(AtomicSave, NameBytesAreUsedAsGiven) {
    TempFolder folder;
    const std::string name = "titulky \xE8\xED\x9A.srt";
    ASSERT_TRUE(replaceFileContents(folder.file(name), kBytes));
    EXPECT_EQ(readFile(folder.file(name)), kBytes);
    EXPECT_EQ(folderEntries(folder.path).size(), 1u);
}

TEST(AtomicSave, RelativeNameIsRelativeToTheWorkingFolder) {
    TempFolder folder;
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(folder.path.c_str()), 0);
    const bool saved = replaceFileContents("a.txt.srt", kBytes);
    const std::string bytes = readFile("a.txt.srt");
    ASSERT_EQ(chdir(old), 0);
    EXPECT_TRUE(saved);
    EXPECT_EQ(bytes.substr(0, 3), "1\r\n");
    EXPECT_EQ(folderEntries(folder.path), std::vector<std::string>{"a.txt.srt"});
}

}  // namespace
