// The crash-safe file replacement: permissions kept, read-only and non-regular targets left
// alone, no temporary left behind, only this program's temporaries of ended processes removed
// (never another file, never a running writer's), symbolic links followed to existing and
// missing files, relative names relative to the working folder.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

// The id of a process that has ended (and been reaped), for names of abandoned temporaries.
int64_t endedPid() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

bool isLink(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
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

TEST(AtomicSave, TheOutputNameGetsANewFileAndOtherHardLinksKeepTheOld) {
    TempFolder folder;
    const std::string target = folder.file("out.srt");
    writeFile(target, "old content");
    ASSERT_EQ(link(target.c_str(), folder.file("other.srt").c_str()), 0);
    ASSERT_TRUE(replaceFileContents(target, kBytes));
    EXPECT_EQ(readFile(target), kBytes);
    EXPECT_EQ(readFile(folder.file("other.srt")), "old content");
}

// Only root can give a file away; as any other user the new file is the saver's own.
TEST(AtomicSave, AsRootTheNewFileKeepsOwnerGroupAndMode) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    TempFolder folder;
    const std::string target = folder.file("theirs.srt");
    writeFile(target, "old content");
    ASSERT_EQ(chown(target.c_str(), 1234, 5678), 0);
    ASSERT_EQ(chmod(target.c_str(), 0664), 0);
    ASSERT_TRUE(replaceFileContents(target, kBytes));
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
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
    const std::string stem = begun.target + ".brevandel-" + std::to_string(getpid()) + "-";
    EXPECT_EQ(begun.save.temporary.rfind(stem, 0), 0u);
    EXPECT_EQ(begun.save.temporary.size(), stem.size() + 6 + 4);
    EXPECT_EQ(begun.save.temporary.substr(begun.save.temporary.size() - 4), ".tmp");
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
    const std::string target = folder.file("film.txt.srt");
    const std::string ended = std::to_string(endedPid());
    const std::string own = std::to_string(getpid());
    const std::string running = std::to_string(getppid());
    struct Row {
        std::string name;
        bool stays;
    };
    const Row rows[] = {
        {"film.txt.srt.brevandel-" + ended + "-a1B2c3.tmp", false},  // left by a killed save
        {"film.txt.srt.brevandel-" + ended + "-zzzzzz.tmp", false},
        {"film.txt.srt.brevandel-" + running + "-a1B2c3.tmp", true},  // its writer may be saving
        {"film.txt.srt.brevandel-" + own + "-a1B2c3.tmp", true},
        {"film.txt.srt.brevandel-1-a1B2c3.tmp", true},                // init runs (or is not ours to ask)
        {"other.srt.brevandel-" + ended + "-a1B2c3.tmp", true},       // another output's
        {"film.txt.srt.tmp-a1B2c3", true},                            // names the program never makes
        {"film.txt.srt.tmp-backup", true},
        {"film.txt.srt.brevandel-" + ended + "-a1B2c3.tmp.bak", true},
        {"film.txt.srt.brevandel-" + ended + "-a1B2c.tmp", true},
    };
    for (const Row& row : rows) writeFile(folder.file(row.name), "not the output");
    // A folder with a temporary's name is not a file the program made.
    const std::string folderNamed = "film.txt.srt.brevandel-" + ended + "-fOlDeR.tmp";
    ASSERT_EQ(mkdir(folder.file(folderNamed).c_str(), 0755), 0);
    ASSERT_TRUE(replaceFileContents(target, kBytes));
    std::vector<std::string> expected = {"film.txt.srt", folderNamed};
    for (const Row& row : rows) {
        if (row.stays) expected.push_back(row.name);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folderEntries(folder.path), expected);
    EXPECT_EQ(readFile(folder.file("film.txt.srt.tmp-backup")), "not the output");
}

