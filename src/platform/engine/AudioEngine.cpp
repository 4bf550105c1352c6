// The audio engine on SDL2 output and libsamplerate. Files are decoded whole into memory;
// each playing stream is resampled from its own rate times its speed to the device rate in
// SDL's audio thread, and positions are reported as heard, not as rendered.
// Not a general mixer: no effects, no 3D, no recording, no devices other than the default.
#include "AudioEngine.h"

#include <SDL.h>
#include <samplerate.h>

#if defined(__linux__)
#include <dlfcn.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "AudioDecoder.h"
#include "AudioOutputClock.h"
#include "EngineState.h"
#include "ServerLatency.h"

using namespace engine_state;

Engine engine_state::engine;

namespace {

// The heard position is interpolated inside a buffer, so the buffer size does not limit its
// accuracy; it only bounds how soon a seek, a pause or a rate change is heard (23 ms).
constexpr int32_t kWantedBufferFrames = 1024;
// libsamplerate's own limits on the conversion ratio.
constexpr double kMinRatio = 1.0 / 256.0;
constexpr double kMaxRatio = 256.0;


class DeviceLock {
public:
    DeviceLock() { SDL_LockAudioDevice(engine.device); }
    ~DeviceLock() { SDL_UnlockAudioDevice(engine.device); }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;
};

EngineStream* findStream(BassHandle handle) {
    if (!engine.initialised || handle == 0) {
        return nullptr;
    }
    for (EngineStream& stream : engine.streams) {
        if (stream.handle == handle) {
            return &stream;
        }
    }
    return nullptr;
}

long feedResampler(void* data, float** block) {
    EngineStream& stream = *static_cast<EngineStream*>(data);
    // Past the end the resampler gets silence, so it never sees an end of input and the
    // output simply stops being mixed at the last sample's frame.
    for (int32_t i = 0; i < kInputBlock; ++i) {
        const int64_t index = stream.feedSample + i;
        stream.input[static_cast<size_t>(i)] =
            index < stream.length ? static_cast<float>(stream.samples[index]) / 32768.0f : 0.0f;
    }
    stream.feedSample += kInputBlock;
    *block = stream.input.data();
    return kInputBlock;
}

double conversionRatio(const EngineStream& stream) {
    return std::clamp(static_cast<double>(engine.format.frequency) / stream.rate, kMinRatio,
                      kMaxRatio);
}

// Renders one chunk of a playing stream into the mix, starting at device frame startFrame.
void renderStream(EngineStream& stream, int64_t startFrame, int32_t frames) {
    if (stream.needsReset) {
        src_reset(stream.resampler);
        stream.feedSample = stream.restartSample;
        stream.renderSample = static_cast<double>(stream.restartSample);
        stream.ratio = 0.0;
        stream.appliedVolume = stream.volume;  // a start is no volume step to smooth
        stream.needsReset = false;
    }
    const double ratio = conversionRatio(stream);
    if (ratio != stream.ratio) {
        // Setting the ratio outright (no ramp inside libsamplerate) keeps the source position
        // of every output frame exactly renderSample + i * step.
        src_set_ratio(stream.resampler, ratio);
        stream.ratio = ratio;
    }
    const double step = 1.0 / ratio;
    addAnchor(stream.anchors, {.deviceFrame = startFrame, .sourceSample = stream.renderSample, .step = step});

    int32_t wanted = frames;
    const double remaining = static_cast<double>(stream.length) - stream.renderSample;
    if (remaining <= frames * step) {
        wanted = static_cast<int32_t>(std::clamp(std::ceil(remaining / step), 0.0, static_cast<double>(frames)));
        stream.sourceEnded = true;
        stream.endDeviceFrame = startFrame + wanted;
    }
    long got = wanted > 0 ? src_callback_read(stream.resampler, ratio, wanted, engine.render.data()) : 0;
    got = std::max(got, 0L);
    const float from = stream.appliedVolume;
    const float to = stream.volume;
    for (long i = 0; i < got; ++i) {
        // The gain moves across the chunk so that a volume step does not click.
        const float gain = from + (to - from) * static_cast<float>(i + 1) / static_cast<float>(got);
        engine.mix[static_cast<size_t>(i)] += engine.render[static_cast<size_t>(i)] * gain;
    }
    stream.appliedVolume = to;
    stream.renderSample = stream.sourceEnded ? static_cast<double>(stream.length)
                                             : stream.renderSample + static_cast<double>(got) * step;
}

void writeChunk(Uint8* out, int32_t frames) {
    const int32_t channels = engine.format.channels;
    const float from = engine.appliedMaster;
    const float to = engine.masterVolume;
    for (int32_t i = 0; i < frames; ++i) {
        const float gain = from + (to - from) * static_cast<float>(i + 1) / static_cast<float>(frames);
        const float value = std::clamp(engine.mix[static_cast<size_t>(i)] * gain, -1.0f, 1.0f);
        if (engine.format.bytesPerSample == 4) {
            float* frame = reinterpret_cast<float*>(out) + static_cast<ptrdiff_t>(i) * channels;
            std::fill(frame, frame + channels, value);
        } else {
            const auto sample = static_cast<int16_t>(std::lrint(std::clamp(value * 32768.0f, -32768.0f, 32767.0f)));
            int16_t* frame = reinterpret_cast<int16_t*>(out) + static_cast<ptrdiff_t>(i) * channels;
            std::fill(frame, frame + channels, sample);
        }
    }
    engine.appliedMaster = to;
}

// SDL's audio thread, with the device lock held by SDL. Bounded and allocation-free.
void fillOutput(void*, Uint8* out, int bytes) {
    const int32_t frameBytes = engine.format.channels * engine.format.bytesPerSample;
    const int32_t chunkFrames = engine.format.bufferFrames;
    int32_t frames = bytes / frameBytes;
    std::memset(out + static_cast<ptrdiff_t>(frames) * frameBytes, 0, static_cast<size_t>(bytes % frameBytes));
    clockCallback(engine.clock, SDL_GetPerformanceCounter(), frames);
    int64_t startFrame = engine.clock.bufferStart;
    while (frames > 0) {
        const int32_t chunk = std::min(frames, chunkFrames);
        std::fill(engine.mix.begin(), engine.mix.begin() + chunk, 0.0f);
        for (EngineStream& stream : engine.streams) {
            if (stream.handle != 0 && !stream.decoding && stream.state == StreamState::playing &&
                !stream.heldByDevice && !stream.sourceEnded) {
                renderStream(stream, startFrame, chunk);
            }
        }
        writeChunk(out, chunk);
        out += static_cast<ptrdiff_t>(chunk) * frameBytes;
        frames -= chunk;
        startFrame += chunk;
    }
}

// The device frame being heard now (under the lock): the clock's estimate less what a sound
// server still holds after it. Without a server there are no readings and nothing is taken off.
double deviceFrameNow() {
    const double frame = playingFrame(engine.clock, SDL_GetPerformanceCounter(), SDL_GetPerformanceFrequency(),
                                      engine.format.frequency);
    const ServerLatencyReading reading = latestServerLatency();
    if (reading.serial != engine.serverReading) {
        engine.serverReading = reading.serial;
        if (reading.serial != 0) {
            addHoldReading(engine.serverHold, reading.seconds * engine.format.frequency,
                           engine.format.bufferFrames);
        }
    }
    return frame - engine.serverHold.frames;
}

void restartAt(EngineStream& stream, int64_t sample) {
    stream.restartSample = sample;
    stream.needsReset = true;
    stream.sourceEnded = false;
    stream.lastHeard = static_cast<double>(sample);
    clearAnchors(stream.anchors);
}

// The source sample heard at device frame now (under the lock). A stream whose last sample
// has been heard becomes stopped at its end here.
double heardSample(EngineStream& stream, double now) {
    if (stream.state != StreamState::playing || stream.heldByDevice) {
        return static_cast<double>(stream.restartSample);
    }
    if (stream.sourceEnded && now >= static_cast<double>(stream.endDeviceFrame)) {
        stream.state = StreamState::stopped;
        restartAt(stream, stream.length);
        return static_cast<double>(stream.length);
    }
    if (stream.needsReset) {
        return static_cast<double>(stream.restartSample);
    }
    double heard = sourceSampleAt(stream.anchors, now, static_cast<double>(stream.restartSample));
    heard = std::min({heard, stream.renderSample, static_cast<double>(stream.length)});
    heard = std::max(heard, stream.lastHeard);
    stream.lastHeard = heard;
    return heard;
}

int64_t heardWholeSample(EngineStream& stream) {
    const double heard = heardSample(stream, deviceFrameNow());
    return std::min(static_cast<int64_t>(std::floor(heard)), stream.length);
}

void releaseSlot(EngineStream& stream, std::shared_ptr<const DecodedAudio>& audio, SRC_STATE*& resampler) {
    audio = std::move(stream.audio);
    resampler = stream.resampler;
    stream = EngineStream{};
}

}  // namespace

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

