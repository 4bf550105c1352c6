// The file replacement's system calls on Windows: a temporary created new beside the target
// (never opened over an existing file) and held without sharing while it is written,
// WriteFile, FlushFileBuffers, then ReplaceFileW over an existing target (which keeps what the
// target's file had: access list, owner, attributes, streams) or MoveFileExW to a missing one
// (and under wine, whose ReplaceFileW is not one step, to an existing one too).
// Paths arrive as ANSI code page bytes, the encoding of the command line; the names are made
// on those bytes by the shared rules (FileReplace.cpp) and widened for each W call, so the
// system sees the very name the user typed.
#include "FileReplace.h"
#include "FileReplaceSystem.h"
#include "ProcessId.h"
#include "WideNames.h"

#include <windows.h>

#include <cstdint>
#include <vector>

const std::string_view kPathSeparators = "\\/:";

namespace {

std::wstring widen(const std::string& bytes) {
    std::wstring wide;
    widenName(bytes, ansiCodePage(), wide);
    return wide;
}

// The ANSI bytes of a wide name; false when the code page cannot spell it exactly.
bool narrow(const std::wstring& wide, std::string& bytes) { return narrowName(wide, ansiCodePage(), bytes); }

HANDLE handleOf(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

// A symbolic link is replaced through: the file it points to gets the new bytes. False when
// the link leads nowhere or to a name the code page cannot spell.
bool followLinks(const std::string& path, std::string& target) {
    target = path;
    const std::wstring wide = widen(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return true;
    HANDLE file = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::vector<wchar_t> buffer(32768);
    const DWORD length =
        GetFinalPathNameByHandleW(file, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
    CloseHandle(file);
    return length != 0 && length < buffer.size() && narrow(std::wstring(buffer.data(), length), target);
}

// An existing target must be a regular file on disk, not marked read-only, and open for
// writing; a missing one is fine when its folder exists.
bool inspectTarget(const std::string& target, ExistingFile& existing) {
    existing = ExistingFile{};
    const std::wstring wide = widen(target);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_FILE_NOT_FOUND;
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DEVICE)) != 0) return false;
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool disk = GetFileType(file) == FILE_TYPE_DISK;
    CloseHandle(file);
    existing.exists = true;
    existing.mode = attributes;
    return disk;
}

// Made CREATE_NEW with no sharing, so that no other save can remove it while it is open, and
// tried again under other characters while the name is taken.
intptr_t createTemporary(std::string& pattern, const ExistingFile& existing) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // The attributes a user can see in the file's properties stay as they were.
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD attributes = !existing.exists || (existing.mode & kKept) == 0 ? FILE_ATTRIBUTE_NORMAL : existing.mode & kKept;
    const int64_t pid = currentProcessId();
    const size_t randomAt = pattern.size() - kTemporarySuffix.size() - kTemporaryRandomChars;
    uint64_t state = GetTickCount64() ^ (static_cast<uint64_t>(pid) << 32);
    LARGE_INTEGER counter;
    if (QueryPerformanceCounter(&counter)) state ^= static_cast<uint64_t>(counter.QuadPart);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = pattern;
        for (size_t i = 0; i < kTemporaryRandomChars; ++i) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            name[randomAt + i] = kLetters[(state >> 33) % 62];
        }
        HANDLE file = CreateFileW(widen(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            pattern = name;
            return reinterpret_cast<intptr_t>(file);
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    return -1;
}

bool writeTemporary(intptr_t handle, std::string_view bytes) {
    const char* data = bytes.data();
    size_t size = bytes.size();
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30));
        DWORD written = 0;
        if (!WriteFile(handleOf(handle), data, chunk, &written, nullptr) || written == 0) return false;
        data += written;
        size -= written;
    }
    return true;
}

bool flushTemporary(intptr_t handle) { return FlushFileBuffers(handleOf(handle)) != 0; }

bool closeTemporary(intptr_t handle) { return CloseHandle(handleOf(handle)) != 0; }

