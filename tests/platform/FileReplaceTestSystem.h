// What the file replacement tests share between the common promises (FileReplaceTest.cpp)
// and each system's own (FileReplaceTestPosix.cpp, FileReplaceTestWindows.cpp, one built).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FileReplace.h"
#include "Files.h"

inline constexpr std::string_view kBytes = "1\r\n00:00:01,000 --> 00:00:03,500\r\nFirst line\r\n";

/* swaps the begun replacement's open temporary for a handle that refuses every write */
void makeFurtherWritesFail(FileReplacement& replacement);

/* opens the file at path and holds it as a running save holds its temporary (POSIX: an
   open-file-description write lock; Windows: a handle that shares nothing); -1 when it cannot */
intptr_t holdAsASaveDoes(const std::string& path);
/* lets go of what holdAsASaveDoes holds */
void releaseHeld(intptr_t held);
