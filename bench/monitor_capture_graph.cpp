// Records the default sink's monitor through PipeWire's own stream API until it is told to
// stop (SIGINT or SIGTERM), for the end-to-end mark benchmark, in monitor_capture's format:
// OUT.f32 holds every mono frame received (32-bit float), OUT.times the rate on its first line
// ("rate R") and then one line per buffer received, "FIRST_FRAME PLAYED_NS". Each buffer is
// placed at the graph cycle it came in: the process callback runs in the data thread within
// that cycle, and pw_stream_get_time_n's `now` is the cycle's start on CLOCK_MONOTONIC. A block
// a stream hands the null sink in one cycle comes in on the monitor in the next, so it is
// placed at the start of the cycle after the sink took it: where a device with no buffer of
// its own would start sounding it (bench/graph_clicks checks this). No running frame count is
// kept: a missed cycle leaves a gap in time between two buffers, not a shift of all that
// follow. The stream asks for no latency of its own, so that the graph runs the quantum the
// measured streams ask for. Prints "ready" once linked and receiving; on exit, a summary of
// the quanta and of any late cycles on stderr.
// Bench only; scripts/bench-marks-e2e drives it.
// Usage: monitor_capture_graph OUT
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

struct Block {
    int64_t firstFrame = 0;  // capture frame of the buffer's first frame
    int64_t playedNs = 0;    // the cycle's start, CLOCK_MONOTONIC
    int32_t frames = 0;
    int64_t delay = 0;       // pw_time.delay then, in its own rate
};

struct GraphCapture {
    pw_main_loop* loop = nullptr;
    pw_stream* stream = nullptr;
    spa_hook listener{};
    std::atomic<int32_t> rate{0};
    std::atomic<bool> receiving{false};
    bool readyPrinted = false;
    // Written by the data thread only while it runs; read once it has stopped.
    std::vector<float> samples;
    std::vector<Block> blocks;
    int64_t sharedCycles = 0;  // callbacks that dequeued more than one buffer
    int64_t lastNow = 0;
};

void onParamChanged(void* data, uint32_t id, const spa_pod* param) {
    auto& capture = *static_cast<GraphCapture*>(data);
    if (param == nullptr || id != SPA_PARAM_Format) {
        return;
    }
    spa_audio_info_raw info{};
    if (spa_format_audio_raw_parse(param, &info) >= 0) {
        capture.rate.store(static_cast<int32_t>(info.rate));
    }
}

void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error) {
    auto& capture = *static_cast<GraphCapture*>(data);
    if (state == PW_STREAM_STATE_ERROR) {
        std::fprintf(stderr, "monitor_capture_graph: stream error: %s\n", error != nullptr ? error : "?");
        pw_main_loop_quit(capture.loop);
    }
}

// In the data thread, within the cycle that brought the buffer.
void onProcess(void* data) {
    auto& capture = *static_cast<GraphCapture*>(data);
    pw_time time{};
    if (pw_stream_get_time_n(capture.stream, &time, sizeof time) < 0) {
        time.now = 0;
    }
    int taken = 0;
    while (pw_buffer* buffer = pw_stream_dequeue_buffer(capture.stream)) {
        const spa_data& plane = buffer->buffer->datas[0];
        const uint32_t offset = std::min(plane.chunk->offset, plane.maxsize);
        const uint32_t size = std::min(plane.chunk->size, plane.maxsize - offset);
        const auto frames = static_cast<int32_t>(size / sizeof(float));
        const auto first = static_cast<int64_t>(capture.samples.size());
        if (plane.data != nullptr && frames > 0) {
            const auto* values = reinterpret_cast<const float*>(static_cast<const uint8_t*>(plane.data) + offset);
            capture.samples.insert(capture.samples.end(), values, values + frames);
        } else if (frames > 0) {
            capture.samples.insert(capture.samples.end(), static_cast<size_t>(frames), 0.0f);
        }
        if (frames > 0 && time.now > 0) {
            capture.blocks.push_back({.firstFrame = first, .playedNs = time.now, .frames = frames,
                                      .delay = time.delay});
        }
        pw_stream_queue_buffer(capture.stream, buffer);
        ++taken;
    }
    if (taken > 1) {
        ++capture.sharedCycles;  // several buffers on one cycle's time: should not happen
    }
    if (taken > 0) {
        capture.lastNow = time.now;
        capture.receiving.store(true);
    }
}

pw_stream_events makeEvents() {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = onStateChanged;
    events.param_changed = onParamChanged;
    events.process = onProcess;
    return events;
}

const pw_stream_events kEvents = makeEvents();

void onQuit(void* data, int) { pw_main_loop_quit(static_cast<GraphCapture*>(data)->loop); }

