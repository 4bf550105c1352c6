// The save's calls on POSIX, wrapped: mkstemps, fchmod, write, fsync, close, rename, and the
// folder's open and fsync. A call counts as the save's when it is on a file the save made
// (a descriptor mkstemps returned, a rename of a name with the temporary's marker) or on a
// folder opened for flushing; everything else, the test's own files too, passes through.
#include "SaveFaultsArmed.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <set>

extern "C" {
// The linker's --wrap option sends calls of write to __wrap_write and resolves __real_write to the
// system's own function, so a wrapper must call the __real_ name or it would call itself.
int __real_mkstemps(char* pattern, int suffixLength);
int __real_fchmod(int fd, mode_t mode);
ssize_t __real_write(int fd, const void* data, size_t size);
int __real_fsync(int fd);
int __real_close(int fd);
int __real_rename(const char* from, const char* to);
int __real_open(const char* path, int flags, ...);
mode_t __real_umask(mode_t mask);
}

namespace {

// Descriptor numbers are reused by the system, so a record is valid only until its close. Both
// sets are touched only with saveFaultsLock() held.
std::set<int> temporaries, folders;  // descriptors of the save's files
std::atomic<int32_t> umasks{0};

// Whether the call of step now made fails, with errno set; the lock is held.
bool fails(SaveStep step, size_t* size = nullptr) {
    // armedFailure takes a uint64_t pointer, which size_t need not match, so the size goes through
    // a copy and back. Steps without a size pass null, which rules out a short write for them.
    uint64_t wide = size != nullptr ? *size : 0;
    const int32_t error = armedFailure(step, size != nullptr ? &wide : nullptr);
    if (size != nullptr) *size = static_cast<size_t>(wide);
    if (error == 0) return false;
    errno = error;
    return true;
}

}  // namespace

std::vector<SaveFault> systemSaveFaults() {
    using S = SaveStep;
    // Fields left out take the defaults in SaveFault. "Short writes only" has error 0, so its
    // first three writes are halved and none ever fails, whatever nth says. Entries with
    // saveSucceeds true are those the save is expected to survive, and a test of failed saves has
    // to skip them.
    return {
        {"create: ENOSPC", S::CreateTemporary, 1, ENOSPC},
        {"create: EDQUOT", S::CreateTemporary, 1, EDQUOT},
        {"create: EROFS", S::CreateTemporary, 1, EROFS},
        {"create: EIO", S::CreateTemporary, 1, EIO},
        {"permissions: EROFS", S::SetPermissions, 1, EROFS},
        {"permissions: EIO", S::SetPermissions, 1, EIO},
        {"first write: ENOSPC", S::Write, 1, ENOSPC},
        {"first write: EDQUOT", S::Write, 1, EDQUOT},
        {"first write: EIO", S::Write, 1, EIO},
        {"a short write, then ENOSPC", S::Write, 2, ENOSPC, 1},
        {"two short writes, then EDQUOT", S::Write, 3, EDQUOT, 2},
        {"two short writes, then EIO", S::Write, 3, EIO, 2},
        {"short writes only", S::Write, 99, 0, 3, true},
        {"a write interrupted (EINTR), then written", S::Write, 1, EINTR, 0, true},
        {"fsync: EIO", S::Flush, 1, EIO},
        {"fsync: ENOSPC", S::Flush, 1, ENOSPC},
        {"fsync: EDQUOT", S::Flush, 1, EDQUOT},
        {"close: EIO", S::Close, 1, EIO},
        {"close: EDQUOT", S::Close, 1, EDQUOT},
        {"close: ENOSPC", S::Close, 1, ENOSPC},
        {"rename: EXDEV", S::Rename, 1, EXDEV},
        {"rename: EROFS", S::Rename, 1, EROFS},
        {"rename: EIO", S::Rename, 1, EIO},
        {"rename: ENOSPC", S::Rename, 1, ENOSPC},
        {"rename: EDQUOT", S::Rename, 1, EDQUOT},
        {"folder fsync: EIO", S::FolderFlush, 1, EIO, 0, true},
    };
}

