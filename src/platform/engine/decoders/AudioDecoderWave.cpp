// The parts of AudioDecoderWave.h that are not templates: positioned reads of whole frames,
// the decoders' thread count and the regular-file check both readers make first.

#include "AudioDecoderWave.h"

#include "UsableCores.h"

#include <sys/stat.h>

int32_t defaultDecodeThreads() { return usableCores(); }

bool isRegularFile(const char* path) {
    struct stat info {};
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

int64_t readWaveFrames(WaveParts& parts, uint8_t* target, int64_t at, int64_t count) {
    const size_t bytes = static_cast<size_t>(count * parts.blockAlign);
    size_t got = 0;
    while (got < bytes) {
        const int64_t n = readAt(parts.file, target + got, bytes - got,
                                 parts.dataStart + at * parts.blockAlign + static_cast<int64_t>(got));
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    const int64_t whole = static_cast<int64_t>(got) / parts.blockAlign;
    if (whole < count) {
        int64_t now = parts.readable.load();
        while (at + whole < now && !parts.readable.compare_exchange_weak(now, at + whole)) {
        }
    }
    return whole;
}
