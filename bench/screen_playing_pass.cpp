// The drawing of one main-loop pass while the audio plays in follow mode: the status line and
// the waveform, each redrawing all three views under the redraw rule, then the caption line.
// The list is full, every text 60 characters; the geometry is what the settings would give.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Picture.h"
#include "Screen.h"
#include "Views.h"

namespace {

struct PassRig {
    Picture picture;
    ScreenGeometry geometry;
    SubtitleTable table;
    Timebase timebase{.bytesPerSecond = 176400, .bytesPerMinute = 10584000, .bytesPerHour = 635040000};
    AudioState audio;
    PeakTrack peakTrack;
    PlaybackModes modes;
    KeySettings keySettings;
    Screen screen{.picture = picture, .geometry = geometry, .table = table, .timebase = timebase,
                  .audio = audio, .peakTrack = peakTrack, .modes = modes, .keySettings = keySettings};

    PassRig(int32_t width, int32_t height) {
        geometry.windowWidth = width;
        geometry.windowHeight = height;
        geometry.visibleRows = (height - geometry.waveformHeight - 2 * geometry.rowHeight - 3) / geometry.rowHeight;
        initPicture(picture, width, height);
        setTextStyle(picture, 0, 0, 16);
        std::string text(60, 'x');
        for (int32_t i = 0; i < 60; ++i) text[static_cast<size_t>(i)] = static_cast<char>('A' + i % 26);
        table.count = 10000;
        for (int32_t i = 0; i < table.count; ++i) {
            SubtitleEntry& e = table.entries[static_cast<size_t>(i)];
            e.start = {0, 0, 0, 0};
            e.end = {3, 0, 0, 0};  // every entry lasts the whole run: the caption always shows
            assignText(e.text, text);
        }
        table.row = geometry.visibleRows / 2;
        int32_t count = 64 * 3600;
        peakTrack.values.resize(static_cast<size_t>(count));
        for (int32_t k = 0; k < count; ++k) peakTrack.values[static_cast<size_t>(k)] = (k * 37) % 89 - 44;
        peakTrack.count = count;
        modes.followMode = 1;
        audio.channelVolume = 0.8f;
        audio.globalVolume = 1.0f;
    }
    ~PassRig() { freePicture(picture); }
};

void playingPass(benchmark::State& state) {
    PassRig rig(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    int32_t position = 176400 * 60;
    for (auto _ : state) {
        position += 3528;  // 20 ms of 44.1 kHz stereo 16-bit
        rig.audio.playPosition = position;
        rig.audio.playTime = {0, 1, (position / 176400) % 60, 0};
        drawStatusLine(rig.screen);
        drawWaveform(rig.screen);
        drawCaptionLine(rig.screen, true);
        benchmark::DoNotOptimize(rig.picture.pixels.data());
    }
    state.counters["rows"] = rig.geometry.visibleRows;
}

}  // namespace

BENCHMARK(playingPass)->Args({1000, 400})->Args({1920, 1080})->Args({5000, 4000})->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
