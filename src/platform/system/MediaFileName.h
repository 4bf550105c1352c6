// File names as libavformat's file protocol takes them.
// Part of the system twins (platform/system): the operating system only; nothing of ours.
#pragma once

#include <string>

/* the name libavformat must be given to open the file the program's own name bytes (as from
   the command line) name: the same bytes on POSIX; on Windows the ANSI code page bytes
   re-encoded as UTF-8, the encoding FFmpeg's file protocol reads names in there */
std::string mediaFileName(const char* name);
