// POSIX: open, pread and fstat.
#include "PositionedRead.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

intptr_t openForPositionedReads(const char* path) { return ::open(path, O_RDONLY | O_CLOEXEC); }

int64_t readAt(intptr_t file, void* buffer, size_t size, int64_t offset) {
    for (;;) {
        // A signal that arrives before any byte is read makes pread fail with EINTR, and the read
        // is simply repeated. A short count is returned as it is, so the caller continues at
        // offset + n.
        const ssize_t n = ::pread(static_cast<int>(file), buffer, size, static_cast<off_t>(offset));
        if (n >= 0 || errno != EINTR) return n;
    }
}

int64_t positionedFileSize(intptr_t file) {
    struct stat info {};
    return ::fstat(static_cast<int>(file), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

void closePositionedReads(intptr_t file) {
    // 0 is a valid descriptor, so the test is for negative values.
    if (file >= 0) ::close(static_cast<int>(file));
}
