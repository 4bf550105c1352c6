// The system's own output on Linux: a libpulse playback stream of the engine's own, which
// PulseAudio and PipeWire's PulseAudio server both serve. The server asks for data on the
// threaded main loop's thread and the engine renders it there; the heard frame comes from
// the stream's own timing (moved on between the server's updates): what the server read of
// the stream less what its sink still holds. Corked while nothing plays (after the first play;
// before it, the stream is left unfilled). A context or stream that fails once open (the server
// gone) is reported to the engine as the output's loss.
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "AudioOutput.h"
#include "MonotonicClock.h"

namespace {

constexpr int32_t kChannels = 2;
constexpr int32_t kFrameBytes = kChannels * 4;  // 32-bit float
constexpr int32_t kChunkFrames = 512;           // the engine's render chunk
// What the server keeps queued: enough for PipeWire's usual 21 ms quantum with room to spare,
// small enough that a seek or a pause is heard soon. The heard position does not depend on it.
// Refills are asked for 15 ms at a time: each request wakes the loop's thread. With
// ADJUST_LATENCY the server gives its sink (target - 2 x request) / 2 of it, here 10 ms; a
// request of half the target left the sink nothing, and the server then ran its sink at its
// shortest latency (0.5 ms on the null sink), at about 10 % of a core.
constexpr double kTargetSeconds = 0.050;
constexpr double kRequestSeconds = 0.015;
constexpr int64_t kTimingEvery = 50000000;  // ns

struct PulseOutput {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    int32_t rate = 0;   // Hz
    bool idle = true;   // corked; the server's requests are not filled
    int64_t timingTaken = 0;  // wall-clock ns of the newest timing
    int64_t timingNs = 0;     // the same on the monotonic clock
    double timingFrame = 0.0; // the frame heard then
    bool timingPlaying = false;
    int64_t timingAsked = 0;  // monotonic ns of the last timing asked for
};

PulseOutput pulse;
// Opened and not being closed: a failure is then the output's loss, not a failed open. Under
// the loop's lock; atomic as the open and the close set it from another thread.
std::atomic<bool> pulseOpen{false};

void onContextState(pa_context* context, void*) {
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) && pulseOpen.load()) reportOutputLost();
    pa_threaded_mainloop_signal(pulse.loop, 0);
}

void onStreamState(pa_stream* stream, void*) {
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)) && pulseOpen.load()) reportOutputLost();
    pa_threaded_mainloop_signal(pulse.loop, 0);
}

// The heard frame from the server's timing of the stream at the moment it was taken: what the
// server had read of the stream less what its sink still held; moved on from there at the
// stream's rate while it plays (not corked, not starved). Reported at every fill and every
// position asked, so that each reading carries the frames written by then. libpulse's own
// interpolation is not used: it runs past what was written when a sink reads in large blocks.
void readPulseClock() {
    const pa_timing_info* timing = pa_stream_get_timing_info(pulse.stream);
    if (timing == nullptr || timing->read_index_corrupt != 0) {
        return;
    }
    const int64_t now = monotonicNanoseconds();
    const int64_t taken = static_cast<int64_t>(timing->timestamp.tv_sec) * 1000000000 +
                          static_cast<int64_t>(timing->timestamp.tv_usec) * 1000;
    if (taken != pulse.timingTaken) {
        pulse.timingTaken = taken;
        // The timestamp is on the wall clock; the engine's clock is monotonic.
        timespec wall{};
        clock_gettime(CLOCK_REALTIME, &wall);
        const int64_t age = static_cast<int64_t>(wall.tv_sec) * 1000000000 + wall.tv_nsec - taken;
        pulse.timingNs = now - std::max<int64_t>(age, 0);
        pulse.timingFrame = static_cast<double>(timing->read_index) / kFrameBytes -
                            static_cast<double>(timing->sink_usec) * 1e-6 * pulse.rate;
        pulse.timingPlaying = timing->playing != 0;
    }
    const bool advancing = pulse.timingPlaying && pa_stream_is_corked(pulse.stream) == 0;
    const double since = advancing ? static_cast<double>(now - pulse.timingNs) * 1e-9 * pulse.rate : 0.0;
    reportClock(now, pulse.timingFrame + since, advancing);
}

// Asks the server for a fresh timing every kTimingEvery while the stream is filled, on top of
// libpulse's own updates, which grow a second and more apart.
void askForTiming() {
    const int64_t now = monotonicNanoseconds();
    if (now - pulse.timingAsked < kTimingEvery) {
        return;
    }
    pulse.timingAsked = now;
    if (pa_operation* asked = pa_stream_update_timing_info(pulse.stream, nullptr, nullptr); asked != nullptr) {
        pa_operation_unref(asked);
    }
}

