// The replacement on POSIX: mkstemps beside the target, write, fsync, rename, then the folder
// fsynced. The target itself is never opened for writing, so a failed or interrupted
// replacement leaves it byte for byte as it was.
#include "FileReplace.h"
#include "ProcessId.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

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


mode_t currentUmask() {
    // umask can only be read by setting it; the replacement runs on the one logic thread.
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

// Removes the temporaries that interrupted replacements of target left behind: files named
// as this program names them whose writer has ended. A writer that still runs may be saving
// the same file right now, so its temporary stays.
void removeStaleTemporaries(const std::string& target) {
    const std::string folder = folderOf(target);
    const std::string name = nameOf(target);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
        if (!isStaleTemporary(name, e->d_name)) continue;
        struct stat st {};
        if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
            ::unlinkat(dirFd, e->d_name, 0);
        }
    }
    ::closedir(dir);
}

// Follows path through symbolic links (40 at most, as the kernel does) to the name that is not
// a link, which may not exist yet. A relative link is relative to the folder of the link.
bool followLinks(std::string& path) {
    for (int32_t hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;  // a dangling link's target
        if (!S_ISLNK(st.st_mode)) return true;
        std::vector<char> text(PATH_MAX + 1);
        const ssize_t length = ::readlink(path.c_str(), text.data(), text.size());
        if (length <= 0 || static_cast<size_t>(length) >= text.size()) return false;
        std::string next(text.data(), static_cast<size_t>(length));
        if (next[0] != '/' && path.find('/') != std::string::npos) next = folderOf(path) + "/" + next;
        path = std::move(next);
    }
    return false;  // a loop, or too long a chain
}

// Leaves replacement empty; begin's way out before anything was created.
bool fail(FileReplacement& replacement) {
    replacement = FileReplacement{};
    return false;
}

}  // namespace

bool beginFileReplacement(FileReplacement& replacement, const std::string& path) {
    abandonFileReplacement(replacement);
    if (path.empty()) return fail(replacement);
    replacement.target = path;
    // Replace the file a link names, not the link itself.
    if (!followLinks(replacement.target)) return fail(replacement);
    const std::string& target = replacement.target;
    struct stat st {};
    mode_t mode = 0644 & ~currentUmask();
    bool exists = false;
    if (::stat(target.c_str(), &st) == 0) {
        exists = true;
        // A file marked read-only is left alone even for a user (root) who could write it.
        if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) return fail(replacement);
        mode = st.st_mode & 07777;
    }
    std::string pattern = folderOf(target);
    if (pattern != "/") pattern += '/';
    pattern += temporaryNameTemplate(nameOf(target), currentProcessId());
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemps(name.data(), static_cast<int>(kTemporarySuffix.size()));
    if (fd < 0) return fail(replacement);
    replacement.temporary = name.data();
    replacement.handle = fd;
    if (exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
        (void)::fchown(fd, st.st_uid, st.st_gid);  // possible only for root; a best effort
    }
    if (::fchmod(fd, mode) != 0) {
        abandonFileReplacement(replacement);
        return fail(replacement);
    }
    return true;
}

bool commitFileReplacement(FileReplacement& replacement, std::string_view bytes) {
    if (replacement.handle < 0) return false;
    const int fd = static_cast<int>(replacement.handle);
    if (!writeAll(fd, bytes.data(), bytes.size()) || ::fsync(fd) != 0) {
        abandonFileReplacement(replacement);
        return false;
    }
    replacement.handle = -1;
    if (::close(fd) != 0 || ::rename(replacement.temporary.c_str(), replacement.target.c_str()) != 0) {
        abandonFileReplacement(replacement);
        return false;
    }
    syncFolder(folderOf(replacement.target));
    removeStaleTemporaries(replacement.target);
    replacement = FileReplacement{};
    return true;
}

void abandonFileReplacement(FileReplacement& replacement) {
    if (replacement.handle >= 0) ::close(static_cast<int>(replacement.handle));
    if (!replacement.temporary.empty()) ::unlink(replacement.temporary.c_str());
    replacement = FileReplacement{};
}

bool replaceFileContents(const std::string& path, std::string_view bytes) {
    FileReplacement replacement;
    if (!beginFileReplacement(replacement, path)) return false;
    return commitFileReplacement(replacement, bytes);
}
