// The system's own output on PipeWire: a native pw_stream of the engine's own to the default
// sink. The graph asks for one quantum a cycle and the engine renders it on the thread loop's
// thread, under the loop's lock; the heard frame comes from the graph's cycle time. Inactive
// while nothing plays. Opens only where a PipeWire daemon answers and serves an audio sink, so
// that elsewhere the libpulse output is tried next. A daemon gone once open is the output's loss.
#include <pipewire/pipewire.h>
#include <spa/node/io.h>
#include <spa/param/audio/format-utils.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "AudioOutput.h"
#include "MonotonicClock.h"

namespace {

constexpr int32_t kChannels = 2;
constexpr int32_t kFrameBytes = kChannels * 4;  // 32-bit float
constexpr int32_t kChunkFrames = 512;           // the engine's render chunk
// The graph's quantum we ask for (another client may ask for less). A buffer rendered in one
// cycle waits in the stream for the next and is played in the one after, so the engine renders
// two quanta (43 ms) ahead of the listener, under the 50 ms the libpulse stream keeps queued:
// a seek or a pause is heard as soon. A cycle every 21 ms costs the editor little, where the
// pulse stream on pipewire-pulse drove 5 ms cycles.
constexpr const char* kNodeLatency = "1024/48000";
// Every wait of the open: a daemon that answers at all answers within milliseconds.
constexpr int64_t kOpenWaitNs = 2000000000;

struct PipewireOutput {
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_registry* registry = nullptr;
    pw_stream* stream = nullptr;
    spa_hook coreListener{};
    spa_hook registryListener{};
    spa_hook streamListener{};
    spa_io_position* position = nullptr;  // the graph's cycle, from the stream's io
    int32_t rate = 0;           // Hz
    bool idle = true;           // inactive; the graph asks for nothing
    int syncSeq = -1;           // the registry sync under way
    bool synced = false;        // the registry has been listed
    bool audioSink = false;     // the daemon has a node of class Audio/Sink
    bool failed = false;        // the core reported an error during the open
    int64_t readingNs = 0;      // monotonic ns of the newest reading
    double readingFrame = 0.0;  // the device frame heard then
    bool haveReading = false;
};

PipewireOutput pipewire;
// Opened and not being closed: a failure is then the output's loss, not a failed open.
std::atomic<bool> pipewireOpen{false};
std::once_flag pipewireInit;

void initPipewire() {
    std::call_once(pipewireInit, [] {
        pw_init(nullptr, nullptr);
        // PipeWire logs on stderr at the level its configuration sets (a machine's client.conf
        // may raise it); the editor prints nothing there. PIPEWIRE_DEBUG still turns logs on.
        if (std::getenv("PIPEWIRE_DEBUG") == nullptr) pw_log_set_level(SPA_LOG_LEVEL_NONE);
    });
}

void onCoreDone(void*, uint32_t id, int seq) {
    if (id == PW_ID_CORE && seq == pipewire.syncSeq) {
        pipewire.synced = true;
        pw_thread_loop_signal(pipewire.loop, false);
    }
}

void onCoreError(void*, uint32_t id, int, int, const char*) {
    // The core's own error is the connection's end (the daemon gone: -EPIPE); a proxy's error
    // ends at most that proxy, and the stream reports its own through its state.
    if (id != PW_ID_CORE) return;
    pipewire.failed = true;
    if (pipewireOpen.load()) reportOutputLost();
    pw_thread_loop_signal(pipewire.loop, false);
}

const pw_core_events coreEvents = {
    .version = PW_VERSION_CORE_EVENTS, .info = nullptr, .done = onCoreDone, .ping = nullptr, .error = onCoreError,
    .remove_id = nullptr, .bound_id = nullptr, .add_mem = nullptr, .remove_mem = nullptr};

void onGlobal(void*, uint32_t, uint32_t, const char* type, uint32_t, const spa_dict* props) {
    if (props == nullptr || std::strcmp(type, PW_TYPE_INTERFACE_Node) != 0) return;
    const char* mediaClass = spa_dict_lookup(props, PW_KEY_MEDIA_CLASS);
    if (mediaClass != nullptr && std::strcmp(mediaClass, "Audio/Sink") == 0) pipewire.audioSink = true;
}

const pw_registry_events registryEvents = {
    .version = PW_VERSION_REGISTRY_EVENTS, .global = onGlobal, .global_remove = nullptr};

void onStreamState(void*, pw_stream_state, pw_stream_state state, const char*) {
    if ((state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED) && pipewireOpen.load()) {
        reportOutputLost();
    }
    pw_thread_loop_signal(pipewire.loop, false);
}

void onIoChanged(void*, uint32_t id, void* area, uint32_t size) {
    if (id == SPA_IO_Position) {
        pipewire.position = area != nullptr && size >= sizeof(spa_io_position) ? static_cast<spa_io_position*>(area)
                                                                             : nullptr;
    }
}

// The graph's quantum in ns: the cycle's duration at the graph's rate; without the graph's
// position, what the stream was asked for at its own rate.
int64_t quantumNs(uint32_t requested) {
    if (const spa_io_position* position = pipewire.position; position != nullptr) {
        const spa_io_clock& clock = position->clock;
        if (clock.rate.denom > 0 && clock.duration > 0) {
            return static_cast<int64_t>(clock.duration * clock.rate.num * 1000000000ull / clock.rate.denom);
        }
    }
    return static_cast<int64_t>(requested) * 1000000000 / pipewire.rate;
}

// Renders one buffer, under the loop's lock on its thread. The process runs off the graph's
// data thread, so the buffer queued here waits in the stream for the next cycle, and the sink
// plays a buffer in the cycle after the one that handed it over. From this cycle's time, its
// first frame is heard after what the stream queues (this buffer included), what its resampler
// holds, one quantum in the sink and the graph's delay to the device.
// The reading is reported at the present on the monotonic clock (the frame heard now): the
// cycle's own time may be older than a reading taken since by readClock, which would win.
void onProcess(void*) {
    if (pipewire.idle) return;
    pw_buffer* buffer = pw_stream_dequeue_buffer(pipewire.stream);
    if (buffer == nullptr) return;
    spa_data& data = buffer->buffer->datas[0];
    if (data.data == nullptr) {
        pw_stream_queue_buffer(pipewire.stream, buffer);
        return;
    }
    const auto room = static_cast<int32_t>(data.maxsize / kFrameBytes);
    const int32_t frames =
        std::min(buffer->requested > 0 ? static_cast<int32_t>(buffer->requested) : kChunkFrames * 2, room);
    const int64_t first = outputFramesHanded();
    renderOutput(static_cast<uint8_t*>(data.data), frames);
    data.chunk->offset = 0;
    data.chunk->stride = kFrameBytes;
    data.chunk->size = static_cast<uint32_t>(frames * kFrameBytes);
    buffer->size = static_cast<uint64_t>(frames);  // the stream's queued counts these, in frames
    pw_stream_queue_buffer(pipewire.stream, buffer);
    // Taken once the buffer is queued, so that queued counts it.
    pw_time time{};
    if (pw_stream_get_time_n(pipewire.stream, &time, sizeof time) != 0 || time.now <= 0) return;
    int64_t ahead = quantumNs(static_cast<uint32_t>(frames));
    if (time.rate.denom > 0) {
        ahead += time.delay * static_cast<int64_t>(time.rate.num) * 1000000000 / static_cast<int64_t>(time.rate.denom);
    }
    ahead += static_cast<int64_t>(time.queued + time.buffered) * 1000000000 / pipewire.rate;
    const int64_t now = monotonicNanoseconds();
    pipewire.readingNs = now;
    pipewire.readingFrame = static_cast<double>(first) - static_cast<double>(time.now + ahead - now) * 1e-9 * pipewire.rate;
    pipewire.haveReading = true;
    reportClock(now, pipewire.readingFrame, !pipewire.idle);
}

const pw_stream_events streamEvents = {.version = PW_VERSION_STREAM_EVENTS,
                                       .destroy = nullptr,
                                       .state_changed = onStreamState,
                                       .control_info = nullptr,
                                       .io_changed = onIoChanged,
                                       .param_changed = nullptr,
                                       .add_buffer = nullptr,
                                       .remove_buffer = nullptr,
                                       .process = onProcess,
                                       .drained = nullptr,
                                       .command = nullptr,
                                       .trigger_done = nullptr};

// The newest reading moved on to now while the stream plays; held while it is inactive.
void readPipewireClock() {
    if (!pipewire.haveReading) return;
    const int64_t now = monotonicNanoseconds();
    const double since = pipewire.idle ? 0.0 : static_cast<double>(now - pipewire.readingNs) * 1e-9 * pipewire.rate;
    reportClock(now, pipewire.readingFrame + since, !pipewire.idle);
}

// Waits on the loop (under its lock) until done() holds or the open's time is up.
template <typename Done>
bool waitOpen(timespec& deadline, Done done) {
    while (!done()) {
        if (pipewire.failed) return false;
        if (pw_thread_loop_timed_wait_full(pipewire.loop, &deadline) == -ETIMEDOUT) return done();
    }
    return true;
}

void releasePipewire() {
    if (pipewire.loop != nullptr) {
        pw_thread_loop_lock(pipewire.loop);
        pipewireOpen.store(false);  // the disconnects below are no loss
        pw_thread_loop_unlock(pipewire.loop);
        pw_thread_loop_stop(pipewire.loop);  // joins the loop's thread
    }
    if (pipewire.stream != nullptr) {
        spa_hook_remove(&pipewire.streamListener);
        pw_stream_destroy(pipewire.stream);
    }
    if (pipewire.registry != nullptr) {
        spa_hook_remove(&pipewire.registryListener);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(pipewire.registry));
    }
    if (pipewire.core != nullptr) {
        spa_hook_remove(&pipewire.coreListener);
        pw_core_disconnect(pipewire.core);
    }
    if (pipewire.context != nullptr) pw_context_destroy(pipewire.context);
    if (pipewire.loop != nullptr) pw_thread_loop_destroy(pipewire.loop);
    pipewire = PipewireOutput{};
}

