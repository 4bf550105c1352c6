// The engine's record and what works on it alone: the one instance, the free slots, the
// decodes shared between streams on one file and the end of a pending load.
#include "EngineState.h"

#include <algorithm>

using namespace engine_state;

Engine engine_state::engine;

std::shared_ptr<const DecodedAudio> engine_state::sharedDecode(const std::string& path) {
    for (auto it = engine.decoded.begin(); it != engine.decoded.end();) {
        it = it->second.expired() ? engine.decoded.erase(it) : std::next(it);
    }
    if (auto it = engine.decoded.find(path); it != engine.decoded.end()) {
        return it->second.lock();
    }
    return nullptr;
}

std::shared_ptr<const DecodedAudio> engine_state::keepDecode(const std::string& path,
                                                           std::shared_ptr<DecodedAudio> audio, bool decoded) {
    if (!decoded || !audio || audio->sampleRate <= 0) {
        return nullptr;
    }
    std::shared_ptr<const DecodedAudio> shared = std::move(audio);
    engine.decoded[path] = shared;
    return shared;
}

EngineStream* engine_state::freeSlot() {
    auto slot = std::find_if(engine.streams.begin(), engine.streams.end(),
                             [](const EngineStream& stream) { return stream.handle == 0; });
    return slot == engine.streams.end() ? nullptr : &*slot;
}

bool engine_state::fileRequestValid(BassBool inMemory, const void* file, BassQword offset, BassQword length) {
    return engine.initialised && inMemory == 0 && file != nullptr && offset == 0 && length == 0;
}

std::shared_ptr<const DecodedAudio> engine_state::endLoad(PendingLoad& load) {
    if (load.worker.joinable()) {
        load.worker.join();
    }
    std::shared_ptr<const DecodedAudio> audio =
        load.shared ? std::move(load.shared) : keepDecode(load.path, std::move(load.audio), load.decoded);
    load.active = false;
    load.shared = nullptr;
    load.audio = nullptr;
    load.path.clear();
    return audio;
}
