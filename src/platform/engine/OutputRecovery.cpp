// The loss of the output and its reopening (OutputRecovery.h). The output in use changes only
// here, on the logic thread: the lost one is closed from here (never from its own thread, which
// the close joins), and the one opened again is adopted here. The reopening thread takes no
// lock of the engine: opening an output is independent of the one in use, which is the held
// output by then.
#include "OutputRecovery.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "AudioMixer.h"
#include "AudioOutput.h"
#include "AudioOutputClock.h"
#include "EngineState.h"
#include "MonotonicClock.h"
#include "OutputChoice.h"

using namespace engine_state;

namespace {

constexpr std::chrono::milliseconds kReopenEvery{1000};

// The held output: no device, no thread; its lock is a plain mutex.
std::mutex heldMutex;
bool openHeld(int32_t, AudioOutputFormat&) { return false; }
void closeHeld() {}
void lockHeld() { heldMutex.lock(); }
void unlockHeld() { heldMutex.unlock(); }
void setHeldIdle(bool) {}
void readHeldClock() {}

const AudioOutputDriver heldOutput = {.name = "none",
                                      .asked = {nullptr, nullptr},
                                      .prepare = nullptr,
                                      .open = openHeld,
                                      .close = closeHeld,
                                      .lock = lockHeld,
                                      .unlock = unlockHeld,
                                      .setIdle = setHeldIdle,
                                      .readClock = readHeldClock};

// The reopening thread: the first output of the choice that opens, tried at once and then
// every kReopenEvery until one opens or the engine ends.
void reopenOutputs(int32_t frequency) {
    OutputReopen& reopen = engine.reopen;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(reopen.mutex);
            if (reopen.stopping) return;
        }
        std::array<const AudioOutputDriver*, kMostOutputs> candidates{};
        const int32_t count = outputChoice(candidates);
        for (int32_t i = 0; i < count; ++i) {
            const AudioOutputDriver* candidate = candidates[static_cast<size_t>(i)];
            AudioOutputFormat format;
            if (candidate->open(frequency, format)) {
                reopen.format = format;
                reopen.opened.store(candidate, std::memory_order_release);
                engine.outputChanged.store(true, std::memory_order_release);
                return;
            }
        }
        std::unique_lock<std::mutex> lock(reopen.mutex);
        if (reopen.wake.wait_for(lock, kReopenEvery, [&reopen] { return reopen.stopping; })) return;
    }
}

void startReopening() {
    OutputReopen& reopen = engine.reopen;
    {
        std::lock_guard<std::mutex> lock(reopen.mutex);
        reopen.stopping = false;
    }
    // std::thread reports a refused thread only by throwing; the engine then stays held.
    try {
        reopen.worker = std::thread(reopenOutputs, engine.frequency);
    } catch (const std::exception&) {
    }
}

void stopReopening() {
    OutputReopen& reopen = engine.reopen;
    {
        std::lock_guard<std::mutex> lock(reopen.mutex);
        reopen.stopping = true;
    }
    reopen.wake.notify_all();
    if (reopen.worker.joinable()) reopen.worker.join();
}

// The device frame heard at ns by the clock, never before what was answered already.
double frameHeardThen(int64_t ns) {
    double frame = engine.lastEstimate;
    if (frameHeardAt(engine.clock, ns, engine.format.frequency, frame)) frame = std::max(frame, engine.lastEstimate);
    return frame;
}