// Two copies of the program save the same file: the one that saves while the other holds
// its temporary open leaves that temporary alone, and both saves succeed.
TEST(AtomicSave, ASaveLeavesTheTemporaryOfAnotherRunningSave) {
    TempFolder folder;
    const std::string target = folder.file("shared.srt");
    writeFile(target, "previous");
    int begun[2], go[2];
    ASSERT_EQ(pipe(begun), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FileReplacement save;
        const char ok = beginFileReplacement(save, target) ? 'b' : 'f';
        (void)!write(begun[1], &ok, 1);
        char c = 0;
        (void)!read(go[0], &c, 1);
        _exit(commitFileReplacement(save, "from the child") ? 0 : 1);
    }
    char ok = 0;
    ASSERT_EQ(read(begun[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'b');
    const std::vector<std::string> before = folderEntries(folder.path);
    ASSERT_EQ(before.size(), 2u);  // the output and the child's temporary
    ASSERT_TRUE(replaceFileContents(target, kBytes));
    EXPECT_EQ(folderEntries(folder.path), before) << "the parent removed the child's temporary";
    EXPECT_EQ(readFile(target), kBytes);
    ASSERT_EQ(write(go[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's save failed";
    EXPECT_EQ(readFile(target), "from the child");
    EXPECT_EQ(folderEntries(folder.path), std::vector<std::string>{"shared.srt"});
    for (int fd : {begun[0], begun[1], go[0], go[1]}) close(fd);
}

TEST(AtomicSave, LongOutputNameStillGetsATemporaryBesideIt) {
    TempFolder folder;
    const std::string name(255, 'L');
    const std::string target = folder.file(name);
    const std::string stale = folder.file(name.substr(0, 223) + ".brevandel-" + std::to_string(endedPid()) + "-qwerty.tmp");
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

// Links are followed to the file they name, which gets the new bytes (created when missing);
// every link stays a link. A link to what a plain path would not replace is refused alike.
TEST(AtomicSave, SavesThroughSymbolicLinks) {
    struct Link {
        std::string name, pointsTo;  // names in the folder; pointsTo relative to the folder
    };
    struct Row {
        const char* what;
        std::vector<Link> links;     // made in this order; "out.srt" is the name saved to
        std::string existing;        // a file made first ("" for none), holding "old"
        mode_t existingMode;
        std::string written;         // the file that gets the bytes ("" when refused)
    };
    const std::vector<Row> rows = {
        {"to a file", {{"out.srt", "real.srt"}}, "real.srt", 0644, "real.srt"},
        {"dangling", {{"out.srt", "real.srt"}}, "", 0, "real.srt"},
        {"dangling into a subfolder", {{"out.srt", "sub/real.srt"}}, "", 0, "sub/real.srt"},
        {"a chain", {{"b.srt", "real.srt"}, {"a.srt", "b.srt"}, {"out.srt", "a.srt"}}, "real.srt", 0600, "real.srt"},
        {"a dangling chain", {{"b.srt", "sub/real.srt"}, {"out.srt", "b.srt"}}, "", 0, "sub/real.srt"},
        // relative to the folder of the link, not the working folder
        {"relative, from a subfolder", {{"sub/link.srt", "../real.srt"}, {"out.srt", "sub/link.srt"}}, "real.srt", 0644,
         "real.srt"},
        {"to a folder", {{"out.srt", "sub"}}, "", 0, ""},
        {"to a read-only file", {{"out.srt", "real.srt"}}, "real.srt", 0444, ""},
        {"a loop", {{"out.srt", "a.srt"}, {"a.srt", "out.srt"}}, "", 0, ""},
        {"into a missing folder", {{"out.srt", "none/real.srt"}}, "", 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempFolder folder;
        ASSERT_EQ(mkdir(folder.file("sub").c_str(), 0755), 0);
        if (!row.existing.empty()) {
            writeFile(folder.file(row.existing), "old");
            chmod(folder.file(row.existing).c_str(), row.existingMode);
        }
        for (const Link& link : row.links) ASSERT_EQ(symlink(link.pointsTo.c_str(), folder.file(link.name).c_str()), 0);
        // Afterwards the written file is the only new name: no temporary is left anywhere.
        std::vector<std::string> top = folderEntries(folder.path), sub = folderEntries(folder.file("sub"));
        if (!row.written.empty()) {
            std::vector<std::string>& in = row.written.rfind("sub/", 0) == 0 ? sub : top;
            const std::string name = row.written.substr(row.written.rfind('/') + 1);
            if (std::find(in.begin(), in.end(), name) == in.end()) in.push_back(name);
            std::sort(in.begin(), in.end());
        }
        const bool saved = replaceFileContents(folder.file("out.srt"), kBytes);
        EXPECT_EQ(saved, !row.written.empty());
        for (const Link& link : row.links) EXPECT_TRUE(isLink(folder.file(link.name))) << link.name;
        if (!row.written.empty()) {
            EXPECT_EQ(readFile(folder.file(row.written)), kBytes);
            EXPECT_EQ(readFile(folder.file("out.srt")), kBytes);
        }
        if (!row.existing.empty()) {
            EXPECT_EQ(modeOf(folder.file(row.existing)), row.existingMode);
            if (row.written.empty()) {
                EXPECT_EQ(readFile(folder.file(row.existing)), "old");
            }
        }
        EXPECT_EQ(folderEntries(folder.path), top);
        EXPECT_EQ(folderEntries(folder.file("sub")), sub);
    }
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
