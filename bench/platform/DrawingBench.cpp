// Drawing speed of the picture: one list-view-like frame (clear, 40 rows of 60 characters,
// 1000 lines) at three window sizes. Glyphs come from the cache after the first frame.
#include <benchmark/benchmark.h>

#include "ListFrame.h"

static void BM_ListFrame(benchmark::State& state) {
    Picture p;
    initPicture(p, static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    drawListFrame(p);  // fills the glyph cache
    for (auto _ : state) {
        drawListFrame(p);
        benchmark::DoNotOptimize(p.pixels.data());
    }
}
BENCHMARK(BM_ListFrame)->Args({1000, 400})->Args({1920, 1080})->Args({5000, 4000})->Unit(benchmark::kMicrosecond);

static void BM_TextRow(benchmark::State& state) {
    Picture p;
    initPicture(p, 1920, 1080);
    textOut(p, 0, 0, "warm up the cache 0123456789");
    for (auto _ : state) {
        textOut(p, 2, 100, "00:01:05.07 00:01:07.12  123 P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2 \xFAp\xECl. abcdef");
        benchmark::DoNotOptimize(p.pixels.data());
    }
}
BENCHMARK(BM_TextRow)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