// Fills what the server asks for (under the lock): the main loop's thread on a request, the
// logic thread when the stream is uncorked.
void fill() {
    if (pulse.idle || pulse.stream == nullptr) {
        return;
    }
    size_t writable = pa_stream_writable_size(pulse.stream);
    while (writable != static_cast<size_t>(-1) && writable >= static_cast<size_t>(kFrameBytes) && !pulse.idle) {
        void* data = nullptr;
        size_t length = writable;
        if (pa_stream_begin_write(pulse.stream, &data, &length) < 0 || data == nullptr) {
            return;
        }
        length = std::min(length, writable) / kFrameBytes * kFrameBytes;
        if (length == 0) {
            pa_stream_cancel_write(pulse.stream);
            return;
        }
        renderOutput(static_cast<uint8_t*>(data), static_cast<int32_t>(length / kFrameBytes));
        if (pa_stream_write(pulse.stream, data, length, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            return;
        }
        writable -= length;
    }
    askForTiming();
    readPulseClock();
}

void onWrite(pa_stream*, size_t, void*) { fill(); }

void releasePulse() {
    if (pulse.loop != nullptr) {
        pa_threaded_mainloop_lock(pulse.loop);
        pulseOpen.store(false);  // the disconnects below are no loss
        pa_threaded_mainloop_unlock(pulse.loop);
        pa_threaded_mainloop_stop(pulse.loop);  // joins the loop's thread
    }
    if (pulse.stream != nullptr) {
        pa_stream_disconnect(pulse.stream);
        pa_stream_unref(pulse.stream);
    }
    if (pulse.context != nullptr) {
        pa_context_disconnect(pulse.context);
        pa_context_unref(pulse.context);
    }
    if (pulse.loop != nullptr) {
        pa_threaded_mainloop_free(pulse.loop);
    }
    pulse = PulseOutput{};
}

// Connects and waits for the context (under the lock); false when no server answers.
bool connectContext() {
    pa_context_set_state_callback(pulse.context, onContextState, nullptr);
    if (pa_context_connect(pulse.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        return false;
    }
    pa_context_state_t state = PA_CONTEXT_UNCONNECTED;
    while ((state = pa_context_get_state(pulse.context)) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(state)) {
        pa_threaded_mainloop_wait(pulse.loop);
    }
    return state == PA_CONTEXT_READY;
}

// Makes the playback stream and waits until it is ready (under the lock). It starts uncorked
// but unfilled, so that the sink takes its latency at once: a timer-driven sink that was
// idle (PulseAudio's null sink) renders in blocks of up to 2 s and adopts a stream's latency
// only at the end of the block under way, which a stream started corked would first meet at
// its first play. It is corked once something has played and been heard.
bool connectStream(int32_t frequency) {
    const pa_sample_spec spec{.format = PA_SAMPLE_FLOAT32NE, .rate = static_cast<uint32_t>(frequency),
                              .channels = kChannels};
    pulse.stream = pa_stream_new(pulse.context, "Playback", &spec, nullptr);
    if (pulse.stream == nullptr) {
        return false;
    }
    pa_stream_set_state_callback(pulse.stream, onStreamState, nullptr);
    pa_stream_set_write_callback(pulse.stream, onWrite, nullptr);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(static_cast<int32_t>(frequency * kTargetSeconds) * kFrameBytes);
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(static_cast<int32_t>(frequency * kRequestSeconds) * kFrameBytes);
    attr.fragsize = static_cast<uint32_t>(-1);
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                                      PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(pulse.stream, nullptr, &attr, flags, nullptr, nullptr) < 0) {
        return false;
    }
    pa_stream_state_t state = PA_STREAM_UNCONNECTED;
    while ((state = pa_stream_get_state(pulse.stream)) != PA_STREAM_READY && PA_STREAM_IS_GOOD(state)) {
        pa_threaded_mainloop_wait(pulse.loop);
    }
    if (state != PA_STREAM_READY) {
        return false;
    }
    return true;
}

bool openPulse(int32_t frequency, AudioOutputFormat& format) {
    pulse.loop = pa_threaded_mainloop_new();
    if (pulse.loop == nullptr) {
        return false;
    }
    pulse.context = pa_context_new(pa_threaded_mainloop_get_api(pulse.loop), "Brevandel");
    if (pulse.context == nullptr || pa_threaded_mainloop_start(pulse.loop) < 0) {
        releasePulse();
        return false;
    }
    pulse.rate = frequency;
    pulse.idle = true;
    pa_threaded_mainloop_lock(pulse.loop);
    const bool ready = connectContext() && connectStream(frequency);
    pulseOpen.store(ready);
    pa_threaded_mainloop_unlock(pulse.loop);
    if (!ready) {
        releasePulse();
        return false;
    }
    format = {.frequency = frequency, .channels = kChannels, .bytesPerSample = 4, .bufferFrames = kChunkFrames};
    return true;
}

void closePulse() { releasePulse(); }

void lockPulse() { pa_threaded_mainloop_lock(pulse.loop); }

void unlockPulse() { pa_threaded_mainloop_unlock(pulse.loop); }

void setPulseIdle(bool idle) {
    pulse.idle = idle;
    if (pa_operation* done = pa_stream_cork(pulse.stream, idle ? 1 : 0, nullptr, nullptr); done != nullptr) {
        pa_operation_unref(done);
    }
    // The server asked while corked and got nothing; what it wants now is written here.
    fill();
}

void preparePulse() {
    // libpulse prints its errors on stderr unless told to send them to the system log; it
    // reads this when it first logs, in SDL's use of it as in ours.
    setenv("PULSE_LOG_SYSLOG", "1", 1);
}

}  // namespace

const AudioOutputDriver pulseOutput = {.name = "pulse",
                                       .asked = {"pulseaudio", "pipewire"},
                                       .prepare = preparePulse,
                                       .open = openPulse,
                                       .close = closePulse,
                                       .lock = lockPulse,
                                       .unlock = unlockPulse,
                                       .setIdle = setPulseIdle,
                                       .readClock = readPulseClock};
