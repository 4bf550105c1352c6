// The audio engine's calls in the shapes the program makes them: the output BASS_Init picks
// (OutputChoice.h), streams on recordings decoded whole into memory, their play state, volumes
// and rates, and positions as heard, not as rendered (the mixer, AudioMixer.h, renders and
// reads back what was heard). No devices other than the default. Each call first takes in a
// lost or reopened output (OutputRecovery.h).
#include "AudioEngine.h"

#include <samplerate.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "AudioDecoder.h"
#include "AudioMixer.h"
#include "AudioOutput.h"
#include "AudioOutputClock.h"
#include "EngineState.h"
#include "MonotonicClock.h"
#include "OutputChoice.h"
#include "OutputRecovery.h"

using namespace engine_state;

namespace {

EngineStream* findStream(BassHandle handle) {
    if (!engine.initialised || handle == 0) {
        return nullptr;
    }
    followOutput();
    for (EngineStream& stream : engine.streams) {
        if (stream.handle == handle) {
            return &stream;
        }
    }
    return nullptr;
}

void releaseSlot(EngineStream& stream, std::shared_ptr<const DecodedAudio>& audio, SRC_STATE*& resampler) {
    audio = std::move(stream.audio);
    resampler = stream.resampler;
    stream = EngineStream{};
}

std::shared_ptr<const DecodedAudio> decodeShared(const std::string& path) {
    if (auto shared = sharedDecode(path)) {
        return shared;
    }
    auto audio = std::make_shared<DecodedAudio>();
    const bool decoded = decodeAudioFile(path.c_str(), *audio, 0);
    return keepDecode(path, std::move(audio), decoded);
}

bool validFloat(float value) { return std::isfinite(value); }

}  // namespace

void audioPrepareProcess() { prepareOutputs(); }

BassBool BASS_Init(int32_t device, BassDword freq, BassDword, void*, const void*) {
    if (engine.initialised || (device != -1 && device != 1)) {
        return 0;
    }
    const int32_t frequency = freq == 0 ? 44100 : static_cast<int32_t>(std::min<BassDword>(freq, 384000));
    engine.frequency = frequency;
    engine.lostNs.store(0);
    engine.outputChanged.store(false);
    // The first output of the choice that opens: the system's own where the environment asks
    // for it, else SDL's.
    std::array<const AudioOutputDriver*, kMostOutputs> candidates{};
    const int32_t count = outputChoice(candidates);
    engine.output = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        const AudioOutputDriver* candidate = candidates[static_cast<size_t>(i)];
        AudioOutputFormat format;
        if (candidate->open(frequency, format)) {
            engine.output = candidate;
            engine.format = format;
            break;
        }
    }
    if (engine.output == nullptr) {
        return 0;
    }
    OutputLock lock;
    engine.mix.assign(static_cast<size_t>(engine.format.bufferFrames), 0.0f);
    engine.render.assign(static_cast<size_t>(engine.format.bufferFrames), 0.0f);
    clearClock(engine.clock);
    engine.lastEstimate = 0.0;
    engine.audibleEnd = engine.handed;
    engine.idle = true;  // every output opens idle
    engine.masterVolume = 1.0f;
    engine.appliedMaster = 1.0f;
    engine.initialised = true;
    engine.outputRunning = true;
    return 1;
}

BassBool BASS_Start() {
    if (!engine.initialised) {
        return 0;
    }
    followOutput();
    OutputLock lock;
    const int64_t ns = monotonicNanoseconds();
    for (EngineStream& stream : engine.streams) {
        if (stream.handle != 0 && stream.heldByDevice) {
            stream.heldByDevice = false;
            restartAt(stream, stream.restartSample, ns);
        }
    }
    engine.outputRunning = true;
    wakeOutput();
    return 1;
}

BassBool BASS_Stop() {
    if (!engine.initialised) {
        return 0;
    }
    followOutput();
    OutputLock lock;
    const int64_t ns = monotonicNanoseconds();
    const double now = deviceFrameNow(ns);
    for (EngineStream& stream : engine.streams) {
        if (stream.handle != 0 && stream.state == StreamState::playing && !stream.heldByDevice) {
            const double heard = heardSample(stream, now, ns);
            if (stream.state == StreamState::playing) {
                stream.heldByDevice = true;
                restartAt(stream, std::min(static_cast<int64_t>(std::floor(heard)), stream.length), ns);
            }
        }
    }
    // The device rests once what it holds has been heard (the render asks for that), so
    // that its clock stays true for the start again.
    engine.outputRunning = false;
    return 1;
}

