// Plays clicks through a native PipeWire playback stream (mono F32 at 48 kHz) to the default
// sink, each written at a chosen frame of the buffer filled in some cycle, and on exit prints
// one line per click, "WRITTEN_NS QUANTUM DELAY": that cycle's start (pw_stream_get_time_n's
// `now`) plus the click's frame in the buffer, on CLOCK_MONOTONIC; the buffer's frames; the
// stream's reported delay then (frames). With monitor_capture_graph recording the monitor,
// the difference between where it places each click and WRITTEN_NS is the time the graph
// takes from a stream's buffer to the sink (bench/graph_clicks_check.py). Bench only.
// Usage: graph_clicks SECONDS [QUANTUM [rt]]
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

#include <signal.h>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t kRate = 48000;

struct Written {
    int64_t ns;
    int32_t quantum;
    int64_t delay;
};

struct Clicks {
    pw_main_loop* loop = nullptr;
    pw_stream* stream = nullptr;
    int64_t startNs = 0;
    int64_t seconds = 0;
    int64_t cycles = 0;
    uint32_t seed = 12345;
    int64_t nextNs = 0;  // the earliest cycle to hold the next click
    std::vector<Written> written;
};

uint32_t nextRandom(Clicks& clicks) {
    clicks.seed = clicks.seed * 1664525u + 1013904223u;
    return clicks.seed >> 8;
}

void onProcess(void* data) {
    auto& clicks = *static_cast<Clicks*>(data);
    pw_buffer* buffer = pw_stream_dequeue_buffer(clicks.stream);
    if (buffer == nullptr) {
        return;
    }
    pw_time time{};
    pw_stream_get_time_n(clicks.stream, &time, sizeof time);
    spa_data& plane = buffer->buffer->datas[0];
    auto frames = static_cast<int32_t>(plane.maxsize / sizeof(float));
    if (buffer->requested > 0) {
        frames = std::min<int32_t>(frames, static_cast<int32_t>(buffer->requested));
    }
    auto* values = static_cast<float*>(plane.data);
    if (values != nullptr) {
        std::fill(values, values + frames, 0.0f);
        if (clicks.startNs == 0) {
            clicks.startNs = time.now;
            clicks.nextNs = time.now + 1000000000;  // let the links settle
        }
        if (time.now >= clicks.nextNs && frames > 0) {
            const auto at = static_cast<int32_t>(nextRandom(clicks) % static_cast<uint32_t>(frames));
            values[at] = 0.9f;
            clicks.written.push_back({time.now + static_cast<int64_t>(at) * 1000000000 / kRate, frames, time.delay});
            clicks.nextNs = time.now + 200000000 + static_cast<int64_t>(nextRandom(clicks) % 100000) * 1000;
        }
        if (clicks.startNs != 0 && time.now - clicks.startNs > clicks.seconds * 1000000000) {
            pw_main_loop_quit(clicks.loop);  // safe from the data thread: it only signals the loop
        }
    }
    plane.chunk->offset = 0;
    plane.chunk->stride = sizeof(float);
    plane.chunk->size = static_cast<uint32_t>(frames) * sizeof(float);
    pw_stream_queue_buffer(clicks.stream, buffer);
    ++clicks.cycles;
}

pw_stream_events makeEvents() {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.process = onProcess;
    return events;
}

const pw_stream_events kEvents = makeEvents();

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: graph_clicks SECONDS [QUANTUM [rt]]\n");
        return 2;
    }
    pw_init(&argc, &argv);
    Clicks clicks;
    clicks.seconds = std::atoi(argv[1]);
    const std::string quantum = argc > 2 ? argv[2] : "1024";
    const bool realtime = argc > 3 && std::strcmp(argv[3], "rt") == 0;
    clicks.loop = pw_main_loop_new(nullptr);
    pw_loop* loop = pw_main_loop_get_loop(clicks.loop);
    pw_properties* props = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback",
                                             PW_KEY_MEDIA_ROLE, "Music", nullptr);
    pw_properties_setf(props, PW_KEY_NODE_LATENCY, "%s/%d", quantum.c_str(), kRate);
    clicks.stream = pw_stream_new_simple(loop, "clicks", props, &kEvents, &clicks);
    uint8_t podBuffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(podBuffer, sizeof podBuffer);
    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_F32;
    info.channels = 1;
    info.rate = kRate;
    info.position[0] = SPA_AUDIO_CHANNEL_MONO;
    const spa_pod* params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
    auto flags = static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS);
    if (realtime) {
        flags = static_cast<pw_stream_flags>(flags | PW_STREAM_FLAG_RT_PROCESS);
    }
    if (clicks.stream == nullptr ||
        pw_stream_connect(clicks.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, params, 1) < 0) {
        std::fprintf(stderr, "graph_clicks: no PipeWire stream\n");
        return 1;
    }
    pw_main_loop_run(clicks.loop);
    pw_stream_disconnect(clicks.stream);
    for (const Written& click : clicks.written) {
        std::printf("%" PRId64 " %d %" PRId64 "\n", click.ns, click.quantum, click.delay);
    }
    std::fprintf(stderr, "graph_clicks: %zu clicks in %" PRId64 " cycles (%s process)\n", clicks.written.size(),
                 clicks.cycles, realtime ? "data-thread" : "main-loop");
    pw_stream_destroy(clicks.stream);
    pw_main_loop_destroy(clicks.loop);
    pw_deinit();
    return 0;
}
