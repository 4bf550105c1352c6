// Windows: CreateFileW on the name widened from the ANSI code page (the command line's
// encoding), ReadFile with the offset in an OVERLAPPED record, GetFileSizeEx.
#include "PositionedRead.h"
#include "WideNames.h"

#include <windows.h>

#include <string>

namespace {

HANDLE handleOf(intptr_t file) { return reinterpret_cast<HANDLE>(file); }

}  // namespace

intptr_t openForPositionedReads(const char* path) {
    std::wstring wide;
    // An empty name widens successfully to an empty string, so it needs its own test.
    if (!widenName(path, ansiCodePage(), wide) || wide.empty()) return -1;
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<intptr_t>(file);
}

int64_t readAt(intptr_t file, void* buffer, size_t size, int64_t offset) {
    OVERLAPPED at{};
    // The offset travels with the call in two 32-bit halves, so threads sharing the handle need no
    // common seek: 0x140000000 becomes Offset 0x40000000 and OffsetHigh 1.
    at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset));
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    // ReadFile counts in 32 bits, and a plain cast would turn a size of 4 GiB into 0. Larger
    // requests are cut to 1 GiB, so the caller must loop for the rest.
    const DWORD chunk = static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30));
    DWORD got = 0;
    // With an OVERLAPPED record, a read starting at the end fails with ERROR_HANDLE_EOF, which
    // becomes the 0 promised for the end.
    if (!ReadFile(handleOf(file), buffer, chunk, &got, &at)) return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    return got;
}

int64_t positionedFileSize(intptr_t file) {
    LARGE_INTEGER size;
    return GetFileSizeEx(handleOf(file), &size) ? static_cast<int64_t>(size.QuadPart) : -1;
}

void closePositionedReads(intptr_t file) {
    if (file != -1) CloseHandle(handleOf(file));
}
