// Records the default sink's monitor through PipeWire's own stream API (GraphCapture.h: each
// buffer at the start of its own graph cycle) until it is told to stop (SIGINT or SIGTERM),
// for the end-to-end mark benchmark, in monitor_capture's format: OUT.f32 holds every mono
// frame received (32-bit float), OUT.times the rate on its first line ("rate R") and then one
// line per buffer received, "FIRST_FRAME PLAYED_NS". bench/graph_clicks checks the placement.
// Prints "ready" once receiving; on exit, a summary of the quanta, the reported delays and any
// late cycles on stderr. Bench only; scripts/bench-marks-e2e drives it.
// Usage: monitor_capture_graph OUT
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include "GraphCapture.h"

namespace {

constexpr int32_t kMostSeconds = 600;

void summarize(const MonitorCapture& capture) {
    std::map<int64_t, int64_t> quanta;
    std::map<int64_t, int64_t> delays;
    int64_t late = 0;
    int64_t shared = 0;  // buffers on the same cycle's time as the one before: should not happen
    double worstGapMs = 0.0;
    const std::vector<CapturedBuffer>& buffers = capture.buffers;
    for (size_t k = 0; k < buffers.size(); ++k) {
        const int64_t end = k + 1 < buffers.size() ? buffers[k + 1].firstFrame
                                                   : static_cast<int64_t>(capture.samples.size());
        ++quanta[end - buffers[k].firstFrame];
        ++delays[buffers[k].delay];
        if (k == 0) continue;
        const int64_t frames = buffers[k].firstFrame - buffers[k - 1].firstFrame;
        const double expected = static_cast<double>(frames) * 1e9 / capture.rate;
        const auto gap = static_cast<double>(buffers[k].playedNs - buffers[k - 1].playedNs);
        if (gap == 0.0) ++shared;
        if (gap > expected * 1.5) {
            ++late;
            worstGapMs = std::max(worstGapMs, (gap - expected) * 1e-6);
        }
    }
    std::fprintf(stderr, "monitor_capture_graph: %zu buffers at %d Hz, quanta", buffers.size(), capture.rate);
    for (const auto& [frames, count] : quanta) std::fprintf(stderr, " %" PRId64 " x%" PRId64, frames, count);
    std::fprintf(stderr, "; delay");
    for (const auto& [delay, count] : delays) std::fprintf(stderr, " %" PRId64 " x%" PRId64, delay, count);
    std::fprintf(stderr, "; %" PRId64 " late cycles (worst %.1f ms), %" PRId64 " shared\n", late, worstGapMs, shared);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: monitor_capture_graph OUT\n");
        return 2;
    }
    const std::string out = argv[1];
    // Blocked before the capture's threads start, so that they inherit it and only the wait
    // below takes the signal.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    if (!startMonitorCapture(kMostSeconds)) {
        std::fprintf(stderr, "monitor_capture_graph: no PipeWire server, or the stream could not connect\n");
        return 1;
    }
    // "ready" once buffers come in; a stop before that still ends the capture.
    timespec poll{.tv_sec = 0, .tv_nsec = 10000000};
    bool stopped = false;
    while (!monitorCaptureReceiving() && !stopped) stopped = sigtimedwait(&stop, nullptr, &poll) > 0;
    if (!stopped) {
        std::printf("ready\n");
        std::fflush(stdout);
        int signal = 0;
        sigwait(&stop, &signal);
    }
    const MonitorCapture capture = stopMonitorCapture();
    summarize(capture);
    std::FILE* raw = std::fopen((out + ".f32").c_str(), "wb");
    std::FILE* times = std::fopen((out + ".times").c_str(), "w");
    if (raw == nullptr || times == nullptr) return 1;
    std::fwrite(capture.samples.data(), sizeof(float), capture.samples.size(), raw);
    std::fprintf(times, "rate %d\n", capture.rate);
    for (const CapturedBuffer& buffer : capture.buffers) {
        std::fprintf(times, "%" PRId64 " %" PRId64 "\n", buffer.firstFrame, buffer.playedNs);
    }
    std::fclose(raw);
    std::fclose(times);
    return 0;
}
