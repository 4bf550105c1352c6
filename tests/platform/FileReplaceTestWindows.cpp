// The file replacement's Windows-only promise: the attributes a user sees in a file's
// properties (hidden here) survive the replacement, as a POSIX file's mode does; and how the
// shared tests make a write fail there.
#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <string>
#include <vector>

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

// A viewer or another editor holding the output open: saved wherever a plain overwrite of
// the output would work, and the output is always one whole file, old or new, with no
// temporary left. Sharing delete, it is replaced; sharing only reading and writing, it is
// overwritten through a handle that shares; sharing only reading, nothing could write it.
TEST(AtomicSave, AnOutputHeldOpenIsSavedWhereAnOverwriteCouldBe) {
    struct Row {
        const char* what;
        DWORD share;  // the holder's sharing
        bool saved;
    };
    const Row rows[] = {
        {"sharing read, write and delete", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true},
        {"sharing read and write", FILE_SHARE_READ | FILE_SHARE_WRITE, true},
        {"sharing read only", FILE_SHARE_READ, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempFolder folder;
        const std::string target = folder.file("held.srt");
        writeFile(target, "the previous, somewhat longer, whole content");
        HANDLE holder = CreateFileA(target.c_str(), GENERIC_READ, row.share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                    nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        EXPECT_EQ(replaceFileContents(target, kBytes), row.saved);
        CloseHandle(holder);
        EXPECT_EQ(readFile(target), row.saved ? std::string(kBytes) : "the previous, somewhat longer, whole content");
        EXPECT_EQ(folderEntries(folder.path), std::vector<std::string>{"held.srt"});
        EXPECT_TRUE(replaceFileContents(target, "let go of: saved"));
        EXPECT_EQ(readFile(target), "let go of: saved");
    }
}

TEST(AtomicSave, HiddenAndSystemAttributesStay) {
    TempFolder folder;
    const std::string target = folder.file("both.srt");
    writeFile(target, "old content");
    ASSERT_TRUE(SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(replaceFileContents(target, kBytes));
    EXPECT_EQ(readFile(target), kBytes);
    const DWORD attributes = GetFileAttributesA(target.c_str());
    EXPECT_EQ(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM), DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM});
}

// The access list the output had, not the folder's inherited one; skipped where the file
// system keeps no access list of its own (wine without extended attributes).
TEST(AtomicSave, TheOutputsAccessListStays) {
    TempFolder folder;
    const std::string target = folder.file("guarded.srt");
    writeFile(target, "old content");
    PSECURITY_DESCRIPTOR made = nullptr;
    // Owner full access, Everyone read only, nothing inherited.
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;;FA;;;OW)(A;;FR;;;WD)", SDDL_REVISION_1, &made, nullptr));
    const bool set = SetFileSecurityA(target.c_str(), DACL_SECURITY_INFORMATION, made) != 0;
    LocalFree(made);
    auto daclOf = [](const std::string& name) {
        DWORD size = 0;
        GetFileSecurityA(name.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
        std::vector<char> bytes(size);
        if (size == 0 || !GetFileSecurityA(name.c_str(), DACL_SECURITY_INFORMATION, bytes.data(), size, &size)) return std::string();
        char* text = nullptr;
        std::string out;
        if (ConvertSecurityDescriptorToStringSecurityDescriptorA(bytes.data(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
            out = text;
            LocalFree(text);
        }
        return out;
    };
    const std::string before = daclOf(target);
    if (!set || before.find("(A;;FR;;;WD)") == std::string::npos) GTEST_SKIP() << "no access list kept here: " << before;
    ASSERT_TRUE(replaceFileContents(target, kBytes));
    EXPECT_EQ(readFile(target), kBytes);
    EXPECT_EQ(daclOf(target), before);
}

}  // namespace
