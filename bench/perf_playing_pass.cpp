// One pass of the main loop while the audio plays in follow mode, as the loop runs it: the
// status line and the waveform (each drawing all three views under the redraw rule), the
// caption line, then update 2 into a real window. Needs an X server for the window figures:
//   bash tests/support/with-xvfb.sh build/<dir>/bench/perf_bench
// Without one the windowed benchmarks report an error and only the drawing figures run.
// The list is full (60-character texts) and does not change; the position advances 20 ms a
// pass, so the waveform and the status band change every time. The ListChanges variant moves
// the cursor every pass, as the follow advance does once a caption has been passed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "GraphWindow.h"
#include "Screen.h"
#include "Timebase.h"
#include "Views.h"

namespace {

constexpr int32_t kBytesPerSecond = 176400;  // 44.1 kHz, 16-bit stereo
constexpr int32_t kPassBytes = 3528;          // 20 ms of it

struct PlayingRig {
    ScreenGeometry geometry;
    SubtitleTable table;
    Timebase timebase{.bytesPerSecond = kBytesPerSecond, .bytesPerMinute = 60 * kBytesPerSecond,
                      .bytesPerHour = 3600 * kBytesPerSecond};
    AudioState audio;
    PeakTrack peakTrack;
    PlaybackModes modes;
    KeySettings keySettings;
    int32_t position = 60 * kBytesPerSecond;

    PlayingRig(int32_t width, int32_t height) {
        geometry.windowWidth = width;
        geometry.windowHeight = height;
        deriveRowLayout(geometry, false);
        std::string text(60, ' ');
        for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i % 7 == 6 ? ' ' : 'a' + i % 26);
        text[0] = '\xC8';  // C caron: a Czech caption
        table.count = 16384;
        for (int32_t i = 0; i < table.count; ++i) {
            SubtitleEntry& e = table.entries[static_cast<size_t>(i)];
            e.start = {0, 0, 0, 0};
            e.end = {3, 0, 0, 0};  // every entry lasts the whole run: the caption always shows
            assignText(e.text, text);
        }
        table.row = geometry.visibleRows / 2;
        const int32_t count = geometry.peakRate * 3 * 3600;
        peakTrack.values.resize(static_cast<size_t>(count));
        for (int32_t k = 0; k < count; ++k) peakTrack.values[static_cast<size_t>(k)] = (k * 37) % 89 - 44;
        peakTrack.count = count;
        modes.followMode = 1;
        audio.channelVolume = 0.8f;
        audio.globalVolume = 1.0f;
    }

    Screen screenOn(Picture& picture) {
        return Screen{.picture = picture, .geometry = geometry, .table = table, .timebase = timebase,
                      .audio = audio, .peakTrack = peakTrack, .modes = modes, .keySettings = keySettings};
    }

    // Step 4 of the pass: the position read and converted, then the three views.
    void drawPass(Screen& screen) {
        position += kPassBytes;
        audio.playPosition = position;
        audio.playTime = positionToTime(timebase, position);
        drawStatusLine(screen);
        drawWaveform(screen);
        drawCaptionLine(screen, true);
    }
};

int32_t dirtyRowCount(const Picture& picture) {
    return static_cast<int32_t>(std::count(picture.dirtyRows.begin(), picture.dirtyRows.end(), uint8_t{1}));
}

// One window for the whole run, reopened only when the size changes.
GraphWindow& windowOfSize(int32_t width, int32_t height, bool& ok) {
    static GraphWindow window;
    if (window.open.load() && window.picture.width == width && window.picture.height == height) {
        ok = true;
        return window;
    }
    closeWindow(window);
    setWindowSize(window, width, height);
    openWindow(window, 3, 13, "Brevandel benchmark");
    ok = graphResult(window) == 0;
    if (ok) setTextStyle(window.picture, 0, 0, 16);
    return window;
}