BassBool BASS_Free() {
    if (!engine.initialised) {
        return 0;
    }
    if (engine.load.active) {
        endLoad(engine.load);  // the decode cannot be stopped early; its result is dropped
    }
    endOutputRecovery();     // joins the thread opening an output again, if any
    engine.output->close();  // joins the output's thread
    for (EngineStream& stream : engine.streams) {
        if (stream.resampler != nullptr) {
            src_delete(stream.resampler);
        }
        stream = EngineStream{};
    }
    engine.decoded.clear();
    engine.mix.clear();
    engine.render.clear();
    engine.output = nullptr;
    engine.format = AudioOutputFormat{};
    engine.handed = 0;
    engine.outputRunning = false;
    engine.initialised = false;
    engine.lostNs.store(0);
    engine.outputChanged.store(false);
    return 1;
}

float BASS_GetVolume() {
    if (!engine.initialised) {
        return -1.0f;
    }
    return engine.masterVolume;
}

BassBool BASS_SetVolume(float volume) {
    if (!engine.initialised || std::isnan(volume)) {
        return 0;
    }
    followOutput();
    OutputLock lock;
    engine.masterVolume = std::clamp(volume, 0.0f, 1.0f);
    return 1;
}

BassHandle BASS_StreamCreateFile(BassBool inMemory, const void* file, BassQword offset, BassQword length,
                                 BassDword flags) {
    if (!fileRequestValid(inMemory, file, offset, length) || freeSlot() == nullptr) {
        return 0;
    }
    const std::string path(static_cast<const char*>(file));
    followOutput();
    return createStream(decodeShared(path), flags);
}

BassBool BASS_StreamFree(BassHandle handle) {
    EngineStream* stream = findStream(handle);
    if (stream == nullptr) {
        return 0;
    }
    std::shared_ptr<const DecodedAudio> audio;
    SRC_STATE* resampler = nullptr;
    {
        OutputLock lock;
        releaseSlot(*stream, audio, resampler);
    }
    // The samples and the resampler go only after the render can no longer reach them.
    if (resampler != nullptr) {
        src_delete(resampler);
    }
    return 1;
}

BassBool BASS_ChannelGetInfo(BassHandle handle, BassChannelInfo* info) {
    const EngineStream* stream = findStream(handle);
    if (stream == nullptr || info == nullptr) {
        return 0;
    }
    *info = {.freq = static_cast<BassDword>(stream->nativeRate), .chans = 1, .flags = 0};
    return 1;
}

BassBool BASS_ChannelGetAttribute(BassHandle handle, BassDword attribute, float* value) {
    const EngineStream* stream = findStream(handle);
    if (stream == nullptr || value == nullptr) {
        return 0;
    }
    if (attribute == BASS_ATTRIB_VOL) {
        *value = stream->volume;
        return 1;
    }
    if (attribute == BASS_ATTRIB_FREQ) {
        *value = stream->rate;
        return 1;
    }
    return 0;
}

BassBool BASS_ChannelSetAttribute(BassHandle handle, BassDword attribute, float value) {
    EngineStream* stream = findStream(handle);
    if (stream == nullptr || !validFloat(value)) {
        return 0;
    }
    OutputLock lock;
    if (attribute == BASS_ATTRIB_VOL) {
        stream->volume = std::max(value, 0.0f);
        return 1;
    }
    if (attribute == BASS_ATTRIB_FREQ) {
        // The bounds in double, so that exactly 10 % or 1000 % of the own rate is kept as asked.
        const double native = stream->nativeRate;
        const double kept = value == 0.0f ? native : std::clamp<double>(value, native / 10.0, native * 10.0);
        stream->rate = static_cast<float>(kept);
        return 1;
    }
    return 0;
}

BassQword BASS_ChannelGetLength(BassHandle handle, BassDword mode) {
    const EngineStream* stream = findStream(handle);
    if (stream == nullptr || mode != BASS_POS_BYTE) {
        return ~BassQword{0};
    }
    return static_cast<BassQword>(stream->length) * 2;
}

// The position now is the answer for a time not yet reached.
BassQword BASS_ChannelGetPosition(BassHandle handle, BassDword mode) {
    return audioPositionHeardAt(handle, std::numeric_limits<int64_t>::max(), mode);
}