namespace {

std::shared_ptr<const DecodedAudio> decodeShared(const std::string& path) {
    if (auto shared = sharedDecode(path)) {
        return shared;
    }
    auto audio = std::make_shared<DecodedAudio>();
    const bool decoded = decodeAudioFile(path.c_str(), *audio, 0);
    return keepDecode(path, std::move(audio), decoded);
}

bool openDevice(int32_t frequency, int allowedChanges) {
    SDL_AudioSpec wanted{};
    wanted.freq = frequency;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    wanted.samples = kWantedBufferFrames;
    wanted.callback = fillOutput;
    SDL_AudioSpec obtained{};
    engine.device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, allowedChanges);
    if (engine.device == 0) {
        return false;
    }
    if ((obtained.format != AUDIO_F32SYS && obtained.format != AUDIO_S16SYS) || obtained.channels < 1 ||
        obtained.freq <= 0 || obtained.samples < 1) {
        SDL_CloseAudioDevice(engine.device);
        engine.device = 0;
        return false;
    }
    engine.format = {.frequency = obtained.freq,
                     .channels = obtained.channels,
                     .bytesPerSample = obtained.format == AUDIO_F32SYS ? 4 : 2,
                     .bufferFrames = obtained.samples};
    return true;
}

bool validFloat(float value) { return std::isfinite(value); }

