// The atomic replacement of the SRT output file on Windows: the entries go to a new
// "<name>.tmp-XXXXXX" beside the output (created with _O_EXCL, never over an existing file),
// _commit (FlushFileBuffers) puts them on disk, and MoveFileExA with MOVEFILE_REPLACE_EXISTING |
// MOVEFILE_WRITE_THROUGH puts the temporary in the output's place in one rename. Names are the
// ANSI code page bytes of the command line. A file marked read-only is left alone.
#include "SrtWriter.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>

namespace {

// Carries one save through an SrtSave, whose target, temporary name, descriptor and failed flag
// pass from call to call. The order is beginSave, writeEntries, commitSave, as saveTable runs it;
// abandonSave ends a save without touching the target. A negative fd means that no file is open,
// and writeEntries and commitSave then refuse.
constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr size_t kRandomPart = 6;
constexpr size_t kNameMax = 255;
// 255 - 5 - 6 = 244 bytes of the target's name are kept, so even a 255-byte name gives a temporary
// name within the limit.
constexpr size_t kTemporaryStem = kNameMax - kTemporaryMark.size() - kRandomPart;

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        // _write returns its count as an int, so one request is capped at 1 GiB and the loop sends
        // the rest. A result of 0 counts as failure, or the loop could spin forever.
        const unsigned chunk = static_cast<unsigned>(size < (1u << 30) ? size : (1u << 30));
        const int n = ::_write(fd, data, chunk);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

size_t lastSeparator(const std::string& path) {
    return path.find_last_of("\\/");
}

std::string folderOf(const std::string& path) {
    const size_t slash = lastSeparator(path);
    if (slash == std::string::npos) return ".";
    return path.substr(0, slash + 1);  // keeps the separator: "C:\" stays a folder
}

std::string nameOf(const std::string& path) {
    const size_t slash = lastSeparator(path);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string withSeparator(const std::string& folder) {
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) return folder;
    return folder + "\\";
}

std::string temporaryPrefix(const std::string& target) {
    return nameOf(target).substr(0, kTemporaryStem) + std::string(kTemporaryMark);
}

// An existing target must be a regular file, not marked read-only, and open for writing.
bool replaceable(const std::string& target) {
    const DWORD attributes = GetFileAttributesA(target.c_str());
    // A target that does not exist yet is accepted; any other error, such as a missing folder,
    // refuses the save.
    if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_FILE_NOT_FOUND;
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DEVICE)) != 0) return false;
    // A trial open: OPEN_EXISTING neither creates nor truncates, so the target keeps its bytes.
    HANDLE file = CreateFileA(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool disk = GetFileType(file) == FILE_TYPE_DISK;
    CloseHandle(file);
    return disk;
}

void removeStaleTemporaries(const std::string& target) {
    const std::string folder = withSeparator(folderOf(target));
    const std::string prefix = temporaryPrefix(target);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + prefix + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = found.cFileName;
        // The * matches endings of any length and Windows ignores case in the search, so length
        // and prefix are compared again before anything is deleted.
        if (name.size() == prefix.size() + kRandomPart && name.compare(0, prefix.size(), prefix) == 0 &&
            (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0) {
            DeleteFileA((folder + name).c_str());
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

bool fail(SrtSave& save) {
    save = SrtSave{};
    return false;
}

}  // namespace

bool beginSave(SrtSave& save, const std::string& target) {
    // A save still pending in this struct is dropped first, or its descriptor and temporary would
    // be left behind.
    abandonSave(save);
    if (target.empty() || !replaceable(target)) return fail(save);
    save.target = target;
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::string stem = withSeparator(folderOf(target)) + temporaryPrefix(target);
    uint64_t state = GetTickCount64() ^ (static_cast<uint64_t>(GetCurrentProcessId()) << 32);
    LARGE_INTEGER counter;
    if (QueryPerformanceCounter(&counter)) state ^= static_cast<uint64_t>(counter.QuadPart);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = stem;
        for (size_t i = 0; i < kRandomPart; ++i) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            // The low bits of such a generator repeat quickly, so the letter is taken from bit 33
            // upwards.
            name += kLetters[(state >> 33) % 62];
        }
        // _O_BINARY keeps CR LF as it is; text mode would write CR CR LF.
        const int fd = ::_open(name.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY | _O_NOINHERIT,
                               _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            save.temporary = name;
            save.fd = fd;
            return true;
        }
        // Only a name already taken is worth another try, which draws six new letters from the
        // advanced state.
        if (errno != EEXIST) break;
    }
    return fail(save);
}

bool writeEntries(SrtSave& save, const SubtitleTable& table) {
    if (save.fd < 0 || save.failed) return false;
    std::string out;
    out.reserve(static_cast<size_t>(table.count) * 96);
    appendSrt(out, table);
    // The failure stays in save, so saveTable can ignore this result: commitSave sees the flag and
    // discards the temporary.
    if (!writeAll(save.fd, out.data(), out.size())) save.failed = true;
    return !save.failed;
}

bool commitSave(SrtSave& save) {
    if (save.fd < 0) return false;
    if (save.failed || ::_commit(save.fd) != 0) {
        abandonSave(save);
        return false;
    }
    // fd is cleared before _close so that abandonSave, after a failure, deletes the temporary
    // without closing the descriptor twice. The close must precede the move, because Windows does
    // not rename a file held open this way.
    const int fd = save.fd;
    save.fd = -1;
    if (::_close(fd) != 0 ||
        !MoveFileExA(save.temporary.c_str(), save.target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        abandonSave(save);
        return false;
    }
    removeStaleTemporaries(save.target);
    save = SrtSave{};
    return true;
}

void abandonSave(SrtSave& save) {
    // The file is closed first, since Windows would refuse to delete it while this descriptor is
    // open.
    if (save.fd >= 0) ::_close(save.fd);
    if (!save.temporary.empty()) DeleteFileA(save.temporary.c_str());
    save = SrtSave{};
}

bool saveTable(const SubtitleTable& table, const std::string& target) {
    SrtSave save;
    if (!beginSave(save, target)) return false;
    writeEntries(save, table);
    return commitSave(save);
}
