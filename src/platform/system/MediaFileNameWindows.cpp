// Windows: FFmpeg converts a file name from UTF-8 to UTF-16 and opens that; a name in the ANSI
// code page with Czech letters is no valid UTF-8 and would not open at all. So the program's
// ANSI bytes go through UTF-16 to UTF-8, and FFmpeg's own conversion gives back the very name.
#include "MediaFileName.h"

#include "CodePageFlags.h"
#include "WideNames.h"

std::string mediaFileName(const char* name) {
    std::wstring wide;
    std::string utf8;
    if (!widenName(name, ansiCodePage(), wide) || !narrowName(wide, kCodePageUtf8, utf8)) return name;
    return utf8;
}
