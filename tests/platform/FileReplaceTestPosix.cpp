// The file replacement's POSIX-only promises: the existing file's mode, owner and group, a
// new file's mode from the umask, other hard links keeping the old file, a running save's open
// temporary left alone by another, a 255-byte name (its path longer than Windows' 260
// characters) and symbolic links replaced through; and how the shared tests make a write fail
// there.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FileReplace.h"
#include "FileReplaceTestSystem.h"
#include "Files.h"
#include "ProcessId.h"
#include "ProcessIdTestSystem.h"
#include "TempFolder.h"

void makeFurtherWritesFail(FileReplacement& replacement) {
    close(static_cast<int>(replacement.handle));
    replacement.handle = open("/dev/null", O_RDONLY);
}

intptr_t holdAsASaveDoes(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return -1;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void releaseHeld(intptr_t held) { close(static_cast<int>(held)); }

namespace {

mode_t modeOf(const std::string& name) {
    struct stat st {};
    stat(name.c_str(), &st);
    return st.st_mode & 07777;
}

bool isLink(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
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

// A save in another pid namespace (another container sharing the folder) names a pid that
// means nothing here, often one that no process here has: its temporary looks like an ended
// writer's by the name alone. The lock its save takes tells it is live; once that save is
// killed, the next save here removes what it left.
TEST(AtomicSave, TheTemporaryOfALiveSaveStaysWhateverPidItNames) {
    TempFolder folder;
    const std::string target = folder.file("shared.srt");
    writeFile(target, "previous");
    const std::string faked = folder.file("shared.srt.brevandel-" + std::to_string(runAndWaitForChild()) + "-nSpAcE.tmp");
    int begun[2];
    ASSERT_EQ(pipe(begun), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FileReplacement save;
        const bool ok = beginFileReplacement(save, target) && rename(save.temporary.c_str(), faked.c_str()) == 0;
        (void)!write(begun[1], ok ? "b" : "f", 1);
        if (!ok) _exit(1);
        for (;;) pause();  // writing, as far as anyone can tell, until killed
    }
    char ok = 0;
    ASSERT_EQ(read(begun[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'b');
    EXPECT_TRUE(replaceFileContents(target, kBytes));
    EXPECT_EQ(folderEntries(folder.path), (std::vector<std::string>{"shared.srt", faked.substr(folder.path.size() + 1)}));

    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(replaceFileContents(target, kBytes));
    EXPECT_EQ(folderEntries(folder.path), std::vector<std::string>{"shared.srt"});
    EXPECT_EQ(readFile(target), kBytes);
    close(begun[0]);
    close(begun[1]);
}

// Reads one message of size bytes from fd, waiting at most 20 s; false when none came whole.
bool readMessage(int fd, void* message, size_t size) {
    pollfd ready{fd, POLLIN, 0};
    return poll(&ready, 1, 20000) == 1 && read(fd, message, size) == static_cast<ssize_t>(size);
}

// The same with a real pid namespace, where root may make one: the writer's pid there is
// the smallest that no process here has, so by its name alone its temporary is an ended
// writer's; the lock keeps it until the namespace is killed.
TEST(AtomicSave, AsRootASaveInAnotherPidNamespaceKeepsItsTemporary) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    pid_t unused = 0;
    for (pid_t id = 2; id < 32768 && unused == 0; ++id) {
        if (!processIsRunning(id)) unused = id;
    }
    ASSERT_GT(unused, 1);
    TempFolder folder;
    const std::string target = folder.file("shared.srt");
    writeFile(target, "previous");
    int initPid[2], told[2];  // the namespace's init, as this namespace sees it; the writer's 'b' or 'f'
    ASSERT_EQ(pipe(initPid), 0);
    ASSERT_EQ(pipe(told), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        pid_t init = 0;  // 0: no namespace could be made
        if (unshare(CLONE_NEWPID) == 0) init = fork();  // pid 1 there; the namespace ends with it
        if (init == 0 && getpid() == 1) {
            for (;;) {
                const pid_t writer = fork();
                if (writer < 0) _exit(1);
                if (writer == 0) {
                    if (getpid() < unused) _exit(0);  // uses up a pid of the namespace
                    FileReplacement save;
                    const bool ok = getpid() == unused && beginFileReplacement(save, target);
                    (void)!write(told[1], ok ? "b" : "f", 1);
                    for (;;) pause();  // writing, as far as anyone can tell, until killed
                }
                int status = 0;
                waitpid(writer, &status, 0);
                if (writer >= unused) _exit(0);
            }
        }
        (void)!write(initPid[1], &init, sizeof init);
        if (init > 0) waitpid(init, nullptr, 0);
        _exit(0);
    }
    close(initPid[1]);
    close(told[1]);
    // However the test ends, the namespace and the child end with it.
    struct Reaper {
        pid_t child, init = 0;
        int pipes[2];
        ~Reaper() {
            if (init > 0) kill(init, SIGKILL);
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            for (int fd : pipes) close(fd);
        }
    } reaper{child, 0, {initPid[0], told[0]}};
    ASSERT_TRUE(readMessage(initPid[0], &reaper.init, sizeof reaper.init));
    if (reaper.init == 0) GTEST_SKIP() << "no new pid namespace here";
    char ok = 0;
    ASSERT_TRUE(readMessage(told[0], &ok, 1));
    ASSERT_EQ(ok, 'b');
    std::vector<std::string> entries = folderEntries(folder.path);
    ASSERT_EQ(entries.size(), 2u);
    const std::string theirs = entries[0] == "shared.srt" ? entries[1] : entries[0];
    EXPECT_EQ(temporaryWriter("shared.srt", theirs), unused);
    EXPECT_TRUE(replaceFileContents(target, kBytes));
    EXPECT_EQ(folderEntries(folder.path), entries);

    kill(reaper.init, SIGKILL);  // and with it the writer
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    reaper.init = 0;
    EXPECT_TRUE(replaceFileContents(target, kBytes));
    EXPECT_EQ(folderEntries(folder.path), std::vector<std::string>{"shared.srt"});
}

// A process of another user answers "not permitted" to the check, and still runs: its
// temporary stays (init's, pid 1, for any user but root, for whom init simply runs).
TEST(AtomicSave, TheTemporaryOfAnotherUsersProcessStays) {
    TempFolder folder;
    const std::string target = folder.file("film.srt");
    const std::string theirs = "film.srt.brevandel-1-a1B2c3.tmp";
    writeFile(folder.file(theirs), "not the output");
    ASSERT_TRUE(replaceFileContents(target, kBytes));
    EXPECT_EQ(folderEntries(folder.path), (std::vector<std::string>{"film.srt", theirs}));
}

TEST(AtomicSave, LongOutputNameStillGetsATemporaryBesideIt) {
    TempFolder folder;
    const std::string name(255, 'L');
    const std::string target = folder.file(name);
    const std::string stale = folder.file(name.substr(0, 223) + ".brevandel-" + std::to_string(runAndWaitForChild()) + "-qwerty.tmp");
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

}  // namespace