// listChanges: the cursor moves every pass (as when the follow advance passes a caption), so
// the list is really drawn again once a pass and its rows reach the window.
void playingPassWindow(benchmark::State& state, bool listChanges) {
    const auto width = static_cast<int32_t>(state.range(0)), height = static_cast<int32_t>(state.range(1));
    bool ok = false;
    GraphWindow& window = windowOfSize(width, height, ok);
    if (!ok) {
        state.SkipWithError("no window (needs an X server)");
        return;
    }
    PlayingRig rig(width, height);
    Screen screen = rig.screenOn(window.picture);
    // Start-up's first drawing and the first update put the list on screen.
    drawSubtitleList(screen);
    updateWindow(window, 2);
    int64_t dirtyRows = 0;
    for (auto _ : state) {
        if (listChanges) rig.table.row = rig.table.row == 0 ? 1 : 0;
        rig.drawPass(screen);
        dirtyRows += dirtyRowCount(window.picture);
        updateWindow(window, 2);
    }
    state.counters["rows"] = rig.geometry.visibleRows;
    state.counters["dirtyRowsPerPass"] = benchmark::Counter(static_cast<double>(dirtyRows), benchmark::Counter::kAvgIterations);
}

void BM_PlayingPassWindow(benchmark::State& state) { playingPassWindow(state, false); }
void BM_PlayingPassWindowListChanges(benchmark::State& state) { playingPassWindow(state, true); }

// The drawing alone, into a picture without a window.
void BM_PlayingPassDrawing(benchmark::State& state) {
    const auto width = static_cast<int32_t>(state.range(0)), height = static_cast<int32_t>(state.range(1));
    PlayingRig rig(width, height);
    Picture picture;
    initPicture(picture, width, height);
    setTextStyle(picture, 0, 0, 16);
    Screen screen = rig.screenOn(picture);
    drawSubtitleList(screen);
    for (auto _ : state) {
        rig.drawPass(screen);
        benchmark::DoNotOptimize(picture.pixels.data());
    }
    freePicture(picture);
}

// Each view drawn once on its own (the redraw rule held off), to see where a pass goes.
enum class View { list, status, waveform, caption };

void viewAlone(benchmark::State& state, View view) {
    const auto width = static_cast<int32_t>(state.range(0)), height = static_cast<int32_t>(state.range(1));
    PlayingRig rig(width, height);
    Picture picture;
    initPicture(picture, width, height);
    setTextStyle(picture, 0, 0, 16);
    Screen screen = rig.screenOn(picture);
    drawSubtitleList(screen);
    screen.redrawGuard = true;
    for (auto _ : state) {
        rig.position += kPassBytes;
        rig.audio.playPosition = rig.position;
        rig.audio.playTime = positionToTime(rig.timebase, rig.position);
        switch (view) {
            case View::list: drawSubtitleList(screen); break;
            case View::status: drawStatusLine(screen); break;
            case View::waveform: drawWaveform(screen); break;
            case View::caption: drawCaptionLine(screen, true); break;
        }
        benchmark::DoNotOptimize(picture.pixels.data());
    }
    freePicture(picture);
}

void BM_ListAlone(benchmark::State& state) { viewAlone(state, View::list); }
void BM_StatusAlone(benchmark::State& state) { viewAlone(state, View::status); }
void BM_WaveformAlone(benchmark::State& state) { viewAlone(state, View::waveform); }
void BM_CaptionAlone(benchmark::State& state) { viewAlone(state, View::caption); }

void sizes(benchmark::internal::Benchmark* b) {
    b->Args({1000, 400})->Args({1920, 1080})->Args({5000, 4000})->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(BM_PlayingPassWindow)->Apply(sizes);
BENCHMARK(BM_PlayingPassWindowListChanges)->Apply(sizes);
BENCHMARK(BM_PlayingPassDrawing)->Apply(sizes);
BENCHMARK(BM_ListAlone)->Apply(sizes);
BENCHMARK(BM_StatusAlone)->Apply(sizes);
BENCHMARK(BM_WaveformAlone)->Apply(sizes);
BENCHMARK(BM_CaptionAlone)->Apply(sizes);

BENCHMARK_MAIN();
