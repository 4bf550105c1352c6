// The file replacement's system calls on Windows: a temporary created new beside the target
// (never opened over an existing file) and held without sharing while it is written,
// WriteFile, FlushFileBuffers, then ReplaceFileW over an existing target (which keeps what the
// target's file had: access list, owner, attributes, streams; the old file goes to a backup
// name of the save's own, removed once replaced) or MoveFileExW to a missing one (and under
// wine, whose ReplaceFileW is not one step, to an existing one too).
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

namespace {

// Letters and digits for a name's random characters, from a state that the tick count, the
// process id and the performance counter seed.
struct NameRandom {
    uint64_t state;
    NameRandom() : state(GetTickCount64() ^ (static_cast<uint64_t>(currentProcessId()) << 32)) {
        LARGE_INTEGER counter;
        if (QueryPerformanceCounter(&counter)) state ^= static_cast<uint64_t>(counter.QuadPart);
    }
    // name with its kTemporaryRandomChars characters before kTemporarySuffix drawn anew
    std::string next(const std::string& name) {
        static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        std::string out = name;
        const size_t at = out.size() - kTemporarySuffix.size() - kTemporaryRandomChars;
        for (size_t i = 0; i < kTemporaryRandomChars; ++i) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            out[at + i] = kLetters[(state >> 33) % 62];
        }
        return out;
    }
};

}  // namespace

// Made CREATE_NEW with no sharing, so that no other save can remove it while it is open, and
// tried again under other characters while the name is taken.
intptr_t createTemporary(std::string& pattern, const ExistingFile& existing) {
    // The attributes a user can see in the file's properties stay as they were.
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD attributes = !existing.exists || (existing.mode & kKept) == 0 ? FILE_ATTRIBUTE_NORMAL : existing.mode & kKept;
    NameRandom random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = random.next(pattern);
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

constexpr DWORD kMoveWaitMs = 100;
// Tries while the output is held: the first and 10 more, kMoveWaitMs apart, about a second;
// then it is overwritten in place.
constexpr int32_t kMoveAttempts = 11;
// Tries while only the temporary is held, or while the output has left its name: about three
// seconds. A virus scanner or indexer lets go of a new file within moments, and until it does
// the one-step replace is still possible, which an overwrite in place never is; so the save
// waits longer rather than give up or overwrite.
constexpr int32_t kTemporaryAttempts = 31;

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

bool exists(const std::wstring& name) { return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES; }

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
// Asked at every save (one lookup, nothing beside the save's own calls), so that the fault tests
// can have it answered as on Windows for some saves and not for others.
bool replaceIsOneStep() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") == nullptr; }

// The name ReplaceFileW moves the old output to: the temporary's own with other random
// characters, so that it is this program's file by the same rules (a later save of the output
// removes one left behind once this process has ended), and no file has it yet. Given to
// ReplaceFileW so that a failure leaves the old output under a name known here: with none,
// ERROR_UNABLE_TO_MOVE_REPLACEMENT deletes the old output and _2 leaves it under a name of the
// system's own choosing, while with one the first leaves both files under their names and the
// second leaves the old output under this one. "" when no free name turns up.
std::wstring backupName(const std::string& temporary) {
    NameRandom random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring name = absolute(widen(random.next(temporary)));
        const bool free = GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND;
        if (free) return name;
    }
    return {};
}

bool moveToFreeName(const std::wstring& from, const std::wstring& to) {
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace

// An existing output is replaced with ReplaceFileW, which keeps its access list, owner,
// attributes and streams, the old file going to a backup name of this save's own that is
// removed once the replace has worked; a missing output gets the temporary moved to its name.
// After each failed try, what is on disk decides the next one, so that the output's name always
// ends with the old whole file or the new one, or, when another program took the old one away,
// the new one stays whole in the temporary:
//  - the output still there, held without delete sharing: tried again for about a second, then
//    overwritten in place;
//  - the output still there, free, and only the temporary held (or the try failing with a
//    sharing error the output does not explain): tried again for about three seconds, then
//    given up with the old output untouched and the temporary kept;
//  - the output still there after any other error: given up, the output untouched;
//  - the output gone from its name although it was there when the move began (it went to the
//    backup name, or another program removed it): the temporary moved in, tried again for about
//    three seconds; failing that the old output is put back from the backup name when it is
//    there, and the temporary is kept either way.
bool moveTemporary(const std::string& temporary, const std::string& target, bool& keepTemporary) {
    keepTemporary = false;
    const std::wstring from = absolute(widen(temporary)), to = absolute(widen(target));
    const bool replace = replaceIsOneStep();
    const bool existed = exists(to);
    const std::wstring backup = replace && existed ? backupName(temporary) : std::wstring();
    const wchar_t* backupOrNone = backup.empty() ? nullptr : backup.c_str();
    for (int32_t attempt = 0;; ++attempt) {
        if (attempt > 0) Sleep(kMoveWaitMs);
        const bool lastForOutput = attempt + 1 >= kMoveAttempts;
        const bool lastForTemporary = attempt + 1 >= kTemporaryAttempts;
        const bool present = exists(to);
        const bool aside = backupOrNone != nullptr && exists(backup);
        if (present && aside) {
            // Another program made a new output after the old one went aside: neither is ours
            // to remove or to replace now.
            keepTemporary = true;
            return false;
        }
        if (!present) {
            bool retry = true;  // while the temporary is held
            if (deletableNow(from)) {
                if (moveToFreeName(from, to)) {
                    if (aside) DeleteFileW(backupOrNone);  // the old output, now that the new one is in
                    return true;
                }
                retry = isSharingError(GetLastError());
            }
            if (retry && !lastForTemporary) continue;
            if (!existed) return false;  // a new output: nothing was there to keep
            if (aside) MoveFileExW(backupOrNone, to.c_str(), MOVEFILE_WRITE_THROUGH);  // never over a newer file
            keepTemporary = true;
            return false;
        }
        if (!deletableNow(to)) {
            if (!lastForOutput) continue;
            return overwriteInPlace(from, to, keepTemporary);
        }
        if (!deletableNow(from)) {
            if (!lastForTemporary) continue;
            keepTemporary = true;
            return false;
        }
        const BOOL moved = replace ? ReplaceFileW(to.c_str(), from.c_str(), backupOrNone,
                                                  REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS,
                                                  nullptr, nullptr)
                                   : moveToFreeName(from, to);
        if (moved) {
            if (backupOrNone != nullptr) DeleteFileW(backupOrNone);  // the old output
            return true;
        }
        const DWORD error = GetLastError();
        if (!exists(to)) continue;  // the old output left its name: the next try moves the temporary in
        // Wine's move also refuses an output another program holds, even one that shares
        // deleting, with an access error: held, as far as the overwrite is concerned.
        if (!replace && error == ERROR_ACCESS_DENIED && heldOpen(to)) {
            if (!lastForOutput) continue;
            return overwriteInPlace(from, to, keepTemporary);
        }
        if (!isSharingError(error)) return false;
        // The output could be opened for deleting just before, and ReplaceFileW opens the
        // temporary sharing nothing: another program's handle on the temporary, whatever it shares.
        if (!lastForTemporary) continue;
        keepTemporary = true;
        return false;
    }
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
