// Temporary folders for tests: mkdtemp under $TMPDIR, removal that survives read-only folders and files.
#include "TempFolder.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

std::string makeTempFolder(std::string_view tag) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/brevandel-" +
                          std::string(tag) + "-XXXXXX";
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

void removeTempFolder(const std::string& path) {
    if (path.empty()) {
        return;
    }
    namespace fs = std::filesystem;
    std::error_code ignored;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
    // A read-only file stays on Windows (remove_all stops there), so every entry gets its
    // owner's permissions back first; links are left alone, their targets are not ours.
    for (fs::recursive_directory_iterator entry(path, ignored), end; entry != end; entry.increment(ignored)) {
        if (!entry->is_symlink(ignored)) {
            fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
    fs::remove_all(path, ignored);
}
