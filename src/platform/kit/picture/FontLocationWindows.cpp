// The face on Windows: cour.ttf in the system's fonts folder; when that is missing,
// LiberationMono-Regular.ttf shipped next to the executable (the face the Linux build finds
// through fontconfig, so both draw the same pixels). The folders are looked up as wide names
// and the path is given as UTF-8, the encoding SDL's file opening (SDL_RWFromFile, under
// TTF_OpenFont) reads names in on Windows; ANSI bytes would not open a folder with letters
// outside ASCII, and not every folder can be spelled in the ANSI code page at all.
#include "FontLocation.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <vector>

#include "CodePageFlags.h"
#include "WideNames.h"

namespace {

bool isFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The known fonts folder; "" when it has none.
std::wstring fontsFolder() {
    std::wstring folder;
    PWSTR wide = nullptr;
    if (SHGetKnownFolderPath(FOLDERID_Fonts, 0, nullptr, &wide) == S_OK && wide != nullptr) folder = wide;
    CoTaskMemFree(wide);
    if (folder.empty()) {
        wchar_t windows[MAX_PATH];
        const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
        if (length > 0 && length < MAX_PATH) folder = std::wstring(windows, length) + L"\\Fonts";
    }
    return folder;
}

std::wstring executableFolder() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return L"";
        if (length < path.size()) {
            std::wstring file(path.data(), length);
            const size_t slash = file.find_last_of(L"\\/");
            return slash == std::wstring::npos ? std::wstring(L".") : file.substr(0, slash);
        }
        if (path.size() >= 32768) return L"";
        path.resize(path.size() * 2);
    }
}

// The UTF-8 name of an existing file; "" when it is missing or has no UTF-8 spelling.
std::string openableName(const std::wstring& path) {
    std::string utf8;
    if (!isFile(path) || !narrowName(path, kCodePageUtf8, utf8)) return "";
    return utf8;
}

}  // namespace

std::string monospaceFontPath() {
    const std::wstring fonts = fontsFolder();
    if (!fonts.empty()) {
        const std::string courier = openableName(fonts + L"\\cour.ttf");
        if (!courier.empty()) return courier;
    }
    const std::wstring folder = executableFolder();
    if (!folder.empty()) return openableName(folder + L"\\LiberationMono-Regular.ttf");
    return "";
}
