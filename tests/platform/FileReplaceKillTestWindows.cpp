// Saves ended by TerminateProcess at random moments (Windows' kill): the file is always either
// the previous whole file or the new whole file, and a stray temporary goes with the next save.
// The saves run in save_loop_windows.exe, built beside this test.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "FileReplace.h"
#include "Files.h"
#include "TempFolder.h"

namespace {

// Each round starts the saving program as a child, waits for it to set an inherited event, sleeps
// up to 12 ms, terminates it, then checks the target and its folder. The target carries over
// between rounds, so a kill lands on whatever the round before left. The program's path is this
// test's own up to the last slash; with no slash, npos + 1 wraps to 0 and the bare name remains.
std::wstring saveLoopProgram() {
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, length);
    return path.substr(0, path.find_last_of(L"\\/") + 1) + L"save_loop_windows.exe";
}

TEST(SaveInterruption, TerminatedSavesLeaveAWholeFile) {
    TempFolder folder;
    TempFolder sources{"sources"};
    const std::string target = folder.file("killed.srt");
    const std::string bytesA = bigBytes('A');
    const std::string bytesB = bigBytes('B');
    ASSERT_TRUE(writeFile(sources.file("a"), bytesA));
    ASSERT_TRUE(writeFile(sources.file("b"), bytesB));
    ASSERT_TRUE(replaceFileContents(target, bytesA));

    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // Manual reset, so a signal stays set until the ResetEvent that opens the next round; without
    // that reset the wait would return at once on the old signal. An inherited handle keeps its
    // value in the child, so its number can travel on the command line.
    HANDLE started = CreateEventW(&inherited, TRUE, FALSE, nullptr);
    ASSERT_NE(started, nullptr);
    const std::wstring program = saveLoopProgram();
    std::mt19937 random(20261221);
    std::uniform_int_distribution<int> delayMicros(0, 12000);
    int sawA = 0, sawB = 0, strays = 0;
    for (int round = 0; round < 200; ++round) {
        ResetEvent(started);
        std::string arguments = "save_loop_windows \"" + target + "\" \"" + sources.file("a") + "\" \"" +
                                sources.file("b") + "\" " + std::to_string(reinterpret_cast<uintptr_t>(started));
        std::wstring command(arguments.begin(), arguments.end());  // ASCII: the temp folders' names
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION child{};
        ASSERT_TRUE(CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                   &startup, &child))
            << "round " << round << ": no " << std::string(program.begin(), program.end());
        HANDLE waits[2] = {started, child.hProcess};
        // Wakes on either handle, and the lowest index wins: the event gives WAIT_OBJECT_0, a
        // child that ended without setting it gives WAIT_OBJECT_0 + 1, and 30 s of silence gives
        // WAIT_TIMEOUT.
        const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, 30000);
        ASSERT_EQ(woke, WAIT_OBJECT_0) << "round " << round << ": the saving program ended or hung before its first save";
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicros(random)));
        ASSERT_TRUE(TerminateProcess(child.hProcess, 9));
        // TerminateProcess returns before the process is gone, so the checks wait until it has
        // ended.
        ASSERT_EQ(WaitForSingleObject(child.hProcess, 30000), WAIT_OBJECT_0);
        CloseHandle(child.hProcess);
        CloseHandle(child.hThread);

        const std::string now = readFile(target);
        ASSERT_TRUE(now == bytesA || now == bytesB) << "round " << round << ": " << now.size() << " bytes";
        (now == bytesA ? sawA : sawB)++;
        const std::vector<std::string> left = temporariesIn(folder.path);
        ASSERT_LE(left.size(), 1u) << "round " << round;
        if (!left.empty()) {
            ++strays;
            // The next save removes the stray.
            ASSERT_TRUE(replaceFileContents(target, now == bytesA ? bytesB : bytesA));
            ASSERT_TRUE(temporariesIn(folder.path).empty()) << "round " << round;
        }
    }
    CloseHandle(started);
    // Printed, not asserted: how the kills fell depends on the machine's speed.
    std::printf("terminations: %d left A, %d left B, %d left a stray temporary\n", sawA, sawB, strays);
}

}  // namespace
