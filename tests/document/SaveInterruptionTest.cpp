// Saves that are killed, run out of disk or meet a read-only folder: the output is always
// either the previous whole file or the new whole file, and a stray temporary does not last.
#include <gtest/gtest.h>

#include <dirent.h>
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

#include "SrtWriter.h"
#include "TestFiles.h"

namespace {

SubtitleTable bigTable(char mark) {
    SubtitleTable table;
    table.count = kTableSlots;
    for (int32_t i = 0; i < table.count; ++i) {
        assignText(table.entries[i].text, std::string(1, mark) + " caption number " + std::to_string(i) + " of the run");
        table.entries[i].start = {0, i / 60 % 60, i % 60, 0};
        table.entries[i].end = {0, i / 60 % 60, i % 60, 50};
    }
    return table;
}

std::string bytesOf(const SubtitleTable& table) {
    std::string out;
    appendSrt(out, table);
    return out;
}

std::vector<std::string> temporariesIn(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name.find(".tmp-") != std::string::npos) names.push_back(name);
    }
    closedir(dir);
    return names;
}

TEST(SaveInterruption, KilledSavesLeaveAWholeFile) {
    TempFolder folder;
    const std::string target = folder.file("killed.srt");
    const SubtitleTable a = bigTable('A');
    const SubtitleTable b = bigTable('B');
    const std::string bytesA = bytesOf(a);
    const std::string bytesB = bytesOf(b);
    ASSERT_TRUE(saveTable(a, target));

    std::mt19937 random(20261220);
    std::uniform_int_distribution<int> delayMicros(0, 12000);
    int sawA = 0, sawB = 0, strays = 0;
    for (int round = 0; round < 200; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i) saveTable(i % 2 == 0 ? b : a, target);
            _exit(0);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicros(random)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);

        const std::string now = readFile(target);
        ASSERT_TRUE(now == bytesA || now == bytesB) << "round " << round << ": " << now.size() << " bytes";
        (now == bytesA ? sawA : sawB)++;
        const std::vector<std::string> left = temporariesIn(folder.path);
        ASSERT_LE(left.size(), 1u) << "round " << round;
        if (!left.empty()) {
            ++strays;
            // The next save removes the stray.
            ASSERT_TRUE(saveTable(now == bytesA ? b : a, target));
            ASSERT_TRUE(temporariesIn(folder.path).empty()) << "round " << round;
        }
    }
    // Printed, not asserted: how the kills fell depends on the machine's speed.
    std::printf("kills: %d left A, %d left B, %d left a stray temporary\n", sawA, sawB, strays);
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
    SubtitleTable small;
    small.count = 3;
    assignText(small.entries[0].text, "small and whole");
    ASSERT_TRUE(saveTable(small, target));
    const std::string before = readFile(target);

    EXPECT_FALSE(saveTable(bigTable('F'), target));  // about 700 KB does not fit in 64 KB
    EXPECT_EQ(readFile(target), before);
    EXPECT_TRUE(temporariesIn(disk.folder.path).empty());
    EXPECT_TRUE(saveTable(small, target));  // space came back: saving works again
}

TEST(SaveInterruption, ReadOnlyFolderKeepsThePreviousFile) {
    TempFolder plain;
    SmallDisk disk("size=1m");
    const bool asRoot = geteuid() == 0;
    if (asRoot && !disk.mounted) GTEST_SKIP() << "root writes into any folder and cannot mount a read-only one";
    const std::string folder = asRoot ? disk.folder.path : plain.path;
    const std::string target = folder + "/ro.srt";
    SubtitleTable small;
    small.count = 1;
    assignText(small.entries[0].text, "the previous file");
    ASSERT_TRUE(saveTable(small, target));
    const std::string before = readFile(target);

    // Root ignores folder permissions, so for root the folder is a read-only mount.
    if (asRoot) ASSERT_EQ(mount("tmpfs", folder.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0);
    else ASSERT_EQ(chmod(folder.c_str(), 0555), 0);

    SrtSave save;
    EXPECT_FALSE(beginSave(save, target));
    EXPECT_FALSE(saveTable(bigTable('R'), target));
    EXPECT_EQ(readFile(target), before);
    EXPECT_TRUE(temporariesIn(folder).empty());
    if (!asRoot) chmod(folder.c_str(), 0755);
}

}  // namespace