namespace {

constexpr int32_t kMoveAttempts = 11;  // the first and 10 more, kMoveWaitMs apart: about a second
constexpr DWORD kMoveWaitMs = 100;

// Errors that another program's open handle causes and that end when it closes: a virus
// scanner or indexer opening the new temporary, or a reader of the output.
bool isSharingError(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_UNABLE_TO_REMOVE_REPLACED ||
           error == ERROR_UNABLE_TO_MOVE_REPLACEMENT;
}

// The absolute form of name: wine's ReplaceFileW fails on a relative one (ERROR_DIRECTORY).
std::wstring absolute(const std::wstring& name) {
    const DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (size == 0) return name;
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(name.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size) return name;
    full.resize(length);
    return full;
}

// Copies the temporary's bytes over the output's through a handle that shares everything, as
// a plain overwrite would, for an output that another program holds without delete sharing
// (so that it can be neither replaced nor renamed over). The temporary still holds the whole
// new content while the output is written; keepTemporary says whether it must stay so.
bool overwriteInPlace(const std::wstring& from, const std::wstring& to, bool& keepTemporary) {
    HANDLE source = CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (source == INVALID_HANDLE_VALUE) return false;
    HANDLE output = CreateFileW(to.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output == INVALID_HANDLE_VALUE) {
        CloseHandle(source);
        return false;  // held without write sharing: an overwrite could not be done either
    }
    keepTemporary = true;  // from here on the output may be part old, part new
    std::vector<char> buffer(1 << 20);
    bool copied = true;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(source, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) copied = false;
        if (!copied || got == 0) break;
        DWORD put = 0;
        if (!WriteFile(output, buffer.data(), got, &put, nullptr) || put != got) {
            copied = false;
            break;
        }
    }
    copied = copied && SetEndOfFile(output) && FlushFileBuffers(output);
    CloseHandle(output);
    CloseHandle(source);
    if (!copied) return false;
    keepTemporary = false;
    DeleteFileW(from.c_str());  // its content is the output's now
    return true;
}

// Whether name can be opened for deleting now, as ReplaceFileW and MoveFileExW must: false
// while another program holds it without delete sharing. Asked first, since wine's
// ReplaceFileW leaves a file of its own (rf*.tmp) beside the output each time it fails so.
bool deletableNow(const std::wstring& name) {
    HANDLE file = CreateFileW(name.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return true;
    }
    return !isSharingError(GetLastError());
}

// Whether another handle holds name open: one that shares nothing cannot be had then.
bool heldOpen(const std::wstring& name) {
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return false;
    }
    return isSharingError(GetLastError());
}

// Windows' ReplaceFileW swaps the two files in one step. Wine's moves the old file aside first
// (to an rf*.tmp beside it) and then the new one in, so a save ended between the two would
// leave no output at all. Wine keeps no access list or owner of its own to carry over, and the
// temporary was made with the output's attributes, so there the one-step move keeps as much.
bool replaceIsOneStep() {
    static const bool windows =
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") == nullptr;
    return windows;
}

}  // namespace

// An existing output is replaced with ReplaceFileW, which keeps its access list, owner,
// attributes and streams; a missing one gets the temporary moved to its name. Sharing
// errors are tried again for about a second; an output still held without delete sharing is
// then overwritten in place from the temporary.
bool moveTemporary(const std::string& temporary, const std::string& target, bool& keepTemporary) {
    keepTemporary = false;
    const std::wstring from = absolute(widen(temporary)), to = absolute(widen(target));
    bool exists = false;
    for (int32_t attempt = 0; attempt < kMoveAttempts; ++attempt) {
        if (attempt > 0) Sleep(kMoveWaitMs);
        exists = GetFileAttributesW(to.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (!deletableNow(from) || (exists && !deletableNow(to))) continue;
        const BOOL moved = exists && replaceIsOneStep() ? ReplaceFileW(to.c_str(), from.c_str(), nullptr,
                                                 REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS,
                                                 nullptr, nullptr)
                                  : MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        if (moved) return true;
        const DWORD error = GetLastError();
        // Wine's move also refuses an output another program holds, even one that shares
        // deleting, with an access error: held, as far as the overwrite below is concerned.
        const bool heldUnderWine = exists && !replaceIsOneStep() && error == ERROR_ACCESS_DENIED && heldOpen(to);
        if (!isSharingError(error) && !heldUnderWine) return false;
    }
    return exists && overwriteInPlace(from, to, keepTemporary);
}

// MOVEFILE_WRITE_THROUGH already asked for the rename to reach the disk.
void flushFolder(const std::string&) {}

void removeTemporary(const std::string& name) { DeleteFileW(widen(name).c_str()); }

// Folders and reparse points (links) are left out, and names the code page cannot spell.
std::vector<std::string> namesInFolder(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(widen(folder + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        std::string entry;
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
            narrow(found.cFileName, entry)) {
            names.push_back(std::move(entry));
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

// A running save holds its temporary open without delete sharing, so the delete fails on it.
void removeUnlessHeld(const std::string& name) { DeleteFileW(widen(name).c_str()); }
