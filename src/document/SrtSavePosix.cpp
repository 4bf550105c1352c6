// The atomic replacement of the SRT output file on POSIX: mkstemp, fsync, rename. It never
// opens the output itself for writing, so a failed or interrupted save leaves the previous
// output byte for byte as it was.
#include "SrtWriter.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr size_t kRandomPart = 6;    // the XXXXXX of mkstemp
constexpr size_t kNameMax = 255;     // bytes in one file name of the folder
// Room left for the output's own name inside a temporary name of at most kNameMax bytes.
constexpr size_t kTemporaryStem = kNameMax - kTemporaryMark.size() - kRandomPart;

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "<name>.tmp-": every temporary of this target starts with it, followed by 6 characters.
std::string temporaryPrefix(const std::string& target) {
    return nameOf(target).substr(0, kTemporaryStem) + std::string(kTemporaryMark);
}

mode_t currentUmask() {
    // umask can only be read by setting it; the save runs on the one logic thread.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // the rename is done either way; this only makes it durable sooner
    ::close(fd);
}

// Removes the temporaries that interrupted saves of target left behind.
void removeStaleTemporaries(const std::string& target) {
    const std::string folder = folderOf(target);
    const std::string prefix = temporaryPrefix(target);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name.size() == prefix.size() + kRandomPart && name.substr(0, prefix.size()) == prefix) {
            struct stat st {};
            if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
                ::unlinkat(dirFd, e->d_name, 0);
            }
        }
    }
    ::closedir(dir);
}

// Leaves save empty; beginSave's way out before anything was created.
bool fail(SrtSave& save) {
    save = SrtSave{};
    return false;
}

}  // namespace

bool beginSave(SrtSave& save, const std::string& target) {
    abandonSave(save);
    if (target.empty()) return fail(save);
    save.target = target;
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // Replace the file the link points to, not the link itself.
        char resolved[PATH_MAX];
        if (::realpath(target.c_str(), resolved) == nullptr) return fail(save);
        save.target = resolved;
    }
    mode_t mode = 0644 & ~currentUmask();
    bool exists = false;
    if (::stat(save.target.c_str(), &st) == 0) {
        exists = true;
        // A file marked read-only is left alone even for a user (root) who could write it.
        if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 || ::access(save.target.c_str(), W_OK) != 0) return fail(save);
        mode = st.st_mode & 07777;
    }
    std::string path = folderOf(save.target);
    if (path != "/") path += '/';
    path += temporaryPrefix(save.target);
    path.append(kRandomPart, 'X');
    std::vector<char> pattern(path.begin(), path.end());
    pattern.push_back('\0');
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return fail(save);
    save.temporary = pattern.data();
    save.fd = fd;
    if (exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
        (void)::fchown(fd, st.st_uid, st.st_gid);  // possible only for root; a best effort
    }
    if (::fchmod(fd, mode) != 0) {
        abandonSave(save);
        return fail(save);
    }
    return true;
}

bool writeEntries(SrtSave& save, const SubtitleTable& table) {
    if (save.fd < 0 || save.failed) return false;
    std::string out;
    out.reserve(static_cast<size_t>(table.count) * 96);
    appendSrt(out, table);
    if (!writeAll(save.fd, out.data(), out.size())) save.failed = true;
    return !save.failed;
}

bool commitSave(SrtSave& save) {
    if (save.fd < 0) return false;
    if (save.failed || ::fsync(save.fd) != 0) {
        abandonSave(save);
        return false;
    }
    const int fd = save.fd;
    save.fd = -1;
    if (::close(fd) != 0 || ::rename(save.temporary.c_str(), save.target.c_str()) != 0) {
        abandonSave(save);
        return false;
    }
    syncFolder(folderOf(save.target));
    removeStaleTemporaries(save.target);
    save = SrtSave{};
    return true;
}

void abandonSave(SrtSave& save) {
    if (save.fd >= 0) ::close(save.fd);
    if (!save.temporary.empty()) ::unlink(save.temporary.c_str());
    save = SrtSave{};
}

bool saveTable(const SubtitleTable& table, const std::string& target) {
    SrtSave save;
    if (!beginSave(save, target)) return false;
    writeEntries(save, table);
    return commitSave(save);
}
