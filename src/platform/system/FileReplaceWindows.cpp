// The replacement on Windows: a temporary created new beside the target (never opened over an
// existing file), written, FlushFileBuffers, then MoveFileExW with MOVEFILE_REPLACE_EXISTING |
// MOVEFILE_WRITE_THROUGH puts it in the target's place in one rename. The target itself is
// never opened for writing, so a failed or interrupted replacement leaves it byte for byte as
// it was. Paths arrive as ANSI code page bytes, the encoding of the command line; the names
// are made on those bytes by the shared rules (FileReplace.cpp) and widened for each W call,
// so the system sees the very name the user typed.
#include "FileReplace.h"
#include "ProcessId.h"
#include "WideNames.h"

#include <windows.h>

#include <cstdint>
#include <vector>

namespace {

std::wstring widen(const std::string& bytes) {
    std::wstring wide;
    widenName(bytes, ansiCodePage(), wide);
    return wide;
}

// The ANSI bytes of a wide name; false when the code page cannot spell it exactly.
bool narrow(const std::wstring& wide, std::string& bytes) { return narrowName(wide, ansiCodePage(), bytes); }

// Where the file name starts: after the last separator (either slash) or a drive's colon.
size_t nameStart(const std::string& path) {
    const size_t separator = path.find_last_of("\\/:");
    return separator == std::string::npos ? 0 : separator + 1;
}

// The target's folder as a prefix of names in it: "" (the working folder) or ending in its separator.
std::string folderPart(const std::string& path) { return path.substr(0, nameStart(path)); }

std::string nameOf(const std::string& path) { return path.substr(nameStart(path)); }

// A symbolic link is replaced through: the file it points to gets the new bytes. "" when the
// link leads nowhere or to a name the code page cannot spell.
std::string finalPath(const std::string& path) {
    const std::wstring wide = widen(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return path;
    HANDLE file = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::string();
    std::vector<wchar_t> buffer(32768);
    const DWORD length =
        GetFinalPathNameByHandleW(file, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
    CloseHandle(file);
    std::string bytes;
    if (length == 0 || length >= buffer.size() || !narrow(std::wstring(buffer.data(), length), bytes)) return std::string();
    return bytes;
}

// An existing target must be a regular file on disk, not marked read-only, and open for
// writing; a missing one is fine when its folder exists. attributes gets the existing file's.
bool replaceable(const std::wstring& target, DWORD& attributes) {
    attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_FILE_NOT_FOUND;
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DEVICE)) != 0) return false;
    HANDLE file = CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool disk = GetFileType(file) == FILE_TYPE_DISK;
    CloseHandle(file);
    return disk;
}

// Creates a new temporary for target, with the attributes given: the shared name with this
// process's id, its XXXXXX filled with random letters and digits, made CREATE_NEW and tried
// again under other characters while the name is taken. Its handle and name, or
// INVALID_HANDLE_VALUE when none can be created.
HANDLE createTemporary(const std::string& target, DWORD attributes, std::string& temporary) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const int64_t pid = currentProcessId();
    const std::string pattern = folderPart(target) + temporaryNameTemplate(nameOf(target), pid);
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
            temporary = name;
            return file;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    return INVALID_HANDLE_VALUE;
}

bool writeAll(HANDLE file, std::string_view bytes) {
    const char* data = bytes.data();
    size_t size = bytes.size();
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0) return false;
        data += written;
        size -= written;
    }
    return true;
}

// Removes the temporaries that interrupted replacements of target left behind: regular files
// named as this program names them whose writer has ended. A writer that still runs may be
// saving the same file right now, so its temporary stays; so does every other file.
void removeStaleTemporaries(const std::string& target) {
    const std::string folder = folderPart(target);
    const std::string name = nameOf(target);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(widen(folder + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        std::string entry;
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
            narrow(found.cFileName, entry) && isStaleTemporary(name, entry)) {
            DeleteFileW(widen(folder + entry).c_str());
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

HANDLE handleOf(const FileReplacement& replacement) { return reinterpret_cast<HANDLE>(replacement.handle); }

}  // namespace

// Fills replacement only once the temporary exists; until then abandon has left it empty.
bool beginFileReplacement(FileReplacement& replacement, const std::string& path) {
    abandonFileReplacement(replacement);
    if (path.empty()) return false;
    const std::string target = finalPath(path);
    DWORD attributes = 0;
    if (target.empty() || !replaceable(widen(target), attributes)) return false;
    // The attributes a user can see in the file's properties stay as they were.
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD created = attributes == INVALID_FILE_ATTRIBUTES || (attributes & kKept) == 0
                              ? FILE_ATTRIBUTE_NORMAL
                              : attributes & kKept;
    std::string temporary;
    HANDLE file = createTemporary(target, created, temporary);
    if (file == INVALID_HANDLE_VALUE) return false;
    replacement.target = target;
    replacement.temporary = temporary;
    replacement.handle = reinterpret_cast<intptr_t>(file);
    return true;
}

bool commitFileReplacement(FileReplacement& replacement, std::string_view bytes) {
    if (replacement.handle == -1) return false;
    HANDLE file = handleOf(replacement);
    if (!writeAll(file, bytes) || !FlushFileBuffers(file)) {
        abandonFileReplacement(replacement);
        return false;
    }
    replacement.handle = -1;
    if (!CloseHandle(file) || !MoveFileExW(widen(replacement.temporary).c_str(), widen(replacement.target).c_str(),
                                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        abandonFileReplacement(replacement);
        return false;
    }
    removeStaleTemporaries(replacement.target);
    replacement = FileReplacement{};
    return true;
}

void abandonFileReplacement(FileReplacement& replacement) {
    if (replacement.handle != -1) CloseHandle(handleOf(replacement));
    if (!replacement.temporary.empty()) DeleteFileW(widen(replacement.temporary).c_str());
    replacement = FileReplacement{};
}

bool replaceFileContents(const std::string& path, std::string_view bytes) {
    FileReplacement replacement;
    if (!beginFileReplacement(replacement, path)) return false;
    return commitFileReplacement(replacement, bytes);
}
