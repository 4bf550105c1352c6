// POSIX: FFmpeg opens the name's bytes as they are.
#include "MediaFileName.h"

std::string mediaFileName(const char* name) {
    return name;
}
