// A fresh folder per test under $TMPDIR (or /tmp), removed with everything in it when the
// record goes, even when a test took its write permission away. Test support only.
#pragma once

#include <string>
#include <string_view>

/* makes a new folder named brevandel-TAG-XXXXXX; its path, or empty when it could not be made */
std::string makeTempFolder(std::string_view tag);

/* removes path and everything in it, restoring the owner's permissions first; no-op when empty */
void removeTempFolder(const std::string& path);

struct TempFolder {
    std::string path;  // empty when it could not be made
    explicit TempFolder(std::string_view tag = "test") : path(makeTempFolder(tag)) {}
    ~TempFolder() { removeTempFolder(path); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    /* the path of name inside the folder */
    std::string file(std::string_view name) const { return path + "/" + std::string(name); }
};