// Lists the daemon's objects once (under the lock); true when one of them is an audio sink.
// A daemon that runs for screen sharing beside PulseAudio has none: the pulse output then
// plays, where this stream would wait for a sink forever.
bool servesAudio(timespec& deadline) {
    pipewire.registry = pw_core_get_registry(pipewire.core, PW_VERSION_REGISTRY, 0);
    if (pipewire.registry == nullptr) return false;
    pw_registry_add_listener(pipewire.registry, &pipewire.registryListener, &registryEvents, nullptr);
    pipewire.syncSeq = pw_core_sync(pipewire.core, PW_ID_CORE, 0);
    return waitOpen(deadline, [] { return pipewire.synced; }) && pipewire.audioSink;
}

// Makes the playback stream, inactive, and waits until it is linked (under the lock).
bool connectStream(int32_t frequency, timespec& deadline) {
    pw_properties* props = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback",
                                             PW_KEY_MEDIA_ROLE, "Production", PW_KEY_NODE_LATENCY, kNodeLatency,
                                             PW_KEY_NODE_NAME, "Brevandel", nullptr);
    pipewire.stream = pw_stream_new(pipewire.core, "Playback", props);
    if (pipewire.stream == nullptr) return false;
    pw_stream_add_listener(pipewire.stream, &pipewire.streamListener, &streamEvents, nullptr);
    uint8_t bytes[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(bytes, sizeof bytes);
    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_F32;
    info.rate = static_cast<uint32_t>(frequency);
    info.channels = kChannels;
    info.position[0] = SPA_AUDIO_CHANNEL_FL;
    info.position[1] = SPA_AUDIO_CHANNEL_FR;
    const spa_pod* params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
    const auto flags = static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                                    PW_STREAM_FLAG_INACTIVE);
    if (pw_stream_connect(pipewire.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, params, 1) < 0) return false;
    pw_stream_state state = PW_STREAM_STATE_CONNECTING;
    const bool linked = waitOpen(deadline, [&] {
        state = pw_stream_get_state(pipewire.stream, nullptr);
        return state == PW_STREAM_STATE_PAUSED || state == PW_STREAM_STATE_STREAMING ||
               state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED;
    });
    return linked && (state == PW_STREAM_STATE_PAUSED || state == PW_STREAM_STATE_STREAMING);
}