#if defined(__linux__)
void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}
#endif

// Without a sound card ALSA prints its failure on stderr before SDL moves on or gives up, and
// the program prints nothing of its own. SDL loads the same libasound, so its messages are
// silenced here; the library stays loaded for the process.
void silenceAlsa() {
#if defined(__linux__)
    static void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (alsa == nullptr) {
        return;
    }
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")); set != nullptr) {
        set(ignoreAlsaMessage);
    }
#endif
}

}  // namespace

EngineStream* engine_state::freeSlot() {
    auto slot = std::find_if(engine.streams.begin(), engine.streams.end(),
                             [](const EngineStream& stream) { return stream.handle == 0; });
    return slot == engine.streams.end() ? nullptr : &*slot;
}

bool engine_state::fileRequestValid(BassBool inMemory, const void* file, BassQword offset, BassQword length) {
    return engine.initialised && inMemory == 0 && file != nullptr && offset == 0 && length == 0;
}

BassHandle engine_state::createStream(std::shared_ptr<const DecodedAudio> audio, BassDword flags) {
    EngineStream* slot = freeSlot();
    if (slot == nullptr || !audio) {
        return 0;
    }
    const bool decoding = (flags & BASS_STREAM_DECODE) != 0;
    SRC_STATE* resampler = nullptr;
    if (!decoding) {
        int error = 0;
        // Sinc-fastest is clean enough for speech and costs about 3 % of one core at 1000 %
        // of a 48 kHz file.
        resampler = src_callback_new(feedResampler, SRC_SINC_FASTEST, 1, &error, slot);
        if (resampler == nullptr) {
            return 0;
        }
    }
    const BassHandle handle = engine.nextHandle;
    engine.nextHandle = engine.nextHandle == 0xFFFFFFFFu ? 1 : engine.nextHandle + 1;
    DeviceLock lock;
    EngineStream& stream = *slot;
    stream = EngineStream{};
    stream.handle = handle;
    stream.decoding = decoding;
    stream.samples = audio->samples.data();
    stream.length = static_cast<int64_t>(audio->samples.size());
    stream.nativeRate = audio->sampleRate;
    stream.rate = static_cast<float>(audio->sampleRate);
    stream.audio = std::move(audio);
    stream.resampler = resampler;
    return handle;
}


BassBool BASS_Init(int32_t device, BassDword freq, BassDword, void*, const void*) {
    if (engine.initialised || (device != -1 && device != 1)) {
        return 0;
    }
    silenceAlsa();
    silenceServerLibrary();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return 0;
    }
    const int32_t frequency = freq == 0 ? 44100 : static_cast<int32_t>(std::min<BassDword>(freq, 384000));
    // Take the device's own rate, channels and buffer rather than letting SDL convert: its
    // conversion would add a delay the position estimate does not know about. Only a sample
    // format other than float or 16-bit is converted by SDL.
    const int anyButFormat =
        SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE;
    if (!openDevice(frequency, anyButFormat | SDL_AUDIO_ALLOW_FORMAT_CHANGE) &&
        !openDevice(frequency, anyButFormat)) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return 0;
    }
    engine.mix.assign(static_cast<size_t>(engine.format.bufferFrames), 0.0f);
    engine.render.assign(static_cast<size_t>(engine.format.bufferFrames), 0.0f);
    engine.clock = DeviceClock{};
    engine.serverHold = OutputHold{};
    engine.serverReading = 0;
    engine.masterVolume = 1.0f;
    engine.appliedMaster = 1.0f;
    engine.initialised = true;
    engine.outputRunning = true;
    SDL_PauseAudioDevice(engine.device, 0);
    startServerLatency(SDL_GetCurrentAudioDriver());
    return 1;
}

