// The replacement on POSIX: mkstemp beside the target, write, fsync, rename, then the folder
// fsynced. The target itself is never opened for writing, so a failed or interrupted
// replacement leaves it byte for byte as it was.
#include "FileReplace.h"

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

std::string temporaryPrefix(const std::string& target) { return temporaryNamePrefix(nameOf(target)); }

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

// Removes the temporaries that interrupted replacements of target left behind.
void removeStaleTemporaries(const std::string& target) {
    const std::string folder = folderOf(target);
    const std::string prefix = temporaryPrefix(target);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (isTemporaryName(name, prefix)) {
            struct stat st {};
            if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
                ::unlinkat(dirFd, e->d_name, 0);
            }
        }
    }
    ::closedir(dir);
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
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // Replace the file the link points to, not the link itself.
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) == nullptr) return fail(replacement);
        replacement.target = resolved;
    }
    const std::string& target = replacement.target;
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
    pattern += temporaryPrefix(target);
    pattern.append(kTemporaryRandomChars, 'X');
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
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
