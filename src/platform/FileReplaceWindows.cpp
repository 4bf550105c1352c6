// Windows: the bytes go to "<name>.tmp-XXXXXX" in the target's folder (created new, never
// opened over an existing file), FlushFileBuffers puts them on disk, and MoveFileExW with
// MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH puts the temporary in the target's place
// in one rename. Paths arrive as ANSI code page bytes, the encoding of the command line, and
// are widened once, so the W calls see the very name the user typed.
#include "FileReplace.h"

#include <windows.h>

#include <cstdint>
#include <vector>

namespace {

constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr size_t kRandomPart = 6;
constexpr size_t kNameMax = 255;
constexpr size_t kTemporaryStem = kNameMax - kTemporaryMark.size() - kRandomPart;

std::wstring widen(const std::string& bytes) {
    if (bytes.empty()) return std::wstring();
    const int size = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (size <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), size);
    return wide;
}

size_t lastSeparator(const std::wstring& path) {
    return path.find_last_of(L"\\/");
}

std::wstring folderOf(const std::wstring& path) {
    const size_t slash = lastSeparator(path);
    if (slash == std::wstring::npos) return L".";
    return path.substr(0, slash + 1 == path.size() ? slash + 1 : slash);
}

std::wstring nameOf(const std::wstring& path) {
    const size_t slash = lastSeparator(path);
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring withSeparator(const std::wstring& folder) {
    if (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) return folder;
    return folder + L"\\";
}

// "<name>.tmp-": every temporary of this target starts with it, followed by 6 characters.
std::wstring temporaryPrefix(const std::wstring& target) {
    return nameOf(target).substr(0, kTemporaryStem) + std::wstring(kTemporaryMark.begin(), kTemporaryMark.end());
}

// A symbolic link is replaced through: the file it points to gets the new bytes.
std::wstring finalPath(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return path;
    HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::wstring();
    std::vector<wchar_t> buffer(32768);
    const DWORD length = GetFinalPathNameByHandleW(file, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
    CloseHandle(file);
    if (length == 0 || length >= buffer.size()) return std::wstring();
    return std::wstring(buffer.data(), length);
}

// An existing target must be a regular file, not marked read-only, and open for writing.
bool replaceable(const std::wstring& target, bool& exists) {
    const DWORD attributes = GetFileAttributesW(target.c_str());
    exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!exists) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND;
    }
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DEVICE)) != 0) return false;
    HANDLE file = CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool disk = GetFileType(file) == FILE_TYPE_DISK;
    CloseHandle(file);
    return disk;
}

// Creates a new temporary beside target; INVALID_HANDLE_VALUE when none can be created.
HANDLE createTemporary(const std::wstring& target, std::wstring& temporary) {
    static const wchar_t kLetters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::wstring stem = withSeparator(folderOf(target)) + temporaryPrefix(target);
    uint64_t state = GetTickCount64() ^ (static_cast<uint64_t>(GetCurrentProcessId()) << 32);
    LARGE_INTEGER counter;
    if (QueryPerformanceCounter(&counter)) state ^= static_cast<uint64_t>(counter.QuadPart);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::wstring name = stem;
        for (size_t i = 0; i < kRandomPart; ++i) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            name += kLetters[(state >> 33) % 62];
        }
        HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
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

// Removes the temporaries that interrupted saves of target left behind.
void removeStaleTemporaries(const std::wstring& target) {
    const std::wstring folder = withSeparator(folderOf(target));
    const std::wstring prefix = temporaryPrefix(target);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + prefix + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = found.cFileName;
        if (name.size() == prefix.size() + kRandomPart && name.compare(0, prefix.size(), prefix) == 0 &&
            (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0) {
            DeleteFileW((folder + name).c_str());
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

}  // namespace

bool replaceFileContents(const std::string& path, std::string_view bytes) {
    if (path.empty()) return false;
    const std::wstring target = finalPath(widen(path));
    if (target.empty()) return false;
    bool exists = false;
    if (!replaceable(target, exists)) return false;
    std::wstring temporary;
    HANDLE file = createTemporary(target, temporary);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool written = writeAll(file, bytes) && FlushFileBuffers(file);
    const bool closed = CloseHandle(file);
    if (!written || !closed ||
        !MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(temporary.c_str());
        return false;
    }
    removeStaleTemporaries(target);
    return true;
}
