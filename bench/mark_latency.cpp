// How close a mark lands to what is heard through a sound server: click tracks play through
// the engine (on its own stream there) while a libpulse record stream captures the sink's
// monitor. Each captured block is stamped with the monotonic clock minus the record stream's
// own latency, so a click found in the capture has the time it was played; the engine's
// position at that time (its polled positions, interpolated) is compared with the click's
// sample. Needs a sound server with a sink whose monitor carries only this program's sound
// (scripts/bench-mark-latency starts a private one). Not a throughput benchmark.
// Usage: mark_latency_bench LABEL [RUNS]   (prints "LABEL SPEED %: median M ms, worst W ms")
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "MonitorCapture.h"
#include "engine_media.h"

namespace {

struct Poll {
    double at = 0.0;         // monotonic seconds, the middle of the call
    double sample = 0.0;     // the position reported
};

struct SpeedResult {
    bool ran = false;
    size_t clicksExpected = 0;
    size_t clicksFound = 0;
    std::vector<double> errorMs;  // position at the click's time minus the click's sample, ms of
                                  // output; positive: the engine is ahead of what is heard
};

// Plays one click track at speedPercent and measures every click heard.
SpeedResult measureSpeed(Capture& capture, const TempFolder& dir, int32_t speedPercent) {
    SpeedResult result;
    constexpr int32_t kRate = 44100;
    constexpr int32_t kClicks = 60;
    // A click every 120 ms of the file: 60 ms apart at 200 %, far enough to find each one.
    constexpr int64_t kInterval = kRate * 12 / 100;
    const int64_t lead = kRate / 2;  // half a second of silence before the first click
    const int64_t count = lead + kInterval * kClicks + kRate / 2;
    std::vector<int16_t> track(static_cast<size_t>(count), 0);
    std::vector<int64_t> clickSamples;
    for (int32_t k = 0; k < kClicks; ++k) {
        const int64_t at = lead + kInterval * k;
        track[static_cast<size_t>(at)] = toSample(0.9);
        clickSamples.push_back(at);
    }
    result.clicksExpected = clickSamples.size();
    const std::string wav = dir.file("clicks" + std::to_string(speedPercent) + ".wav");
    if (!writeWav(wav, kRate, 1, track)) {
        return result;
    }
    const BassHandle stream = BASS_StreamCreateFile(0, wav.c_str(), 0, 0, BASS_STREAM_PRESCAN | BASS_SAMPLE_MONO);
    if (stream == 0) {
        return result;
    }
    const double playRate = kRate * speedPercent / 100.0;  // file samples per second
    BASS_ChannelSetAttribute(stream, BASS_ATTRIB_FREQ, static_cast<float>(playRate));

    pa_threaded_mainloop_lock(capture.loop);
    const auto captureStart = static_cast<int64_t>(capture.samples.size());
    pa_threaded_mainloop_unlock(capture.loop);

    std::vector<Poll> polls;
    polls.reserve(1 << 16);
    const double limit = monotonicSeconds() + static_cast<double>(count) / playRate * 3 + 5;
    if (BASS_ChannelPlay(stream, 0) != 0) {
        while (BASS_ChannelIsActive(stream) == BASS_ACTIVE_PLAYING && monotonicSeconds() < limit) {
            const double t0 = monotonicSeconds();
            const BassQword position = BASS_ChannelGetPosition(stream, BASS_POS_BYTE);
            const double t1 = monotonicSeconds();
            polls.push_back({.at = (t0 + t1) / 2, .sample = static_cast<double>(position / 2)});
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        result.ran = BASS_ChannelIsActive(stream) == BASS_ACTIVE_STOPPED;
    }
    BASS_StreamFree(stream);
    // The monitor hands over what was played a little later; let the capture catch up.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    pa_threaded_mainloop_lock(capture.loop);
    const std::vector<float> samples(capture.samples.begin() + captureStart, capture.samples.end());
    std::vector<CapturedBlock> blocks;
    for (const CapturedBlock& block : capture.blocks) {
        if (block.firstFrame >= captureStart) {
            blocks.push_back({.firstFrame = block.firstFrame - captureStart, .playedAt = block.playedAt});
        }
    }
    pa_threaded_mainloop_unlock(capture.loop);

    const std::vector<int64_t> clickFrames = findClicks(samples, 0.1f, capture.rate / 400);
    result.clicksFound = clickFrames.size();
    if (!result.ran || clickFrames.size() > clickSamples.size() || polls.size() < 2) {
        result.ran = false;
        return result;
    }
    // The engine's position at the time a captured frame was played; nan outside the polls.
    auto positionAt = [&](int64_t frame) -> double {
        auto block = std::upper_bound(blocks.begin(), blocks.end(), frame,
                                      [](int64_t f, const CapturedBlock& b) { return f < b.firstFrame; });
        if (block == blocks.begin() || std::isnan((block - 1)->playedAt)) {
            return NAN;
        }
        --block;
        const double heardAt = block->playedAt + static_cast<double>(frame - block->firstFrame) / capture.rate;
        auto after = std::upper_bound(polls.begin(), polls.end(), heardAt,
                                      [](double at, const Poll& poll) { return at < poll.at; });
        if (after == polls.begin() || after == polls.end()) {
            return NAN;
        }
        const Poll& p0 = *(after - 1);
        const Poll& p1 = *after;
        return p0.sample + (p1.sample - p0.sample) * (heardAt - p0.at) / (p1.at - p0.at);
    };
    // A click the server dropped (an underrun on a loaded machine) is missing from the
    // capture: the clicks found are numbered by the gaps between them, and the numbering is
    // placed on the track where it gives the smallest median error (with no click missing,
    // there is one place only).
    if (clickFrames.empty()) {
        return result;
    }
    const double spacing = static_cast<double>(kInterval) / playRate * capture.rate;  // capture frames
    std::vector<int64_t> number{0};
    for (size_t k = 1; k < clickFrames.size(); ++k) {
        number.push_back(number.back() +
                         std::max<int64_t>(1, std::lrint(static_cast<double>(clickFrames[k] - clickFrames[k - 1]) / spacing)));
    }
    std::vector<double> positions;
    for (int64_t frame : clickFrames) {
        positions.push_back(positionAt(frame));
    }
    double bestMedian = INFINITY;
    for (int64_t base = 0; base + number.back() < static_cast<int64_t>(clickSamples.size()); ++base) {
        std::vector<double> errors;
        for (size_t k = 0; k < clickFrames.size(); ++k) {
            if (!std::isnan(positions[k])) {
                const auto sample = static_cast<double>(clickSamples[static_cast<size_t>(base + number[k])]);
                errors.push_back((positions[k] - sample) / playRate * 1000.0);
            }
        }
        std::vector<double> magnitude;
        for (double error : errors) {
            magnitude.push_back(std::fabs(error));
        }
        const double median = quantile(magnitude, 0.5);
        if (!errors.empty() && median < bestMedian) {
            bestMedian = median;
            result.errorMs = errors;
        }
    }
    return result;
}

struct Figures {
    double median = NAN;
    double worst = NAN;
    double mean = NAN;
};

Figures figuresOf(const std::vector<double>& errors) {
    Figures figures;
    if (errors.empty()) {
        return figures;
    }
    std::vector<double> magnitude;
    double sum = 0;
    for (double error : errors) {
        magnitude.push_back(std::fabs(error));
        sum += error;
    }
    figures.median = quantile(magnitude, 0.5);
    figures.worst = quantile(magnitude, 1.0);
    figures.mean = sum / static_cast<double>(errors.size());
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string label = argc > 1 ? argv[1] : "pulseaudio";
    const int32_t runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    setenv("SDL_AUDIODRIVER", "pulseaudio", 0);
    Capture capture;
    if (!startCapture(capture)) {
        std::fprintf(stderr, "mark_latency_bench: no sound server with a default sink to record\n");
        stopCapture(capture);
        return 1;
    }
    if (BASS_Init(-1, 44100, 0, nullptr, nullptr) == 0) {
        std::fprintf(stderr, "mark_latency_bench: the engine did not open the sound server's output\n");
        stopCapture(capture);
        return 1;
    }
    const AudioOutputFormat format = audioOutputFormat();
    std::printf("output %s, %d Hz, %d frames a buffer; monitor %s at %d Hz\n", audioOutputName(), format.frequency,
                format.bufferFrames, capture.monitor.c_str(), capture.rate);
    // A server that was idle first plays out what it took at the stream's start (about a
    // second) and the monitor's timing settles; the first track starts after that.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    const std::vector<int32_t> speeds = {50, 100, 200};
    std::vector<std::vector<double>> pooled(speeds.size());
    int status = 0;
    TempFolder dir{"marks"};
    for (int32_t run = 1; run <= runs; ++run) {
        for (size_t i = 0; i < speeds.size(); ++i) {
            const SpeedResult result = measureSpeed(capture, dir, speeds[i]);
            if (!result.ran || result.errorMs.size() < 50) {
                std::printf("run %d, %d %%: did not play through (%zu of %zu clicks found, %zu timed)\n", run,
                            speeds[i], result.clicksFound, result.clicksExpected, result.errorMs.size());
                status = 1;
                continue;
            }
            const Figures figures = figuresOf(result.errorMs);
            std::printf("run %d, %d %%: %zu clicks (%zu lost), median %.2f ms, worst %.2f ms, mean signed %+.2f ms\n",
                        run, speeds[i], result.errorMs.size(), result.clicksExpected - result.clicksFound,
                        figures.median, figures.worst, figures.mean);
            if (std::getenv("MARK_LATENCY_ALL") != nullptr) {
                for (double error : result.errorMs) std::printf("%.1f ", error);
                std::printf("\n");
            }
            pooled[i].insert(pooled[i].end(), result.errorMs.begin(), result.errorMs.end());
        }
    }
    BASS_Free();
    pa_threaded_mainloop_lock(capture.loop);
    const Figures recordLatency = figuresOf(capture.latencyMs);
    pa_threaded_mainloop_unlock(capture.loop);
    stopCapture(capture);
    std::printf("record stream latency: median %.2f ms, largest %.2f ms\n", recordLatency.median,
                recordLatency.worst);
    for (size_t i = 0; i < speeds.size(); ++i) {
        const Figures figures = figuresOf(pooled[i]);
        std::printf("%s %d %%: median %.1f ms, worst %.1f ms\n", label.c_str(), speeds[i], figures.median,
                    figures.worst);
    }
    return status;
}
