// The server latency on libpulse, which PulseAudio and PipeWire's PulseAudio server both
// answer: a connection of its own on a threaded main loop that every 100 ms asks the server
// for this process's sink input (the stream SDL opened) and keeps its buffer latency plus
// its sink's latency.
#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "ServerLatency.h"

namespace {

constexpr pa_usec_t kReadingInterval = 100000;  // microseconds

struct Reader {
    bool started = false;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_time_event* timer = nullptr;
    std::string processId;                  // as the server's application.process.id shows it
    // Main loop thread only while started:
    uint32_t sinkInput = PA_INVALID_INDEX;  // ours once found; asked for by index from then on
    bool asking = false;                    // an answer is pending
    bool found = false;                     // the answer so far holds our sink input
    uint32_t foundIndex = PA_INVALID_INDEX;
    ServerLatencyReading foundReading{};     // its reading
    // Shared with the engine:
    std::mutex mutex;
    ServerLatencyReading latest;
    uint64_t serial = 0;                    // of the newest reading ever published
};

Reader reader;

void onSinkInput(pa_context*, const pa_sink_input_info* info, int eol, void*) {
    if (eol == 0 && info != nullptr) {
        const char* id = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
        // With more than one stream of this process, the newest is the engine's.
        if (id != nullptr && reader.processId == id && (!reader.found || info->index > reader.foundIndex)) {
            reader.found = true;
            reader.foundIndex = info->index;
            reader.foundReading.seconds = static_cast<double>(info->buffer_usec + info->sink_usec) * 1e-6;
        }
        return;
    }
    // The end of the answer, or a failure (the stream asked for by index is gone).
    reader.asking = false;
    if (!reader.found) {
        reader.sinkInput = PA_INVALID_INDEX;
        return;
    }
    reader.sinkInput = reader.foundIndex;
    std::lock_guard<std::mutex> hold(reader.mutex);
    reader.latest = reader.foundReading;
    reader.latest.serial = ++reader.serial;
}

void onTimer(pa_mainloop_api*, pa_time_event* timer, const struct timeval*, void*) {
    if (!reader.asking && pa_context_get_state(reader.context) == PA_CONTEXT_READY) {
        reader.found = false;
        reader.foundIndex = PA_INVALID_INDEX;
        pa_operation* asked =
            reader.sinkInput != PA_INVALID_INDEX
                ? pa_context_get_sink_input_info(reader.context, reader.sinkInput, onSinkInput, nullptr)
                : pa_context_get_sink_input_info_list(reader.context, onSinkInput, nullptr);
        if (asked != nullptr) {
            reader.asking = true;
            pa_operation_unref(asked);
        }
    }
    pa_context_rttime_restart(reader.context, timer, pa_rtclock_now() + kReadingInterval);
}

void release() {
    if (reader.timer != nullptr) {
        pa_threaded_mainloop_get_api(reader.loop)->time_free(reader.timer);
    }
    if (reader.context != nullptr) {
        pa_context_disconnect(reader.context);
        pa_context_unref(reader.context);
    }
    if (reader.loop != nullptr) {
        pa_threaded_mainloop_free(reader.loop);
    }
    reader.loop = nullptr;
    reader.context = nullptr;
    reader.timer = nullptr;
    reader.sinkInput = PA_INVALID_INDEX;
    reader.asking = false;
    reader.found = false;
    std::lock_guard<std::mutex> hold(reader.mutex);
    reader.latest = ServerLatencyReading{};
}

bool speaksToServer(const char* driver) {
    return driver != nullptr && (std::strcmp(driver, "pulseaudio") == 0 || std::strcmp(driver, "pipewire") == 0);
}

}  // namespace

void silenceServerLibrary() {
    // libpulse prints its errors on stderr unless told to send them to the system log; it
    // reads this when it first logs, in SDL's use of it as in ours.
    setenv("PULSE_LOG_SYSLOG", "1", 1);
}

void startServerLatency(const char* driver) {
    if (reader.started || !speaksToServer(driver)) {
        return;
    }
    // The mark-timing benchmark's switch, to measure the output without the correction.
    if (const char* setting = std::getenv("BREVANDEL_SERVER_LATENCY"); setting != nullptr && std::strcmp(setting, "off") == 0) {
        return;
    }
    reader.processId = std::to_string(getpid());
    reader.loop = pa_threaded_mainloop_new();
    if (reader.loop == nullptr) {
        return;
    }
    reader.context = pa_context_new(pa_threaded_mainloop_get_api(reader.loop), "Brevandel output latency");
    if (reader.context == nullptr ||
        pa_context_connect(reader.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        release();
        return;
    }
    reader.timer = pa_context_rttime_new(reader.context, pa_rtclock_now() + kReadingInterval / 10, onTimer, nullptr);
    if (reader.timer == nullptr || pa_threaded_mainloop_start(reader.loop) < 0) {
        release();
        return;
    }
    reader.started = true;
}

void stopServerLatency() {
    if (!reader.started) {
        return;
    }
    pa_threaded_mainloop_stop(reader.loop);  // joins the loop's thread
    release();
    reader.started = false;
}

ServerLatencyReading latestServerLatency() {
    std::lock_guard<std::mutex> hold(reader.mutex);
    return reader.latest;
}
