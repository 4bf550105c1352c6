// The face on Windows: cour.ttf in the system's fonts folder; when that is missing,
// LiberationMono-Regular.ttf shipped next to the executable (the face the Linux build finds
// through fontconfig, so both draw the same pixels). Paths are ANSI code page bytes, the
// encoding SDL_ttf's file opening receives them in.
#include "FontLocation.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <vector>

namespace {

bool isFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The known fonts folder as ANSI bytes; "" when it has none or it cannot be written in the
// ANSI code page.
std::string fontsFolder() {
    std::string folder;
    PWSTR wide = nullptr;
    if (SHGetKnownFolderPath(FOLDERID_Fonts, 0, nullptr, &wide) == S_OK && wide != nullptr) {
        BOOL lossy = FALSE;
        const int size = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, &lossy);
        if (size > 1 && !lossy) {
            std::vector<char> bytes(static_cast<size_t>(size));
            WideCharToMultiByte(CP_ACP, 0, wide, -1, bytes.data(), size, nullptr, &lossy);
            if (!lossy) folder = bytes.data();
        }
    }
    CoTaskMemFree(wide);
    if (folder.empty()) {
        char windows[MAX_PATH];
        const UINT length = GetWindowsDirectoryA(windows, MAX_PATH);
        if (length > 0 && length < MAX_PATH) folder = std::string(windows, length) + "\\Fonts";
    }
    return folder;
}

std::string executableFolder() {
    std::vector<char> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return "";
        if (length < path.size()) {
            std::string file(path.data(), length);
            const size_t slash = file.find_last_of("\\/");
            return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
        }
        if (path.size() >= 32768) return "";
        path.resize(path.size() * 2);
    }
}

}  // namespace

std::string monospaceFontPath() {
    const std::string fonts = fontsFolder();
    if (!fonts.empty()) {
        const std::string courier = fonts + "\\cour.ttf";
        if (isFile(courier)) return courier;
    }
    const std::string folder = executableFolder();
    if (!folder.empty()) {
        const std::string liberation = folder + "\\LiberationMono-Regular.ttf";
        if (isFile(liberation)) return liberation;
    }
    return "";
}
