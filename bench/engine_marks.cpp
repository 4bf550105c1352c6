// How close a mark lands to what is heard: a click track (one click every 10 ms) plays on
// SDL's disk driver at 50, 100 and 200 % while the position is read every 20 ms, as the main
// loop does; each read is compared with the frame the device was playing at that moment.
// Not a throughput benchmark: one run per case, the figures are the errors.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine_media.h"

namespace {

void markError(benchmark::State& state) {
    const auto speedPercent = static_cast<int32_t>(state.range(0));
    const auto rate = static_cast<int32_t>(state.range(1));
    for (auto _ : state) {
        TempDir dir;
        const float playRate = static_cast<float>(rate) * static_cast<float>(speedPercent) / 100.0f;
        const MarkProbe probe = probeMarks(dir, rate, 4.0, rate / 100, {{1e9, playRate}});
        if (!probe.ran) {
            state.SkipWithError("the click track did not play through (no disk driver?)");
            return;
        }
        std::vector<double> magnitude;
        for (double error : probe.errorMs) {
            magnitude.push_back(std::fabs(error));
        }
        const double median = quantile(magnitude, 0.5);
        const double worst = quantile(magnitude, 1.0);
        state.counters["median_ms"] = median;
        state.counters["worst_ms"] = worst;
        state.counters["mean_signed_ms"] = [&] {
            double sum = 0;
            for (double error : probe.errorMs) {
                sum += error;
            }
            return sum / static_cast<double>(probe.errorMs.size());
        }();
        state.counters["outside_buffer_worst_ms"] = quantile(probe.outsideMs, 1.0);
        state.counters["reads"] = static_cast<double>(probe.errorMs.size());
        std::printf("%d Hz file at %d %%: %zu reads, median %.2f ms, worst %.2f ms (%zu clicks)\n", rate,
                    speedPercent, probe.errorMs.size(), median, worst, probe.clicksFound);
        if (std::getenv("ENGINE_BENCH_ALL") != nullptr) {
            for (double error : probe.errorMs) std::printf("%.1f ", error);
            std::printf("\n");
        }
    }
}

}  // namespace

BENCHMARK(markError)
    ->ArgNames({"speed", "rate"})
    ->Args({50, 44100})
    ->Args({100, 44100})
    ->Args({200, 44100})
    ->Args({100, 48000})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
