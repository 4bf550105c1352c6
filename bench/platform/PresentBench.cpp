// Cost of update 2 into a real window (run it against an X server, e.g. Xvfb): the whole
// picture changed, or only a status-band-sized strip of 16 rows, at three window sizes.
// Each update is followed by waitUntilShown, so this is the full round trip to the screen.
#include <benchmark/benchmark.h>

#include "BenchWindow.h"
#include "GraphWindow.h"
#include "ListFrame.h"

namespace {

GraphWindow& windowOfSize(int32_t width, int32_t height, bool& ok) {
    bool opened = false;
    GraphWindow& window = benchWindow(width, height, ok, opened);
    if (opened) {
        drawListFrame(window.picture);
        updateWindow(window, 2);
    }
    return window;
}

void presentBench(benchmark::State& state, bool full) {
    bool ok = false;
    GraphWindow& w = windowOfSize(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)), ok);
    if (!ok) {
        state.SkipWithError("no window (needs an X server)");
        return;
    }
    Picture& p = w.picture;
    int32_t frame = 0;
    for (auto _ : state) {
        if (full) {
            // Every row really changes, or the kit would skip the unchanged ones.
            for (int32_t y = 0; y < p.height; ++y) p.pixels[static_cast<size_t>(y) * static_cast<size_t>(p.width)] ^= 1;
            std::fill(p.dirtyRows.begin(), p.dirtyRows.end(), uint8_t{1});
        } else {
            setViewport(p, 0, p.height - 16, p.width - 1, p.height - 1, 1);
            clearViewport(p);
            textOut(p, 2, 2, (frame++ & 1) ? "Pozice: 00:01:05.07" : "Pozice: 00:01:05.08");
            setViewport(p, 0, 0, p.width - 1, p.height - 1, 0);
        }
        updateWindow(w, 2);
        waitUntilShown(w);
    }
}

// The list band redrawn with the same content after a command that changed nothing visible.
void BM_PresentRedrawnUnchanged(benchmark::State& state) {
    bool ok = false;
    GraphWindow& w = windowOfSize(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)), ok);
    if (!ok) {
        state.SkipWithError("no window (needs an X server)");
        return;
    }
    for (auto _ : state) {
        drawListFrame(w.picture);
        updateWindow(w, 2);
    }
}

void BM_PresentFull(benchmark::State& state) {
    presentBench(state, true);
}
void BM_PresentStatusBand(benchmark::State& state) {
    presentBench(state, false);
}

}  // namespace

BENCHMARK(BM_PresentFull)->Args({1000, 400})->Args({1920, 1080})->Args({5000, 4000})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresentRedrawnUnchanged)->Args({1000, 400})->Args({1920, 1080})->Args({5000, 4000})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresentStatusBand)->Args({1000, 400})->Args({1920, 1080})->Args({5000, 4000})->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