// Prints "ready" from the main loop once buffers come in.
void onPoll(void* data, uint64_t) {
    auto& capture = *static_cast<GraphCapture*>(data);
    if (!capture.readyPrinted && capture.receiving.load() && capture.rate.load() > 0) {
        capture.readyPrinted = true;
        std::printf("ready\n");
        std::fflush(stdout);
    }
}

void summarize(const GraphCapture& capture) {
    const int32_t rate = capture.rate.load();
    std::map<int32_t, int64_t> quanta;
    int64_t missed = 0;
    double worstGapMs = 0.0;
    std::map<int64_t, int64_t> delays;
    for (size_t k = 0; k < capture.blocks.size(); ++k) {
        const Block& block = capture.blocks[k];
        ++quanta[block.frames];
        ++delays[block.delay];
        if (k > 0 && rate > 0) {
            const Block& before = capture.blocks[k - 1];
            const double expected = static_cast<double>(before.frames) * 1e9 / rate;
            const auto gap = static_cast<double>(block.playedNs - before.playedNs);
            if (gap > expected * 1.5) {
                ++missed;
                worstGapMs = std::max(worstGapMs, (gap - expected) * 1e-6);
            }
        }
    }
    std::fprintf(stderr, "monitor_capture_graph: %zu buffers at %d Hz, quanta", capture.blocks.size(), rate);
    for (const auto& [frames, count] : quanta) {
        std::fprintf(stderr, " %d x%" PRId64, frames, count);
    }
    std::fprintf(stderr, "; delay");
    for (const auto& [delay, count] : delays) {
        std::fprintf(stderr, " %" PRId64 " x%" PRId64, delay, count);
    }
    std::fprintf(stderr, "; %" PRId64 " late cycles (worst %.1f ms), %" PRId64 " shared\n", missed, worstGapMs,
                 capture.sharedCycles);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: monitor_capture_graph OUT\n");
        return 2;
    }
    const std::string out = argv[1];
    pw_init(&argc, &argv);
    GraphCapture capture;
    capture.samples.reserve(static_cast<size_t>(48000) * 600);  // the data thread should not reallocate
    capture.blocks.reserve(static_cast<size_t>(600) * 48000 / 64);
    capture.loop = pw_main_loop_new(nullptr);
    pw_loop* loop = pw_main_loop_get_loop(capture.loop);
    pw_loop_add_signal(loop, SIGINT, onQuit, &capture);
    pw_loop_add_signal(loop, SIGTERM, onQuit, &capture);
    spa_source* poll = pw_loop_add_timer(loop, onPoll, &capture);
    timespec every{.tv_sec = 0, .tv_nsec = 10000000};
    pw_loop_update_timer(loop, poll, &every, &every, false);

    pw_properties* props = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture",
                                             PW_KEY_MEDIA_ROLE, "Production", PW_KEY_STREAM_CAPTURE_SINK, "true",
                                             PW_KEY_NODE_NAME, "brevandel-mark-capture", nullptr);
    capture.stream = pw_stream_new_simple(loop, "monitor", props, &kEvents, &capture);
    if (capture.stream == nullptr) {
        std::fprintf(stderr, "monitor_capture_graph: no PipeWire server\n");
        return 1;
    }
    uint8_t podBuffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(podBuffer, sizeof podBuffer);
    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_F32;
    info.channels = 1;
    info.position[0] = SPA_AUDIO_CHANNEL_MONO;
    const spa_pod* params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
    const auto flags = static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                                    PW_STREAM_FLAG_RT_PROCESS);
    if (pw_stream_connect(capture.stream, PW_DIRECTION_INPUT, PW_ID_ANY, flags, params, 1) < 0) {
        std::fprintf(stderr, "monitor_capture_graph: the stream could not connect\n");
        return 1;
    }
    pw_main_loop_run(capture.loop);
    pw_stream_disconnect(capture.stream);  // the data thread is done with the buffers after this
    const int32_t rate = capture.rate.load();
    summarize(capture);
    std::FILE* raw = std::fopen((out + ".f32").c_str(), "wb");
    std::FILE* times = std::fopen((out + ".times").c_str(), "w");
    if (raw == nullptr || times == nullptr) {
        return 1;
    }
    std::fwrite(capture.samples.data(), sizeof(float), capture.samples.size(), raw);
    std::fprintf(times, "rate %d\n", rate);
    for (const Block& block : capture.blocks) {
        std::fprintf(times, "%" PRId64 " %" PRId64 "\n", block.firstFrame, block.playedNs);
    }
    std::fclose(raw);
    std::fclose(times);
    pw_stream_destroy(capture.stream);
    pw_main_loop_destroy(capture.loop);
    pw_deinit();
    return 0;
}
