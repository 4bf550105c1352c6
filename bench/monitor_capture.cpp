// Records the default sink's monitor until it is told to stop (SIGINT or SIGTERM), for the
// end-to-end mark benchmark: OUT.f32 holds every mono frame received (32-bit float), and
// OUT.times the rate on its first line ("rate R") and then one line per block received,
// "FIRST_FRAME PLAYED_NS": the monotonic nanoseconds at which that frame was played. Prints
// "ready" once recording. Bench only; scripts/bench-marks-e2e drives it.
// Usage: monitor_capture OUT
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "MonitorCapture.h"

namespace {

std::atomic<bool> stopping{false};

void onSignal(int) { stopping.store(true); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: monitor_capture OUT\n");
        return 2;
    }
    const std::string out = argv[1];
    signal(SIGINT, onSignal);
    signal(SIGTERM, onSignal);
    Capture capture;
    if (!startCapture(capture)) {
        std::fprintf(stderr, "monitor_capture: no sound server with a default sink to record\n");
        stopCapture(capture);
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    while (!stopping.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pa_threaded_mainloop_lock(capture.loop);
    const std::vector<float> samples = capture.samples;
    const std::vector<CapturedBlock> blocks = capture.blocks;
    pa_threaded_mainloop_unlock(capture.loop);
    const int32_t rate = capture.rate;
    stopCapture(capture);
    std::FILE* raw = std::fopen((out + ".f32").c_str(), "wb");
    std::FILE* times = std::fopen((out + ".times").c_str(), "w");
    if (raw == nullptr || times == nullptr) {
        return 1;
    }
    std::fwrite(samples.data(), sizeof(float), samples.size(), raw);
    std::fprintf(times, "rate %d\n", rate);
    for (const CapturedBlock& block : blocks) {
        if (!std::isnan(block.playedAt)) {
            std::fprintf(times, "%lld %.0f\n", static_cast<long long>(block.firstFrame), block.playedAt * 1e9);
        }
    }
    std::fclose(raw);
    std::fclose(times);
    return 0;
}