int32_t umaskSettings() { return umasks.load(); }

int32_t openHandles() {
    int32_t count = 0;
    // Names starting with a dot are the folder's own entries, not descriptors. Without /proc the
    // count stays 0.
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (const dirent* e = readdir(dir)) count += e->d_name[0] != '.';
        closedir(dir);
        --count;  // the listing's own
    }
    return count;
}

extern "C" {

int __wrap_mkstemps(char* pattern, int suffixLength) {
    {
        // The lock is released before the real call, so slow disk work does not hold up other
        // threads' wrapped calls. An injected failure returns before any file is made.
        std::lock_guard<std::mutex> lock(saveFaultsLock());
        if (fails(SaveStep::CreateTemporary)) return -1;
    }
    const int fd = __real_mkstemps(pattern, suffixLength);
    std::lock_guard<std::mutex> lock(saveFaultsLock());
    if (fd >= 0) temporaries.insert(fd);
    return fd;
}

int __wrap_fchmod(int fd, mode_t mode) {
    {
        std::lock_guard<std::mutex> lock(saveFaultsLock());
        // The set is asked first, so that a call on another file does not advance the armed step's
        // count.
        if (temporaries.count(fd) != 0 && fails(SaveStep::SetPermissions)) return -1;
    }
    return __real_fchmod(fd, mode);
}

ssize_t __wrap_write(int fd, const void* data, size_t size) {
    {
        std::lock_guard<std::mutex> lock(saveFaultsLock());
        // For a short write fails() halves size and returns false. The real write below then takes
        // the smaller size and returns that count, so the caller sees a genuine partial write.
        if (temporaries.count(fd) != 0 && fails(SaveStep::Write, &size)) return -1;
    }
    return __real_write(fd, data, size);
}

int __wrap_fsync(int fd) {
    {
        std::lock_guard<std::mutex> lock(saveFaultsLock());
        if (temporaries.count(fd) != 0 && fails(SaveStep::Flush)) return -1;
        // The same system call is two steps, told apart by which set holds the descriptor.
        if (folders.count(fd) != 0 && fails(SaveStep::FolderFlush)) return -1;
    }
    return __real_fsync(fd);
}

// As Linux does, the descriptor is closed even when close reports an error.
int __wrap_close(int fd) {
    bool failed = false;
    int error = 0;
    {
        std::lock_guard<std::mutex> lock(saveFaultsLock());
        if (temporaries.count(fd) != 0 && fails(SaveStep::Close)) {
            failed = true;
            // The real close below may change errno, so the injected error is kept and put back
            // after it.
            error = errno;
        }
        // Forgotten before the real close: once that returns, another thread may be given the same
        // number, and erasing afterwards could drop its new record.
        temporaries.erase(fd);
        folders.erase(fd);
    }
    const int result = __real_close(fd);
    if (!failed) return result;
    errno = error;
    return -1;
}

int __wrap_rename(const char* from, const char* to) {
    {
        std::lock_guard<std::mutex> lock(saveFaultsLock());
        // A rename has no descriptor to look up, so the marker in the source name decides.
        if (std::strstr(from, ".brevandel-") != nullptr && fails(SaveStep::Rename)) return -1;
    }
    return __real_rename(from, to);
}

int __wrap_open(const char* path, int flags, ...) {
    mode_t mode = 0;
    // A caller passes the mode only with these flags, and reading an argument that was not passed
    // is undefined. O_TMPFILE contains the O_DIRECTORY bit on Linux, so all its bits are compared;
    // otherwise a plain folder open would match.
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, int));
        va_end(arguments);
    }
    const int fd = __real_open(path, flags, mode);
    if (fd >= 0 && (flags & O_DIRECTORY) != 0) {
        std::lock_guard<std::mutex> lock(saveFaultsLock());
        folders.insert(fd);
    }
    return fd;
}

mode_t __wrap_umask(mode_t mask) {
    // The counter is atomic, so this wrapper needs no lock.
    ++umasks;
    return __real_umask(mask);
}

}  // extern "C"
