// loadSettings on arbitrary file contents: every field ends inside its clamped range and
// the derived rows agree with the fields.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "Settings.h"

namespace {

// The path is built once per process, and the process id in it keeps fuzzers running side by side
// from overwriting each other's file.
const std::string& settingsPath() {
    static const std::string path = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                    "/brevandel-fuzz-settings-" + std::to_string(getpid()) + ".ini";
    // Registered after path is constructed, so at exit this handler runs before path is destroyed
    // and can still read it.
    static const bool removedAtExit = std::atexit([] { unlink(settingsPath().c_str()); }) == 0;
    (void)removedAtExit;
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = settingsPath();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    ScreenGeometry g;
    loadSettings(g, path.c_str());
    if (g.windowWidth < 700 || g.windowWidth > 5000) std::abort();
    if (g.windowHeight < 400 || g.windowHeight > 4000) std::abort();
    if (g.peakRate < 0 || g.peakRate > 11025) std::abort();
    if (g.rowHeight != 16 && g.rowHeight != 32) std::abort();
    if (g.waveformHeight != (g.rowHeight == 32 ? 88 : 44)) std::abort();
    if (g.visibleRows < 1) std::abort();
    const ScreenGeometry initial;
    // The row formula is checked only when something differs from a default-constructed geometry.
    // For a height of 400 and rows of 16, a wave of 44 gives 321 / 16 = 20 rows; with a peak rate
    // of 0 the wave takes no room and it gives 365 / 16 = 22.
    const bool derived = g.visibleRows != initial.visibleRows || g.rowHeight != initial.rowHeight;
    if (derived) {
        const int32_t wave = g.peakRate > 0 ? g.waveformHeight : 0;
        if (g.visibleRows != (g.windowHeight - wave - 2 * g.rowHeight - 3) / g.rowHeight) std::abort();
    }
    return 0;
}
