// How close a mark lands to what is heard: a click track (one click every 10 ms) plays on
// SDL's disk driver at 50, 100 and 200 % while the position is read every 20 ms, as the main
// loop does; each read is compared with the frame the device was playing at that moment.
// Not a throughput benchmark: one run per case, the figures are the errors. Also the share of
// one core that playback costs (resampling in SDL's audio thread) at 100 and 1000 %.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "engine_media.h"

namespace {

void markError(benchmark::State& state) {
    const auto speedPercent = static_cast<int32_t>(state.range(0));
    const auto rate = static_cast<int32_t>(state.range(1));
    for (auto _ : state) {
        TempFolder dir;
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

double processSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void playbackCpu(benchmark::State& state) {
    const auto rate = static_cast<int32_t>(state.range(0));
    const auto speedPercent = static_cast<int32_t>(state.range(1));
    for (auto _ : state) {
        TempFolder dir;
        const std::string wav = dir.file("tone.wav");
        if (!writeWav(wav, rate, 1, toneSamples(rate, 440, int64_t{rate} * 60, 0.0, 0.5))) {
            state.SkipWithError("cannot write the test file");
            return;
        }
        useAudioDriver("");
        if (BASS_Init(-1, 44100, 0, nullptr, nullptr) == 0) {
            state.SkipWithError("no dummy driver");
            return;
        }
        const BassHandle stream =
            BASS_StreamCreateFile(0, wav.c_str(), 0, 0, BASS_STREAM_PRESCAN | BASS_SAMPLE_MONO);
        BASS_ChannelSetAttribute(stream, BASS_ATTRIB_FREQ, static_cast<float>(rate * speedPercent / 100));
        const double before = processSeconds();
        const auto start = std::chrono::steady_clock::now();
        BASS_ChannelPlay(stream, 0);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu = processSeconds() - before;
        BASS_Free();
        state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;
        std::printf("playback of a %d Hz file at %d %%: %.2f %% of one core\n", rate, speedPercent, 100.0 * cpu / wall);
    }
}

}  // namespace

// 48 kHz is resampled to the 44.1 kHz device at every speed; 44.1 kHz at 100 % is copied.
BENCHMARK(playbackCpu)
    ->ArgNames({"rate", "speed"})
    ->Args({48000, 100})
    ->Args({48000, 1000})
    ->Args({44100, 100})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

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
