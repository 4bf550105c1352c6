// The file replacement's Windows-only promise: the attributes a user sees in a file's
// properties (hidden here) survive the replacement, as a POSIX file's mode does; and how the
// shared tests make a write fail there.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "FileReplace.h"
#include "FileReplaceTestSystem.h"
#include "Files.h"
#include "TempFolder.h"

void makeFurtherWritesFail(FileReplacement& replacement) {
    CloseHandle(reinterpret_cast<HANDLE>(replacement.handle));
    HANDLE readOnly = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    replacement.handle = reinterpret_cast<intptr_t>(readOnly);
}

intptr_t holdAsASaveDoes(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<intptr_t>(file);
}

void releaseHeld(intptr_t held) { CloseHandle(reinterpret_cast<HANDLE>(held)); }

namespace {

TEST(AtomicSave, HiddenOutputStaysHidden) {
    TempFolder folder;
    const std::string target = folder.file("hidden.srt");
    writeFile(target, "old content");
    ASSERT_TRUE(SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(replaceFileContents(target, kBytes));
    EXPECT_EQ(readFile(target), kBytes);
    const DWORD attributes = GetFileAttributesA(target.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(attributes & FILE_ATTRIBUTE_READONLY, 0u);
}

}  // namespace
