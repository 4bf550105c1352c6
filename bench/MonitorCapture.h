// A capture of the default sink's monitor through libpulse for the mark benchmarks: every
// frame received, each block stamped with the monotonic time its first frame was played
// (the time it arrived less the record stream's own latency). Needs a sink whose monitor
// carries only the sound being measured (the benchmarks start a private server). Bench only.
#pragma once

#include <pulse/pulseaudio.h>
#include <time.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct CapturedBlock {
    int64_t firstFrame = 0;  // capture frame of the block's first frame
    double playedAt = NAN;   // monotonic seconds that frame was played; nan when unknown
};

struct Capture {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    int32_t rate = 0;                 // Hz of the monitor
    std::string monitor;              // source name
    std::vector<float> samples;       // mono capture, every frame received
    std::vector<CapturedBlock> blocks;
    std::vector<double> latencyMs;    // the record stream's latency at each block
};

void onContextState(pa_context*, void* data) {
    pa_threaded_mainloop_signal(static_cast<Capture*>(data)->loop, 0);
}

void onStreamState(pa_stream*, void* data) {
    pa_threaded_mainloop_signal(static_cast<Capture*>(data)->loop, 0);
}

void onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* data) {
    auto& capture = *static_cast<Capture*>(data);
    if (eol == 0 && info != nullptr) {
        capture.rate = static_cast<int32_t>(info->sample_spec.rate);
        capture.monitor = info->monitor_source_name != nullptr ? info->monitor_source_name : "";
    }
    pa_threaded_mainloop_signal(capture.loop, 0);
}

void onRead(pa_stream* stream, size_t, void* data) {
    auto& capture = *static_cast<Capture*>(data);
    while (pa_stream_readable_size(stream) > 0) {
        const void* bytes = nullptr;
        size_t length = 0;
        if (pa_stream_peek(stream, &bytes, &length) < 0 || length == 0) {
            return;
        }
        // The latency belongs to the first unread frame, the one this block starts with.
        pa_usec_t latency = 0;
        int negative = 0;
        const bool known = pa_stream_get_latency(stream, &latency, &negative) == 0;
        const double now = monotonicSeconds();
        const double seconds = static_cast<double>(latency) * 1e-6 * (negative != 0 ? -1.0 : 1.0);
        const auto first = static_cast<int64_t>(capture.samples.size());
        const size_t frames = length / sizeof(float);
        if (bytes != nullptr) {
            const auto* values = static_cast<const float*>(bytes);
            capture.samples.insert(capture.samples.end(), values, values + frames);
        } else {
            capture.samples.insert(capture.samples.end(), frames, 0.0f);  // a hole in the stream
        }
        capture.blocks.push_back({.firstFrame = first, .playedAt = known ? now - seconds : NAN});
        if (known) {
            capture.latencyMs.push_back(seconds * 1000.0);
        }
        pa_stream_drop(stream);
    }
}

// Connects to the default server and starts recording the default sink's monitor in
// small fragments; false when the server or the sink cannot be reached.
bool startCapture(Capture& capture) {
    capture.loop = pa_threaded_mainloop_new();
    if (capture.loop == nullptr) {
        return false;
    }
    capture.context = pa_context_new(pa_threaded_mainloop_get_api(capture.loop), "brevandel mark capture");
    pa_context_set_state_callback(capture.context, onContextState, &capture);
    if (pa_context_connect(capture.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(capture.loop) < 0) {
        return false;
    }
    pa_threaded_mainloop_lock(capture.loop);
    pa_context_state_t state = PA_CONTEXT_UNCONNECTED;
    while ((state = pa_context_get_state(capture.context)) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(state)) {
        pa_threaded_mainloop_wait(capture.loop);
    }
    bool ok = state == PA_CONTEXT_READY;
    if (ok) {
        pa_operation* op = pa_context_get_sink_info_by_name(capture.context, "@DEFAULT_SINK@", onSinkInfo, &capture);
        while (op != nullptr && pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
            pa_threaded_mainloop_wait(capture.loop);
        }
        if (op != nullptr) {
            pa_operation_unref(op);
        }
        ok = capture.rate > 0 && !capture.monitor.empty();
    }
    if (ok) {
        const pa_sample_spec spec{.format = PA_SAMPLE_FLOAT32NE, .rate = static_cast<uint32_t>(capture.rate), .channels = 1};
        capture.stream = pa_stream_new(capture.context, "monitor", &spec, nullptr);
        pa_stream_set_state_callback(capture.stream, onStreamState, &capture);
        pa_stream_set_read_callback(capture.stream, onRead, &capture);
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.fragsize = static_cast<uint32_t>(capture.rate / 500 * sizeof(float));  // 2 ms
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                                          PA_STREAM_AUTO_TIMING_UPDATE);
        ok = pa_stream_connect_record(capture.stream, capture.monitor.c_str(), &attr, flags) == 0;
        pa_stream_state_t streamState = PA_STREAM_UNCONNECTED;
        while (ok && (streamState = pa_stream_get_state(capture.stream)) != PA_STREAM_READY &&
               PA_STREAM_IS_GOOD(streamState)) {
            pa_threaded_mainloop_wait(capture.loop);
        }
        ok = ok && streamState == PA_STREAM_READY;
    }
    pa_threaded_mainloop_unlock(capture.loop);
    return ok;
}

void stopCapture(Capture& capture) {
    if (capture.loop == nullptr) {
        return;
    }
    pa_threaded_mainloop_stop(capture.loop);
    if (capture.stream != nullptr) {
        pa_stream_disconnect(capture.stream);
        pa_stream_unref(capture.stream);
    }
    if (capture.context != nullptr) {
        pa_context_disconnect(capture.context);
        pa_context_unref(capture.context);
    }
    pa_threaded_mainloop_free(capture.loop);
}

}  // namespace
