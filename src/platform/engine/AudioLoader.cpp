// The polled loader: a decode on a thread of its own that the logic thread starts, polls
// for progress and finishes into a stream. The stream itself is made as
// BASS_StreamCreateFile makes it (the mixer's createStream); no output or SDL here.
#include <exception>
#include <functional>
#include <system_error>
#include <thread>

#include "AudioEngine.h"
#include "AudioMixer.h"
#include "EngineState.h"
#include "OutputRecovery.h"

using namespace engine_state;

namespace {

void runLoad(PendingLoad& load) {
    load.decoded = decodeAudioFile(load.path.c_str(), *load.audio, 0, &load.progress);
}

}  // namespace

BassBool audioLoadBegin(const void* file, BassDword flags) {
    PendingLoad& load = engine.load;
    if (load.active || !fileRequestValid(0, file, 0, 0) || freeSlot() == nullptr) {
        return 0;
    }
    load.path = static_cast<const char*>(file);
    load.flags = flags;
    load.decoded = false;
    load.progress.done.store(0);
    load.progress.expected.store(0);
    load.progress.finished.store(false);
    load.shared = sharedDecode(load.path);
    if (load.shared) {
        const int64_t length = static_cast<int64_t>(load.shared->samples.size());
        load.progress.expected.store(length);
        load.progress.done.store(length);
        load.progress.finished.store(true);
    } else {
        load.audio = std::make_shared<DecodedAudio>();
        // std::thread reports a refused thread only by throwing; the decode then runs here.
        try {
            load.worker = std::thread(runLoad, std::ref(load));
        } catch (const std::exception&) {
            runLoad(load);
        }
    }
    load.active = true;
    return 1;
}

bool audioLoadPoll(int64_t& done, int64_t& expected) {
    const PendingLoad& load = engine.load;
    done = load.progress.done.load(std::memory_order_relaxed);
    expected = load.progress.expected.load(std::memory_order_relaxed);
    return load.active && !load.progress.finished.load(std::memory_order_acquire);
}

BassHandle audioLoadFinish() {
    PendingLoad& load = engine.load;
    if (!load.active) {
        return 0;
    }
    const BassDword flags = load.flags;
    std::shared_ptr<const DecodedAudio> audio = endLoad(load);
    if (!engine.initialised) {
        return 0;
    }
    followOutput();
    return createStream(std::move(audio), flags);
}
