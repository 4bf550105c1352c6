// The file replacement's POSIX-only promises: the existing file's mode, a new file's mode
// from the umask, symbolic links replaced through, and a 255-byte name (its path longer than
// Windows' 260 characters); and how the shared tests make a write fail there.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "FileReplace.h"
#include "FileReplaceTestSystem.h"
#include "Files.h"
#include "TempFolder.h"

void makeFurtherWritesFail(FileReplacement& replacement) {
    close(static_cast<int>(replacement.handle));
    replacement.handle = open("/dev/null", O_RDONLY);
}

namespace {

mode_t modeOf(const std::string& name) {
    struct stat st {};
    stat(name.c_str(), &st);
    return st.st_mode & 07777;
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

}  // namespace