BassBool BASS_Start() {
    if (!engine.initialised) {
        return 0;
    }
    {
        DeviceLock lock;
        for (EngineStream& stream : engine.streams) {
            stream.heldByDevice = false;
        }
        engine.outputRunning = true;
    }
    SDL_PauseAudioDevice(engine.device, 0);
    return 1;
}

BassBool BASS_Stop() {
    if (!engine.initialised) {
        return 0;
    }
    {
        DeviceLock lock;
        const double now = deviceFrameNow();
        for (EngineStream& stream : engine.streams) {
            if (stream.handle != 0 && stream.state == StreamState::playing && !stream.heldByDevice) {
                const double heard = heardSample(stream, now);
                if (stream.state == StreamState::playing) {
                    restartAt(stream, std::min(static_cast<int64_t>(std::floor(heard)), stream.length));
                    stream.heldByDevice = true;
                }
            }
        }
        engine.outputRunning = false;
    }
    SDL_PauseAudioDevice(engine.device, 1);
    return 1;
}

BassBool BASS_Free() {
    if (!engine.initialised) {
        return 0;
    }
    if (engine.load.active) {
        endLoad(engine.load);  // the decode cannot be stopped early; its result is dropped
    }
    stopServerLatency();
    SDL_CloseAudioDevice(engine.device);  // joins the audio thread
    for (EngineStream& stream : engine.streams) {
        if (stream.resampler != nullptr) {
            src_delete(stream.resampler);
        }
        stream = EngineStream{};
    }
    engine.decoded.clear();
    engine.mix.clear();
    engine.render.clear();
    engine.device = 0;
    engine.format = AudioOutputFormat{};
    engine.outputRunning = false;
    engine.initialised = false;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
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
    DeviceLock lock;
    engine.masterVolume = std::clamp(volume, 0.0f, 1.0f);
    return 1;
}


BassHandle BASS_StreamCreateFile(BassBool inMemory, const void* file, BassQword offset, BassQword length,
                                 BassDword flags) {
    if (!fileRequestValid(inMemory, file, offset, length) || freeSlot() == nullptr) {
        return 0;
    }
    const std::string path(static_cast<const char*>(file));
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
        DeviceLock lock;
        releaseSlot(*stream, audio, resampler);
    }
    // The samples and the resampler go only after the callback can no longer reach them.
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
    DeviceLock lock;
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

BassQword BASS_ChannelGetPosition(BassHandle handle, BassDword mode) {
    EngineStream* stream = findStream(handle);
    if (stream == nullptr || mode != BASS_POS_BYTE) {
        return ~BassQword{0};
    }
    if (stream->decoding) {
        return static_cast<BassQword>(stream->readSample) * 2;
    }
    DeviceLock lock;
    return static_cast<BassQword>(heardWholeSample(*stream)) * 2;
}

BassQword audioPositionHeardAt(BassHandle handle, int64_t, BassDword mode) {
    // No history of the output clock is kept yet: the position now.
    return BASS_ChannelGetPosition(handle, mode);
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
    DeviceLock lock;
    // Settle a finished run first, so that moving back from the end leaves it stopped there.
    heardSample(*stream, deviceFrameNow());
    restartAt(*stream, sample);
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
    DeviceLock lock;
    heardSample(*stream, deviceFrameNow());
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
    DeviceLock lock;
    heardSample(*stream, deviceFrameNow());
    if (stream->state == StreamState::playing) {
        return 1;
    }
    if (stream->restartSample >= stream->length) {
        stream->state = StreamState::stopped;
        return 1;
    }
    restartAt(*stream, stream->restartSample);
    stream->state = StreamState::playing;
    stream->heldByDevice = !engine.outputRunning;
    return 1;
}

BassBool BASS_ChannelPause(BassHandle handle) {
    EngineStream* stream = findStream(handle);
    if (stream == nullptr || stream->decoding) {
        return 0;
    }
    DeviceLock lock;
    const int64_t heard = heardWholeSample(*stream);
    if (stream->state != StreamState::playing) {
        return 0;
    }
    restartAt(*stream, heard);
    stream->state = StreamState::paused;
    stream->heldByDevice = false;
    return 1;
}

AudioOutputFormat audioOutputFormat() {
    return engine.initialised ? engine.format : AudioOutputFormat{};
}
