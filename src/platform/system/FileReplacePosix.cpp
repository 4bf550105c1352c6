// The file replacement's system calls on POSIX: lstat and readlink to follow links,
// mkstemps beside the target, fchown and fchmod to keep the old file's owner and mode,
// write, fsync, rename, the folder fsynced; readdir and unlink for the sweep.
#include "FileReplace.h"
#include "FileReplaceSystem.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const std::string_view kPathSeparators = "/";

namespace {

// The umask as /proc/self/status shows it ("Umask:\t0022"), which reads it without changing
// it; -1 where there is no such line (no /proc, or a kernel before 4.7).
int32_t umaskFromProc() {
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    const size_t line = text.find("\nUmask:");
    if (line == std::string::npos) return -1;
    size_t at = line + 7;
    while (at < text.size() && (text[at] == '\t' || text[at] == ' ')) ++at;
    int32_t mask = 0;
    const size_t first = at;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '7' && at - first < 4; ++at) mask = mask * 8 + (text[at] - '0');
    return at > first ? mask : -1;
}

// Without /proc the umask can only be read by setting it, which would change it for every
// thread for a moment (decoder, sound server and window threads create files too); so it is
// read so once, while the process starts, before main and any thread, and then kept.
const int32_t kUmaskAtStart = [] {
    if (umaskFromProc() >= 0) return int32_t{-1};
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<int32_t>(mask);
}();

mode_t currentUmask() {
    const int32_t mask = umaskFromProc();
    return static_cast<mode_t>(mask >= 0 ? mask : (kUmaskAtStart >= 0 ? kUmaskAtStart : 022));
}

// A folder prefix ("" or ending in '/') as a name to open.
std::string folderName(const std::string& folder) { return folder.empty() ? "." : folder; }

}  // namespace

// Follows path through symbolic links (40 at most, as the kernel does) to the name that is not
// a link, which may not exist yet. A relative link is relative to the folder of the link.
bool followLinks(const std::string& path, std::string& target) {
    target = path;
    for (int32_t hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0) return errno == ENOENT;  // a dangling link's target
        if (!S_ISLNK(st.st_mode)) return true;
        std::vector<char> text(PATH_MAX + 1);
        const ssize_t length = ::readlink(target.c_str(), text.data(), text.size());
        if (length <= 0 || static_cast<size_t>(length) >= text.size()) return false;
        std::string next(text.data(), static_cast<size_t>(length));
        if (next[0] != '/') next = target.substr(0, target.rfind('/') + 1) + next;
        target = std::move(next);
    }
    return false;  // a loop, or too long a chain
}

bool inspectTarget(const std::string& target, ExistingFile& existing) {
    existing = ExistingFile{};
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) return true;
    // A file marked read-only is left alone even for a user (root) who could write it.
    if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) return false;
    existing = ExistingFile{.exists = true, .mode = st.st_mode & 07777, .owner = st.st_uid, .group = st.st_gid};
    return true;
}

intptr_t createTemporary(std::string& pattern, const ExistingFile& existing) {
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemps(name.data(), static_cast<int>(kTemporarySuffix.size()));
    if (fd < 0) return -1;
    pattern = name.data();
    // Held for as long as it is open: an open-file-description lock belongs to this open file,
    // not to a pid, so another save tells it is live even from another pid namespace, where
    // the pid in the name means nothing. A file system without locks still saves.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    (void)::fcntl(fd, F_OFD_SETLK, &lock);
    const mode_t mode = existing.exists ? static_cast<mode_t>(existing.mode) : (0644 & ~currentUmask());
    if (existing.exists && (static_cast<uid_t>(existing.owner) != ::geteuid() || static_cast<gid_t>(existing.group) != ::getegid())) {
        (void)::fchown(fd, static_cast<uid_t>(existing.owner), static_cast<gid_t>(existing.group));  // possible only for root; a best effort
    }
    if (::fchmod(fd, mode) != 0) {
        ::close(fd);
        ::unlink(pattern.c_str());
        return -1;
    }
    return fd;
}

bool writeTemporary(intptr_t handle, std::string_view bytes) {
    const char* data = bytes.data();
    size_t size = bytes.size();
    while (size > 0) {
        const ssize_t n = ::write(static_cast<int>(handle), data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool flushTemporary(intptr_t handle) { return ::fsync(static_cast<int>(handle)) == 0; }

bool closeTemporary(intptr_t handle) { return ::close(static_cast<int>(handle)) == 0; }

bool moveTemporary(const std::string& temporary, const std::string& target, bool& keepTemporary) {
    keepTemporary = false;
    return ::rename(temporary.c_str(), target.c_str()) == 0;
}

void flushFolder(const std::string& folder) {
    const int fd = ::open(folderName(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // the rename is done either way; this only makes it durable sooner
    ::close(fd);
}

void removeTemporary(const std::string& name) { ::unlink(name.c_str()); }

std::vector<std::string> namesInFolder(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folderName(folder).c_str());
    if (dir == nullptr) return names;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

// Taking a lock that conflicts with the live writer's tells whether one holds the file; the
// file is removed only while this lock is held and the name still leads to the very file
// locked. Where no lock can be taken (none held, but a file system without locks, or a file
// this user may not open) the file stays: a save never removes what it cannot be sure of.
void removeUnlessHeld(const std::string& name) {
    int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    short type = F_RDLCK;
    if (fd < 0 && errno == EACCES) {
        fd = ::open(name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        type = F_WRLCK;
    }
    if (fd < 0) return;
    struct stat held {}, named {};
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::fcntl(fd, F_OFD_SETLK, &lock) == 0 &&
        ::lstat(name.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
        ::unlink(name.c_str());
    }
    ::close(fd);
}
