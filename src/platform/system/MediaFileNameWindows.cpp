// Windows: FFmpeg converts a file name from UTF-8 to UTF-16 and opens that; a name in the ANSI
// code page with Czech letters is no valid UTF-8 and would not open at all. So the program's
// ANSI bytes go through UTF-16 to UTF-8, and FFmpeg's own conversion gives back the very name.
#include "MediaFileName.h"

#include <windows.h>

#include <cstring>

std::string mediaFileName(const char* name) {
    const int length = static_cast<int>(std::strlen(name));
    if (length == 0) return std::string();
    const int wideSize = MultiByteToWideChar(CP_ACP, 0, name, length, nullptr, 0);
    if (wideSize <= 0) return name;
    std::wstring wide(static_cast<size_t>(wideSize), L'\0');
    MultiByteToWideChar(CP_ACP, 0, name, length, wide.data(), wideSize);
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideSize, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return name;
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideSize, utf8.data(), size, nullptr, nullptr);
    return utf8;
}
