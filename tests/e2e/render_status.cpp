// Draws the status band the way the editor does, headless, for the end-to-end tests to
// compare with a screenshot of the real window. Writes the band as a binary PPM.
// Usage: render_status OUT.ppm WIDTH HEIGHT CHANNEL_VOLUME GLOBAL_VOLUME AUTOSAVE SPEED
//        HOURS MINUTES SECONDS CENTISECONDS
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "Screen.h"
#include "Views.h"

int main(int argc, char** argv) {
    if (argc != 12) return 2;
    ScreenGeometry geometry;
    geometry.windowWidth = std::atoi(argv[2]);
    geometry.windowHeight = std::atoi(argv[3]);
    geometry.peakRate = 0;
    auto table = std::make_unique<SubtitleTable>();
    Timebase timebase;
    AudioState audio;
    audio.channelVolume = std::strtof(argv[4], nullptr);
    audio.globalVolume = std::strtof(argv[5], nullptr);
    audio.playTime = CueTime{.hours = std::atoi(argv[8]), .minutes = std::atoi(argv[9]),
                             .seconds = std::atoi(argv[10]), .centiseconds = std::atoi(argv[11])};
    PeakTrack track;
    PlaybackModes modes;
    KeySettings keys{.autosave = std::atoi(argv[6]) != 0, .speedPercent = std::atoi(argv[7])};
    Picture picture;
    initPicture(picture, geometry.windowWidth, geometry.windowHeight);
    setTextStyle(picture, 0, 0, textSizeFor(geometry));
    Screen screen{.picture = picture, .geometry = geometry, .table = *table, .timebase = timebase,
                  .audio = audio, .peakTrack = track, .modes = modes, .keySettings = keys};
    screen.redrawGuard = true;  // the status band alone
    drawStatusLine(screen);

    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) return 1;
    int32_t top = geometry.windowHeight - geometry.rowHeight;
    std::fprintf(out, "P6\n%d %d\n255\n", geometry.windowWidth, geometry.rowHeight);
    for (int32_t y = top; y < geometry.windowHeight; ++y) {
        for (int32_t x = 0; x < geometry.windowWidth; ++x) {
            const auto& rgb = vgaPalette()[picture.pixels[static_cast<size_t>(y * geometry.windowWidth + x)]];
            std::fwrite(rgb.data(), 1, 3, out);
        }
    }
    std::fclose(out);
    freePicture(picture);
    return 0;
}