BassQword audioPositionHeardAt(BassHandle handle, int64_t monotonicNs, BassDword mode) {
    EngineStream* stream = findStream(handle);
    if (stream == nullptr || mode != BASS_POS_BYTE) {
        return ~BassQword{0};
    }
    if (stream->decoding) {
        return static_cast<BassQword>(stream->readSample) * 2;
    }
    OutputLock lock;
    const int64_t now = monotonicNanoseconds();
    // Settled first, so that a run to the end before monotonicNs is known as such.
    const int64_t current = heardWholeSample(*stream, now);
    if (monotonicNs >= now) {
        return static_cast<BassQword>(current) * 2;
    }
    const int64_t then = heardWholeSampleAt(*stream, monotonicNs);
    return static_cast<BassQword>(then >= 0 ? then : current) * 2;
}

BassBool BASS_ChannelSetPosition(BassHandle handle, BassQword position, BassDword mode) {
    EngineStream* stream = findStream(handle);
    if (stream == nullptr || mode != BASS_POS_BYTE) {
        return 0;
    }
    const BassQword lengthBytes = static_cast<BassQword>(stream->length) * 2;
    if (position > lengthBytes) {
        return 0;
    }
    const auto sample = static_cast<int64_t>(position / 2);
    if (stream->decoding) {
        stream->readSample = sample;
        return 1;
    }
    OutputLock lock;
    const int64_t ns = monotonicNanoseconds();
    // Settle a finished run first, so that moving back from the end leaves it stopped there.
    settle(*stream, ns);
    restartAt(*stream, sample, ns);
    return 1;
}

BassDword BASS_ChannelGetData(BassHandle handle, void* buffer, BassDword length) {
    EngineStream* stream = findStream(handle);
    if (stream == nullptr || !stream->decoding || buffer == nullptr) {
        return 0;
    }
    const bool asFloat = (length & BASS_DATA_FLOAT) != 0;
    const BassDword bytes = length & 0x0FFFFFFFu;
    const int64_t wanted = asFloat ? bytes / 4 : bytes / 2;
    const int64_t count = std::clamp<int64_t>(stream->length - stream->readSample, 0, wanted);
    const int16_t* from = stream->samples + stream->readSample;
    if (asFloat) {
        auto* to = static_cast<float*>(buffer);
        for (int64_t i = 0; i < count; ++i) {
            to[i] = static_cast<float>(from[i]) / 32768.0f;
        }
    } else if (count > 0) {
        std::memcpy(buffer, from, static_cast<size_t>(count) * 2);
    }
    stream->readSample += count;
    return static_cast<BassDword>(count * (asFloat ? 4 : 2));
}

BassDword BASS_ChannelIsActive(BassHandle handle) {
    EngineStream* stream = findStream(handle);
    if (stream == nullptr || stream->decoding) {
        return BASS_ACTIVE_STOPPED;
    }
    OutputLock lock;
    settle(*stream, monotonicNanoseconds());
    switch (stream->state) {
        case StreamState::playing:
            return stream->heldByDevice ? BASS_ACTIVE_PAUSED : BASS_ACTIVE_PLAYING;
        case StreamState::paused:
            return BASS_ACTIVE_PAUSED;
        case StreamState::stopped:
            break;
    }
    return BASS_ACTIVE_STOPPED;
}

BassBool BASS_ChannelPlay(BassHandle handle, BassBool) {
    EngineStream* stream = findStream(handle);
    if (stream == nullptr || stream->decoding) {
        return 0;
    }
    if (outputHeld()) {
        return 0;  // no output to play on yet: the stream stays where it is held
    }
    OutputLock lock;
    const int64_t ns = monotonicNanoseconds();
    settle(*stream, ns);
    if (stream->state == StreamState::playing) {
        return 1;
    }
    if (stream->restartSample >= stream->length) {
        stream->state = StreamState::stopped;
        return 1;
    }
    stream->state = StreamState::playing;
    stream->heldByDevice = !engine.outputRunning;
    restartAt(*stream, stream->restartSample, ns);
    if (engine.outputRunning) {
        wakeOutput();
    }
    return 1;
}

BassBool BASS_ChannelPause(BassHandle handle) {
    EngineStream* stream = findStream(handle);
    if (stream == nullptr || stream->decoding) {
        return 0;
    }
    OutputLock lock;
    const int64_t ns = monotonicNanoseconds();
    const int64_t heard = heardWholeSample(*stream, ns);
    if (stream->state != StreamState::playing) {
        return 0;
    }
    stream->state = StreamState::paused;
    stream->heldByDevice = false;
    restartAt(*stream, heard, ns);
    return 1;
}

AudioOutputFormat audioOutputFormat() {
    if (!engine.initialised) {
        return AudioOutputFormat{};
    }
    followOutput();
    return engine.format;
}

const char* audioOutputName() {
    if (!engine.initialised) {
        return "";
    }
    followOutput();
    return engine.output->name;
}
