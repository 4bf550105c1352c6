// The monitor capture on PipeWire: a native input stream on the sink's monitor whose process
// runs on the graph's data thread (RT_PROCESS), so the time it reads is that of the cycle that
// carried the buffer, not of a later one a busy loop would see.
#include "GraphCapture.h"

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

#include <algorithm>
#include <atomic>

namespace {

// The PipeWire objects of one capture and what it has recorded. The process callback fills the
// vectors in capture without a lock, so only receiving, which is atomic, is read from outside
// while the stream runs.
struct CaptureState {
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* stream = nullptr;
    spa_hook listener{};
    MonitorCapture capture;
    std::atomic<bool> receiving{false};
};

// One instance for the whole process: the callback ignores its user data and reaches the stream
// through here.
CaptureState state;

void onProcess(void*) {
    pw_time time{};
    // A failed time query gives 0, which the test below rejects: the buffers of that call are
    // still drained and handed back, but nothing is recorded without a time.
    if (pw_stream_get_time_n(state.stream, &time, sizeof time) < 0) time.now = 0;
    MonitorCapture& capture = state.capture;
    while (pw_buffer* buffer = pw_stream_dequeue_buffer(state.stream)) {
        const spa_data& data = buffer->buffer->datas[0];
        const uint32_t offset = data.chunk != nullptr ? std::min(data.chunk->offset, data.maxsize) : 0;
        // Offset and size are clamped to the mapped memory: with maxsize 4096, offset 1024 and
        // size 4096, 3072 bytes remain, which is 768 mono frames.
        const uint32_t size = data.chunk != nullptr ? std::min(data.chunk->size, data.maxsize - offset) : 0;
        const size_t frames = size / sizeof(float);
        // Reserved ahead: the data thread does not allocate while the room lasts.
        if (frames > 0 && time.now > 0 && capture.samples.size() + frames <= capture.samples.capacity() &&
            capture.buffers.size() < capture.buffers.capacity()) {
            // Room in both vectors is checked before either grows, so a buffer is kept whole with
            // its record or not at all. firstFrame is the sample count before the insert.
            capture.buffers.push_back({.firstFrame = static_cast<int64_t>(capture.samples.size()),
                                       .playedNs = time.now, .delay = time.delay});
            if (data.data != nullptr) {
                const auto* values = static_cast<const float*>(SPA_PTROFF(data.data, offset, void));
                capture.samples.insert(capture.samples.end(), values, values + frames);
            } else {
                // Zeros stand in for a buffer without data, so that the sample count still matches
                // the frames recorded.
                capture.samples.insert(capture.samples.end(), frames, 0.0f);
            }
            state.receiving.store(true);
        }
        // Handed back even when nothing was kept, or the stream would run out of buffers to fill.
        pw_stream_queue_buffer(state.stream, buffer);
    }
}

pw_stream_events streamEvents() {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.process = onProcess;
    return events;
}

// The stream keeps a pointer to this table, so it has to outlive the stream.
const pw_stream_events events = streamEvents();

// Undoes the set-up from any stage, skipping what was never created. The loop stops first, and the
// stream goes before its core and context. The recorded capture is left alone.
void release() {
    if (state.loop != nullptr) pw_thread_loop_stop(state.loop);
    if (state.stream != nullptr) pw_stream_destroy(state.stream);
    if (state.core != nullptr) pw_core_disconnect(state.core);
    if (state.context != nullptr) pw_context_destroy(state.context);
    if (state.loop != nullptr) pw_thread_loop_destroy(state.loop);
    state.loop = nullptr;
    state.context = nullptr;
    state.core = nullptr;
    state.stream = nullptr;
}

}  // namespace

bool startMonitorCapture(int32_t seconds) {
    pw_init(nullptr, nullptr);
    state.capture = MonitorCapture{};
    state.receiving.store(false);
    // A buffer a cycle, and no cycle shorter than 64 frames.
    state.capture.samples.reserve(static_cast<size_t>(state.capture.rate) * static_cast<size_t>(seconds));
    // At 48000 Hz and 60 seconds this is room for 2880000 samples and 45000 buffers.
    state.capture.buffers.reserve(static_cast<size_t>(state.capture.rate) * static_cast<size_t>(seconds) / 64);
    state.loop = pw_thread_loop_new("monitor-capture", nullptr);
    if (state.loop == nullptr) return false;
    state.context = pw_context_new(pw_thread_loop_get_loop(state.loop), nullptr, 0);
    if (state.context == nullptr || pw_thread_loop_start(state.loop) < 0) {
        release();
        return false;
    }
    // The loop's thread is running from here on, so the core and stream are set up under its lock.
    pw_thread_loop_lock(state.loop);
    state.core = pw_context_connect(state.context, nullptr, 0);
    bool ok = state.core != nullptr;
    if (ok) {
        pw_properties* props = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                 PW_KEY_STREAM_CAPTURE_SINK, "true", nullptr);
        // The stream takes ownership of props, also when its creation fails.
        state.stream = pw_stream_new(state.core, "monitor capture", props);
        ok = state.stream != nullptr;
    }
    if (ok) {
        pw_stream_add_listener(state.stream, &state.listener, &events, nullptr);
        uint8_t bytes[1024];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(bytes, sizeof bytes);
        spa_audio_info_raw info{};
        info.format = SPA_AUDIO_FORMAT_F32;
        info.rate = static_cast<uint32_t>(state.capture.rate);
        info.channels = 1;
        info.position[0] = SPA_AUDIO_CHANNEL_MONO;
        // The format is built inside bytes, which must stay in scope until the connect call. With
        // one float channel a frame is one float, as the callback's division assumes.
        const spa_pod* params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
        const auto flags = static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                                        PW_STREAM_FLAG_RT_PROCESS);
        ok = pw_stream_connect(state.stream, PW_DIRECTION_INPUT, PW_ID_ANY, flags, params, 1) == 0;
    }
    pw_thread_loop_unlock(state.loop);
    // Only after the unlock: stopping the loop waits for its thread, which may need the lock to
    // finish.
    if (!ok) release();
    return ok;
}

bool monitorCaptureReceiving() { return state.receiving.load(); }

MonitorCapture stopMonitorCapture() {
    // The stream is destroyed before the vectors are moved out, so the callback can no longer
    // write to them.
    release();
    return std::move(state.capture);
}

// Finds the last buffer that starts at or before frame and counts on from its time at the nominal
// rate. With buffers starting at 0 and 1024, frame 1030 lies 6 frames into the second: its
// playedNs plus 125000 ns.
int64_t playedAt(const MonitorCapture& capture, int64_t frame) {
    const auto after = std::upper_bound(capture.buffers.begin(), capture.buffers.end(), frame,
                                        [](int64_t f, const CapturedBuffer& b) { return f < b.firstFrame; });
    // Covers a negative frame and a capture without buffers.
    if (after == capture.buffers.begin()) return -1;
    const CapturedBuffer& buffer = *(after - 1);
    // The last buffer has no successor to bound it, so it ends with the samples.
    const int64_t end = after == capture.buffers.end() ? static_cast<int64_t>(capture.samples.size()) : after->firstFrame;
    if (frame >= end) return -1;
    return buffer.playedNs + (frame - buffer.firstFrame) * 1000000000 / capture.rate;
}
