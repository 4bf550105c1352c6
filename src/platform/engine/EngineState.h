// The engine's shared record: the streams, the output's format and clock, the decoded
// samples shared between streams and the pending load, with the functions that work on the
// record alone. Internal to the engine's core (the call shapes, the loader, the mixer);
// neither the decoders nor the outputs include it.
// Part of the audio engine (platform/engine): may use the system twins, never the window kit.
#pragma once

#include <samplerate.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AudioDecoder.h"
#include "AudioEngine.h"
#include "AudioOutput.h"
#include "AudioOutputClock.h"

namespace engine_state {

inline constexpr int32_t kStreamSlots = 64;  // the program needs two at most
inline constexpr int32_t kInputBlock = 1024; // samples handed to the resampler per pull

enum class StreamState { stopped, playing, paused };

struct EngineStream {
    BassHandle handle = 0;  // 0: slot free
    bool decoding = false;
    std::shared_ptr<const DecodedAudio> audio;
    const int16_t* samples = nullptr;
    int64_t length = 0;            // samples
    int32_t nativeRate = 0;        // Hz
    float rate = 0.0f;             // Hz, playback rate
    float volume = 1.0f;           // gain

    // Playback state, shared with the output's render under its lock.
    StreamState state = StreamState::stopped;
    bool heldByDevice = false;     // playing, but the output is stopped
    int64_t restartSample = 0;     // position while not playing; where rendering restarts
    bool needsReset = true;        // rendering restarts at restartSample
    bool copying = false;          // at the device rate from a whole sample: no resampler
    double renderSample = 0.0;     // source position of the next frame to render
    int64_t feedSample = 0;        // next sample handed to the resampler
    double ratio = 0.0;            // current conversion ratio, device / source frames
    bool sourceEnded = false;      // every sample has been rendered
    int64_t endDeviceFrame = 0;    // device frame just past the last sample, once ended
    float appliedVolume = 1.0f;    // gain at the end of the last buffer (for ramps)
    double lastHeard = 0.0;        // samples; the heard position never goes back
    bool resumeAtAdoption = false; // held by the output's move: plays again on the next output
    uint64_t run = 0;              // the current run (RunStart); grows at every restart
    RunHistory runs;               // the recent runs, for positions heard in the past
    AnchorRing anchors;
    SRC_STATE* resampler = nullptr;
    std::array<float, kInputBlock> input{};

    int64_t readSample = 0;        // decoding stream: next sample GetData reads
};

// A decode started by audioLoadBegin, running on a thread of its own until audioLoadFinish.
struct PendingLoad {
    std::thread worker;                     // joinable while a decode runs or awaits its finish
    bool active = false;                    // begun and not finished yet
    std::string path;
    BassDword flags = 0;
    std::shared_ptr<const DecodedAudio> shared;  // set at begin when the file was decoded already
    std::shared_ptr<DecodedAudio> audio;    // written only by the worker until it is joined
    bool decoded = false;                   // the worker's result, read after the join
    DecodeProgress progress;
    ~PendingLoad() {
        // A program that ends while loading still ends cleanly.
        if (worker.joinable()) worker.join();
    }
};

// The thread that opens an output again after the one in use was lost (OutputRecovery.h):
// started at the loss, joined when it has opened one or at BASS_Free.
struct OutputReopen {
    std::thread worker;
    std::mutex mutex;                 // guards stopping; the worker waits on wake between tries
    std::condition_variable wake;
    bool stopping = false;
    AudioOutputFormat format;         // of opened, written before it
    std::atomic<const AudioOutputDriver*> opened{nullptr};  // open and idle, for the logic thread
};

struct Engine {
    bool initialised = false;
    const AudioOutputDriver* output = nullptr;  // the one BASS_Init picked, or the one in its place
    int32_t frequency = 0;                      // Hz, as BASS_Init asked for it
    AudioOutputFormat format;
    bool outputRunning = false;
    float masterVolume = 1.0f;
    float appliedMaster = 1.0f;
    // Under the output's lock:
    ClockHistory clock;         // the output's readings of which frame was heard when
    double lastEstimate = 0.0;  // device frames; the heard frame now never goes back
    int64_t handed = 0;         // device frames rendered so far
    int64_t audibleEnd = 0;     // device frame just past the last chunk anything played in
    bool idle = true;           // the output was asked to rest
    std::vector<float> mix;     // one chunk of the mono mix
    std::vector<float> render;  // one stream's resampled chunk
    std::array<EngineStream, kStreamSlots> streams;
    BassHandle nextHandle = 1;
    std::map<std::string, std::weak_ptr<const DecodedAudio>> decoded;
    PendingLoad load;
    // From any thread: an output's loss (its monotonic ns, 0: none) or an output opened again;
    // the logic thread looks at them at the start of its calls (followOutput).
    std::atomic<int64_t> lostNs{0};
    std::atomic<bool> outputMoved{false};  // the loss is a move: playing streams play on
    std::atomic<bool> outputChanged{false};
    OutputReopen reopen;
};

extern Engine engine;  // one per process, as the calls have no engine argument

// Holds the output's lock for a scope.
class OutputLock {
public:
    OutputLock() { engine.output->lock(); }
    ~OutputLock() { engine.output->unlock(); }
    OutputLock(const OutputLock&) = delete;
    OutputLock& operator=(const OutputLock&) = delete;
};

/* a slot with no stream, or null when all are taken (under no lock: the logic thread only) */
EngineStream* freeSlot();
/* what BASS_StreamCreateFile accepts: a file name, nothing in memory, no offset or length */
bool fileRequestValid(BassBool inMemory, const void* file, BassQword offset, BassQword length);
/* the samples already decoded for path that a stream still holds, or null */
std::shared_ptr<const DecodedAudio> sharedDecode(const std::string& path);
/* registers a finished decode so that further streams on path share it; null when it failed */
std::shared_ptr<const DecodedAudio> keepDecode(const std::string& path, std::shared_ptr<DecodedAudio> audio,
                                               bool decoded);
/* ends a pending load: waits for its decode and gives its result, null when it failed */
std::shared_ptr<const DecodedAudio> endLoad(PendingLoad& load);

}  // namespace engine_state
