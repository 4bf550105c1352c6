// The few POSIX calls the unit tests use for scratch folders and the environment, on top of
// the Windows C runtime, so that the same test sources build for the Windows build (which runs
// them under wine). Included first into every test source there; nothing in src/ sees it.
#pragma once

#define _USE_MATH_DEFINES  // M_PI, as glibc gives it

#include <direct.h>
#include <io.h>
#include <process.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __cplusplus
extern "C++" {
#include <string>

/* a new folder from a name ending in XXXXXX, as POSIX mkdtemp */
inline char* mkdtemp(char* pattern) {
    const size_t length = strlen(pattern);
    if (length < 6) return nullptr;
    const std::string original(pattern);
    for (int attempt = 0; attempt < 100; ++attempt) {
        memcpy(pattern, original.data(), length + 1);
        if (_mktemp_s(pattern, length + 1) != 0) return nullptr;
        // _mktemp_s varies only one letter per process and call; mix in the attempt too.
        pattern[length - 6] = static_cast<char>('a' + (attempt + _getpid()) % 26);
        if (_mkdir(pattern) == 0) return pattern;
    }
    return nullptr;
}

inline int mkdir(const char* path, int /*mode*/) { return _mkdir(path); }

inline int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && getenv(name) != nullptr) return 0;
    return _putenv_s(name, value);
}

inline int unsetenv(const char* name) { return _putenv_s(name, ""); }

#ifndef S_ISLNK
#define S_ISLNK(mode) 0
#endif
inline int lstat(const char* path, struct stat* info) { return stat(path, info); }
/* no symbolic links here: the tests that need one fail their first check */
inline int symlink(const char*, const char*) { return -1; }
}
#endif