bool openPipewire(int32_t frequency, AudioOutputFormat& format) {
    initPipewire();
    pipewire.loop = pw_thread_loop_new("brevandel-pipewire", nullptr);
    if (pipewire.loop == nullptr) return false;
    pipewire.context = pw_context_new(pw_thread_loop_get_loop(pipewire.loop),
                                      pw_properties_new(PW_KEY_APP_NAME, "Brevandel", nullptr), 0);
    if (pipewire.context == nullptr || pw_thread_loop_start(pipewire.loop) < 0) {
        releasePipewire();
        return false;
    }
    pipewire.rate = frequency;
    pipewire.idle = true;
    pw_thread_loop_lock(pipewire.loop);
    timespec deadline{};
    pw_thread_loop_get_time(pipewire.loop, &deadline, kOpenWaitNs);
    // No daemon: the connect fails at once (the socket is not there or refuses).
    pipewire.core = pw_context_connect(pipewire.context, nullptr, 0);
    bool ready = pipewire.core != nullptr;
    if (ready) {
        pw_core_add_listener(pipewire.core, &pipewire.coreListener, &coreEvents, nullptr);
        ready = servesAudio(deadline) && connectStream(frequency, deadline);
    }
    pipewireOpen.store(ready);
    pw_thread_loop_unlock(pipewire.loop);
    if (!ready) {
        releasePipewire();
        return false;
    }
    format = {.frequency = frequency, .channels = kChannels, .bytesPerSample = 4, .bufferFrames = kChunkFrames};
    return true;
}

void closePipewire() { releasePipewire(); }

void lockPipewire() { pw_thread_loop_lock(pipewire.loop); }

void unlockPipewire() { pw_thread_loop_unlock(pipewire.loop); }

void setPipewireIdle(bool idle) {
    if (idle == pipewire.idle) return;
    if (idle && pipewire.haveReading) {
        // Held from here where it was heard: nothing audible is left when the engine rests.
        const int64_t now = monotonicNanoseconds();
        pipewire.readingFrame += static_cast<double>(now - pipewire.readingNs) * 1e-9 * pipewire.rate;
        pipewire.readingNs = now;
    }
    pipewire.idle = idle;
    pw_stream_set_active(pipewire.stream, !idle);
}

void preparePipewire() { initPipewire(); }

}  // namespace

const AudioOutputDriver pipewireOutput = {.name = "pipewire",
                                          .asked = {"pipewire", nullptr},
                                          .prepare = preparePipewire,
                                          .open = openPipewire,
                                          .close = closePipewire,
                                          .lock = lockPipewire,
                                          .unlock = unlockPipewire,
                                          .setIdle = setPipewireIdle,
                                          .readClock = readPipewireClock};
