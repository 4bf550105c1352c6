// The crash-safe file replacement: permissions kept, read-only and non-regular targets left
// alone, no temporary left behind, stale temporaries of the same target removed, symbolic
// links followed, relative names relative to the working folder.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FileReplace.h"
#include "Files.h"
#include "TempFolder.h"

namespace {

constexpr std::string_view kBytes = "1\r\n00:00:01,000 --> 00:00:03,500\r\nFirst line\r\n";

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

mode_t modeOf(const std::string& name) {
    struct stat st {};
    stat(name.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(AtomicSave, WritesTheExactBytesAndNothingElse) {
    TempFolder folder;
    const std::string target = folder.file("out.srt");
    ASSERT_TRUE(replaceFileContents(target, kBytes));
    EXPECT_EQ(readFile(target), kBytes);
    EXPECT_EQ(folderEntries(folder.path), std::vector<std::string>{"out.srt"});
}

TEST(AtomicSave, ReplacesAnExistingOutputAndKeepsItsMode) {
    TempFolder folder;
    const std::string target = folder.file("keep.srt");
    writeFile(target, "old content");
    chmod(target.c_str(), 0640);
    ASSERT_TRUE(replaceFileContents(target, kBytes));
    EXPECT_EQ(readFile(target).substr(0, 3), "1\r\n");
    EXPECT_EQ(modeOf(target), 0640u);
}

TEST(AtomicSave, NewFileGetsModeLessUmask) {
    TempFolder folder;
    const mode_t old = umask(022);
    ASSERT_TRUE(replaceFileContents(folder.file("a.srt"), kBytes));
    umask(027);
    ASSERT_TRUE(replaceFileContents(folder.file("b.srt"), kBytes));
    umask(old);
    EXPECT_EQ(modeOf(folder.file("a.srt")), 0644u);
    EXPECT_EQ(modeOf(folder.file("b.srt")), 0640u);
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
    // Make every further write fail, as a vanished disk would.
    close(static_cast<int>(begun.save.handle));
    begun.save.handle = open("/dev/null", O_RDONLY);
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

TEST(AtomicSave, LongOutputNameStillGetsATemporaryBesideIt) {
    TempFolder folder;
    const std::string name(255, 'L');
    const std::string target = folder.file(name);
    const std::string stale = folder.file(name.substr(0, 244) + ".tmp-qwerty");
    writeFile(stale, "stale");
    ASSERT_TRUE(replaceFileContents(target, kBytes));
    EXPECT_EQ(folderEntries(folder.path), std::vector<std::string>{name});
}

TEST(AtomicSave, SymbolicLinkKeepsPointingAtTheSavedFile) {
    TempFolder folder;
    const std::string real = folder.file("real.srt");
    writeFile(real, "old");
    ASSERT_EQ(symlink(real.c_str(), folder.file("link.srt").c_str()), 0);
    ASSERT_TRUE(replaceFileContents(folder.file("link.srt"), kBytes));
    struct stat st {};
    ASSERT_EQ(lstat(folder.file("link.srt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(readFile(real).substr(0, 3), "1\r\n");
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