// Holds every playing stream paused where it was heard at lostNs (under the lost output's lock,
// its thread may still be running), then closes the output and puts the held one in its place.
// After a move the streams held here are marked to play on once an output is taken.
void holdLostOutput(int64_t lostNs, bool moved) {
    {
        OutputLock lock;
        const double frame = frameHeardThen(lostNs);
        for (EngineStream& stream : engine.streams) {
            if (stream.handle == 0 || stream.decoding || stream.state != StreamState::playing) continue;
            // The held run starts at the loss, or just after a run begun since (runs never go back).
            const RunStart& newest = stream.runs.slots[static_cast<size_t>(stream.runs.newest)];
            const int64_t ns = stream.runs.count > 0 ? std::max(lostNs, newest.ns) : lostNs;
            int64_t sample = stream.restartSample;
            if (!stream.heldByDevice) {
                const double heard = heardSample(stream, frame, ns);
                if (stream.state != StreamState::playing) continue;  // it had run to its end
                sample = std::min(static_cast<int64_t>(std::floor(heard)), stream.length);
            }
            stream.state = StreamState::paused;
            stream.heldByDevice = false;
            stream.resumeAtAdoption = moved;
            restartAt(stream, sample, ns);
        }
    }
    engine.output->close();  // joins the output's threads: no report comes from it after this
    engine.output = &heldOutput;
    engine.lostNs.store(0, std::memory_order_release);
    startReopening();
}

// Takes an output opened again, idle: its format, a new clock from its frame 0 and every
// stream's run started afresh where it is held (the resampler and the anchors anew). A stream
// held by a move and still paused there plays on, as BASS_ChannelPlay would start it.
void adoptOutput(const AudioOutputDriver* output, const AudioOutputFormat& format) {
    engine.output = output;
    OutputLock lock;
    engine.format = format;
    engine.mix.assign(static_cast<size_t>(format.bufferFrames), 0.0f);
    engine.render.assign(static_cast<size_t>(format.bufferFrames), 0.0f);
    engine.handed = 0;
    clearClock(engine.clock);
    engine.lastEstimate = 0.0;
    engine.audibleEnd = 0;
    engine.idle = true;  // every output opens idle
    const int64_t ns = monotonicNanoseconds();
    bool resumed = false;
    for (EngineStream& stream : engine.streams) {
        if (stream.handle == 0 || stream.decoding) continue;
        if (stream.resumeAtAdoption && stream.state == StreamState::paused && stream.restartSample < stream.length) {
            stream.state = StreamState::playing;
            stream.heldByDevice = !engine.outputRunning;
            resumed = true;
        }
        stream.resumeAtAdoption = false;
        clearAnchors(stream.anchors);
        restartAt(stream, stream.restartSample, ns);
    }
    if (resumed && engine.outputRunning) wakeOutput();
}

void changeOutput() {
    if (!engine.outputChanged.exchange(false, std::memory_order_acq_rel) || !engine.initialised) return;
    const int64_t lostNs = engine.lostNs.load(std::memory_order_acquire);
    if (lostNs != 0 && engine.output != &heldOutput) {
        holdLostOutput(lostNs, engine.outputMoved.exchange(false, std::memory_order_acq_rel));
        return;
    }
    OutputReopen& reopen = engine.reopen;
    const AudioOutputDriver* opened = reopen.opened.exchange(nullptr, std::memory_order_acq_rel);
    if (opened == nullptr) return;
    if (reopen.worker.joinable()) reopen.worker.join();  // it ends once it has handed the output over
    if (engine.lostNs.load(std::memory_order_acquire) != 0) {
        // Lost again before it was taken: closed, and tried again (the streams a move held
        // stay marked to play on).
        opened->close();
        engine.outputMoved.store(false, std::memory_order_release);
        engine.lostNs.store(0, std::memory_order_release);
        startReopening();
        return;
    }
    adoptOutput(opened, reopen.format);
}

}  // namespace

void engine_state::followOutput() {
    if (engine.outputChanged.load(std::memory_order_relaxed)) changeOutput();
}

bool engine_state::outputHeld() { return engine.output == &heldOutput; }

void engine_state::endOutputRecovery() {
    stopReopening();
    engine.outputMoved.store(false, std::memory_order_release);
    if (const AudioOutputDriver* opened = engine.reopen.opened.exchange(nullptr, std::memory_order_acq_rel)) {
        opened->close();
    }
}
