// Replacements that are killed, run out of disk or meet a read-only folder: the file is always
// either the previous whole file or the new whole file, and a stray temporary does not last.
#include <gtest/gtest.h>

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "FileReplace.h"
#include "Files.h"
#include "TempFolder.h"

namespace {


// A child saves over and over, each save with its own bytes, and tells the parent through a
// pipe after each save that returned true; it is killed at a random moment once it has told
// of its first. The file then holds the last save it told of, or the one it was in when
// killed, whole: never an older one, so every told save really replaced the file.
TEST(SaveInterruption, KilledSavesLeaveAWholeFile) {
    TempFolder folder;
    const std::string target = folder.file("killed.srt");
    std::vector<std::string> saves;  // what the child's save i writes: saves[i % size]
    for (char mark = 'a'; mark <= 'z'; ++mark) saves.push_back(bigBytes(mark));
    const std::string bytesA = bigBytes('A');
    ASSERT_TRUE(replaceFileContents(target, bytesA));

    std::mt19937 random(20261220);
    std::uniform_int_distribution<int> delayMicros(0, 12000);
    int64_t told = 0;
    int strays = 0, inFlight = 0;
    for (int round = 0; round < 200; ++round) {
        int done[2];
        ASSERT_EQ(pipe(done), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(done[0]);
            for (size_t i = 0;; ++i) {
                if (replaceFileContents(target, saves[i % saves.size()])) (void)!write(done[1], "s", 1);
            }
        }
        close(done[1]);
        pollfd first{done[0], POLLIN, 0};
        ASSERT_EQ(poll(&first, 1, 20000), 1) << "round " << round << ": the child's first save never completed";
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicros(random)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        size_t completed = 0;
        char buffer[256];
        for (ssize_t n; (n = read(done[0], buffer, sizeof buffer)) > 0;) completed += static_cast<size_t>(n);
        close(done[0]);
        ASSERT_GE(completed, 1u) << "round " << round;
        told += static_cast<int64_t>(completed);

        const std::string now = readFile(target);
        const std::string& last = saves[(completed - 1) % saves.size()];
        const std::string& next = saves[completed % saves.size()];
        ASSERT_TRUE(now == last || now == next)
            << "round " << round << ": " << completed << " saves told, " << now.size() << " bytes";
        if (now == next) ++inFlight;
        const std::vector<std::string> left = temporariesIn(folder.path);
        ASSERT_LE(left.size(), 1u) << "round " << round;
        if (!left.empty()) {
            ++strays;
            // The next save removes the stray.
            ASSERT_TRUE(replaceFileContents(target, bytesA));
            ASSERT_TRUE(temporariesIn(folder.path).empty()) << "round " << round;
        }
    }
    // Printed, not asserted: how the kills fell depends on the machine's speed.
    std::printf("kills: %lld saves completed in all, %d kills after a rename not yet told, %d left a stray temporary\n",
                static_cast<long long>(told), inFlight, strays);
}

// A scratch folder on a tmpfs of the given size; skipped when mounting is not permitted.
struct SmallDisk {
    TempFolder folder;
    bool mounted = false;
    explicit SmallDisk(const char* options) {
        mounted = mount("tmpfs", folder.path.c_str(), "tmpfs", 0, options) == 0;
    }
    ~SmallDisk() {
        if (mounted) umount2(folder.path.c_str(), MNT_DETACH);
    }
};

TEST(SaveInterruption, FullDiskKeepsThePreviousFile) {
    SmallDisk disk("size=64k");
    if (!disk.mounted) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    const std::string target = disk.folder.file("full.srt");
    const std::string small = "1\r\n00:00:00,000 --> 00:00:00,000\r\nsmall and whole\r\n\r\n2\r\n";
    ASSERT_TRUE(replaceFileContents(target, small));
    const std::string before = readFile(target);

    EXPECT_FALSE(replaceFileContents(target, bigBytes('F')));  // about 700 KB does not fit in 64 KB
    EXPECT_EQ(readFile(target), before);
    EXPECT_TRUE(temporariesIn(disk.folder.path).empty());
    EXPECT_TRUE(replaceFileContents(target, small));  // space came back: saving works again
}

TEST(SaveInterruption, ReadOnlyFolderKeepsThePreviousFile) {
    TempFolder plain;
    SmallDisk disk("size=1m");
    const bool asRoot = geteuid() == 0;
    if (asRoot && !disk.mounted) GTEST_SKIP() << "root writes into any folder and cannot mount a read-only one";
    const std::string folder = asRoot ? disk.folder.path : plain.path;
    const std::string target = folder + "/ro.srt";
    ASSERT_TRUE(replaceFileContents(target, "1\r\n00:00:00,000 --> 00:00:00,000\r\nthe previous file\r\n"));
    const std::string before = readFile(target);

    // Root ignores folder permissions, so for root the folder is a read-only mount.
    if (asRoot) ASSERT_EQ(mount("tmpfs", folder.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0);
    else ASSERT_EQ(chmod(folder.c_str(), 0555), 0);

    FileReplacement save;
    EXPECT_FALSE(beginFileReplacement(save, target));
    EXPECT_FALSE(replaceFileContents(target, bigBytes('R')));
    EXPECT_EQ(readFile(target), before);
    EXPECT_TRUE(temporariesIn(folder).empty());
    if (!asRoot) chmod(folder.c_str(), 0755);
}

}  // namespace
