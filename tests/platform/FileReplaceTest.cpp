// The crash-safe file replacement, the promises both systems keep: exact bytes, read-only and
// non-regular targets left alone, no temporary left behind, stale temporaries of the same
// target removed, names used as the bytes given, relative names relative to the working folder.
// What only one system has (POSIX modes and links; Windows attributes) and the way to make a
// write fail are in FileReplaceTestPosix.cpp and FileReplaceTestWindows.cpp.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "FileReplace.h"
#include "FileReplaceTestSystem.h"
#include "Files.h"
#include "TempFolder.h"

std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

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
    EXPECT_EQ(begun.save.temporary.rfind(begun.target + ".tmp-", 0), 0u);
    abandonFileReplacement(begun.save);
    begun.expectOnlyThePrevious();
}

TEST(AtomicSave, FailedWriteKeepsThePreviousOutput) {
    BegunReplacement begun;
    makeFurtherWritesFail(begun.save);  // as a vanished disk would
    EXPECT_FALSE(commitFileReplacement(begun.save, kBytes));
    begun.expectOnlyThePrevious();
}

TEST(AtomicSave, NextSaveRemovesStaleTemporariesOfTheSameTarget) {
    TempFolder folder;
    const std::string target = folder.file("film.txt.srt");
    writeFile(target + ".tmp-a1B2c3", "left by a killed save");
    writeFile(target + ".tmp-zzzzzz", "another one");
    writeFile(folder.file("other.srt.tmp-a1B2c3"), "belongs to another output");
    writeFile(target + ".tmp-toolong", "not our pattern");
    writeFile(target + ".tmp-", "not our pattern");
    ASSERT_TRUE(replaceFileContents(target, kBytes));
    EXPECT_EQ(folderEntries(folder.path),
              (std::vector<std::string>{"film.txt.srt", "film.txt.srt.tmp-", "film.txt.srt.tmp-toolong", "other.srt.tmp-a1B2c3"}));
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
