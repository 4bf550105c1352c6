// The audio engine's calls on libsamplerate and whichever output BASS_Init picked (a sound
// server's stream, WASAPI, or SDL). Files are decoded whole into memory; each playing stream
// is resampled from its own rate times its speed to the device rate in the output's thread
// (a stream already at the device rate is copied), and positions are reported as heard, not
// as rendered.
// Not a general mixer: no effects, no 3D, no recording, no devices other than the default.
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
#include "AudioOutput.h"
#include "AudioOutputClock.h"
#include "EngineState.h"
#include "MonotonicClock.h"

using namespace engine_state;

Engine engine_state::engine;

namespace {

// Samples the resampler is given before the one it takes over at: more than its filter
// reaches back at the lowest ratio (SRC_SINC_FASTEST, 1000 %: about 200).
constexpr int32_t kPrimingSamples = 512;
// libsamplerate's own limits on the conversion ratio.
constexpr double kMinRatio = 1.0 / 256.0;
constexpr double kMaxRatio = 256.0;
// A rendering thread stamps its anchors before the lock is taken elsewhere; "now" counts
// every anchor rendered so far.
constexpr int64_t kAllRendered = std::numeric_limits<int64_t>::max();

class OutputLock {
public:
    OutputLock() { engine.output->lock(); }
    ~OutputLock() { engine.output->unlock(); }
    OutputLock(const OutputLock&) = delete;
    OutputLock& operator=(const OutputLock&) = delete;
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

// Samples first to first + count - 1 as floats into out, silence outside the recording.
void readSamples(const EngineStream& stream, int64_t first, int32_t count, float* out) {
    for (int32_t i = 0; i < count; ++i) {
        const int64_t index = first + i;
        out[i] = index >= 0 && index < stream.length ? static_cast<float>(stream.samples[index]) / 32768.0f : 0.0f;
    }
}

long feedResampler(void* data, float** block) {
    EngineStream& stream = *static_cast<EngineStream*>(data);
    // Past the end the resampler gets silence, so it never sees an end of input and the
    // output simply stops being mixed at the last sample's frame.
    readSamples(stream, stream.feedSample, kInputBlock, stream.input.data());
    stream.feedSample += kInputBlock;
    *block = stream.input.data();
    return kInputBlock;
}

double conversionRatio(const EngineStream& stream) {
    return std::clamp(static_cast<double>(engine.format.frequency) / stream.rate, kMinRatio,
                      kMaxRatio);
}

// Leaves copying for the resampler at the same sample: it restarts kPrimingSamples earlier
// and renders them at ratio 1, so its filter holds the real samples before renderSample and
// its next frame lies exactly on it.
void startResampling(EngineStream& stream) {
    src_reset(stream.resampler);
    src_set_ratio(stream.resampler, 1.0);
    stream.feedSample = static_cast<int64_t>(stream.renderSample) - kPrimingSamples;
    for (int32_t left = kPrimingSamples; left > 0;) {
        const auto part = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(left), engine.render.size()));
        const long got = src_callback_read(stream.resampler, 1.0, part, engine.render.data());
        if (got <= 0) break;
        left -= static_cast<int32_t>(got);
    }
    stream.ratio = 1.0;
    stream.copying = false;
}

// Renders one chunk of a playing stream into the mix, starting at device frame startFrame.
void renderStream(EngineStream& stream, int64_t startFrame, int32_t frames, int64_t ns) {
    const double ratio = conversionRatio(stream);
    if (stream.needsReset) {
        // A run at the device's own rate starts as a copy; any other starts the resampler
        // afresh at the run's first sample.
        stream.copying = ratio == 1.0;
        if (!stream.copying) {
            src_reset(stream.resampler);
            stream.feedSample = stream.restartSample;
        }
        stream.renderSample = static_cast<double>(stream.restartSample);
        stream.ratio = 0.0;
        stream.appliedVolume = stream.volume;  // a start is no volume step to smooth
        stream.needsReset = false;
    }
    if (stream.copying && ratio != 1.0) startResampling(stream);
    if (!stream.copying && ratio != stream.ratio) {
        // Setting the ratio outright (no ramp inside libsamplerate) keeps the source position
        // of every output frame exactly renderSample + i * step.
        src_set_ratio(stream.resampler, ratio);
        stream.ratio = ratio;
    }
    const double step = 1.0 / ratio;
    const double firstSample = stream.renderSample;

    int32_t wanted = frames;
    const double remaining = static_cast<double>(stream.length) - stream.renderSample;
    if (remaining <= frames * step) {
        wanted = static_cast<int32_t>(std::clamp(std::ceil(remaining / step), 0.0, static_cast<double>(frames)));
        stream.sourceEnded = true;
        stream.endDeviceFrame = startFrame + wanted;
    }
    long got = 0;
    if (stream.copying) {
        // At the device's own rate the samples are the output, unfiltered (renderSample is
        // whole while copying).
        readSamples(stream, static_cast<int64_t>(stream.renderSample), wanted, engine.render.data());
        got = wanted;
    } else if (wanted > 0) {
        got = std::max(src_callback_read(stream.resampler, ratio, wanted, engine.render.data()), 0L);
    }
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
    addAnchor(stream.anchors, {.deviceFrame = startFrame,
                               .sourceSample = firstSample,
                               .step = step,
                               .endSample = stream.renderSample,
                               .run = stream.run,
                               .renderedNs = ns});
}

void writeChunk(uint8_t* out, int32_t frames) {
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

// Asks an idle output to run again (under the lock).
void wakeOutput() {
    if (engine.idle) {
        engine.idle = false;
        engine.output->setIdle(false);
    }
}

// The device frame being heard at ns (under the lock), from the output's clock; never before
// an earlier answer.
double deviceFrameNow(int64_t ns) {
    engine.output->readClock();
    double frame = engine.lastEstimate;
    if (frameHeardAt(engine.clock, ns, engine.format.frequency, frame)) {
        frame = std::max(frame, engine.lastEstimate);
        engine.lastEstimate = frame;
    }
    return frame;
}

// Starts a new run of the stream at sample, in the state it has now (under the lock).
void restartAt(EngineStream& stream, int64_t sample, int64_t ns) {
    stream.restartSample = sample;
    stream.needsReset = true;
    stream.sourceEnded = false;
    stream.lastHeard = static_cast<double>(sample);
    ++stream.run;
    addRun(stream.runs, {.ns = ns,
                         .run = stream.run,
                         .sample = sample,
                         .playing = stream.state == StreamState::playing && !stream.heldByDevice});
}

// The source sample heard at device frame now (under the lock). A stream whose last sample
// has been heard becomes stopped at its end here.
double heardSample(EngineStream& stream, double now, int64_t ns) {
    if (stream.state != StreamState::playing || stream.heldByDevice) {
        return static_cast<double>(stream.restartSample);
    }
    if (stream.sourceEnded && now >= static_cast<double>(stream.endDeviceFrame)) {
        stream.state = StreamState::stopped;
        restartAt(stream, stream.length, ns);
        return static_cast<double>(stream.length);
    }
    if (stream.needsReset) {
        return static_cast<double>(stream.restartSample);
    }
    double heard =
        sourceSampleAt(stream.anchors, now, stream.run, kAllRendered, static_cast<double>(stream.restartSample));
    heard = std::min({heard, stream.renderSample, static_cast<double>(stream.length)});
    heard = std::max(heard, stream.lastHeard);
    stream.lastHeard = heard;
    return heard;
}

// The stream settled to now (under the lock): a run to the end is noted.
double settle(EngineStream& stream, int64_t ns) { return heardSample(stream, deviceFrameNow(ns), ns); }

int64_t heardWholeSample(EngineStream& stream, int64_t ns) {
    return std::min(static_cast<int64_t>(std::floor(settle(stream, ns))), stream.length);
}

// The whole sample heard at past time ns by the runs and anchors valid then (under the lock);
// -1 when the engine no longer remembers that time.
int64_t heardWholeSampleAt(const EngineStream& stream, int64_t ns) {
    const RunStart* start = runAt(stream.runs, ns);
    if (start == nullptr) {
        return -1;
    }
    if (!start->playing) {
        return start->sample;
    }
    // No reading that old: before the first one nothing had been heard, so the device was at
    // most at the run's start; a full history has simply forgotten.
    double frame = -1.0;
    if (!frameHeardAt(engine.clock, ns, engine.format.frequency, frame) && engine.clock.count == kClockPoints) {
        return -1;
    }
    const double heard = sourceSampleAt(stream.anchors, frame, start->run, ns, static_cast<double>(start->sample));
    return std::clamp(static_cast<int64_t>(std::floor(heard)), start->sample, stream.length);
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

bool renderOutput(uint8_t* out, int32_t frames) {
    if (!engine.initialised || engine.mix.empty()) {
        // Opened, not set up yet: silence.
        std::memset(out, 0, static_cast<size_t>(frames) * static_cast<size_t>(std::max(engine.format.channels, 1)) *
                                static_cast<size_t>(std::max(engine.format.bytesPerSample, 1)));
        engine.handed += frames;
        return false;
    }
    const int64_t ns = monotonicNanoseconds();
    const int32_t frameBytes = engine.format.channels * engine.format.bytesPerSample;
    const int32_t chunkFrames = engine.format.bufferFrames;
    bool audible = false;
    while (frames > 0) {
        const int32_t chunk = std::min(frames, chunkFrames);
        std::fill(engine.mix.begin(), engine.mix.begin() + chunk, 0.0f);
        for (EngineStream& stream : engine.streams) {
            if (stream.handle != 0 && !stream.decoding && stream.state == StreamState::playing &&
                !stream.heldByDevice && !stream.sourceEnded) {
                renderStream(stream, engine.handed, chunk, ns);
                audible = true;
            }
        }
        writeChunk(out, chunk);
        out += static_cast<ptrdiff_t>(chunk) * frameBytes;
        frames -= chunk;
        engine.handed += chunk;
    }
    if (audible) {
        engine.audibleEnd = engine.handed;
        return true;
    }
    // Nothing plays: once the output has read out that what played last was heard (a reading,
    // not the clock's estimate between readings, which a sound server may lag), the device may
    // rest. Resting earlier would hold the last sound back until the next start.
    const bool heard = engine.clock.count == 0 ||
                       engine.clock.points[static_cast<size_t>(engine.clock.newest)].frame >=
                           static_cast<double>(engine.audibleEnd) - 0.5;
    if (!engine.idle && heard) {
        engine.idle = true;
        engine.output->setIdle(true);
    }
    return !engine.idle;
}

int64_t outputFramesHanded() { return engine.handed; }

void reportClock(int64_t ns, double frame, bool advancing) {
    addClockPoint(engine.clock, {.ns = ns, .frame = frame, .handed = engine.handed, .advancing = advancing});
}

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
    OutputLock lock;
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
    restartAt(stream, 0, monotonicNanoseconds());
    return handle;
}

void audioPrepareProcess() { prepareSystemOutput(); }

BassBool BASS_Init(int32_t device, BassDword freq, BassDword, void*, const void*) {
    if (engine.initialised || (device != -1 && device != 1)) {
        return 0;
    }
    const int32_t frequency = freq == 0 ? 44100 : static_cast<int32_t>(std::min<BassDword>(freq, 384000));
    // The one place that picks the output: the system's own where the environment asks for
    // it and it opens, else SDL's.
    const AudioOutputDriver* const candidates[] = {systemOutput(), &sdlOutput};
    engine.output = nullptr;
    for (const AudioOutputDriver* candidate : candidates) {
        AudioOutputFormat format;
        if (candidate != nullptr && candidate->open(frequency, format)) {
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
    return engine.initialised ? engine.format : AudioOutputFormat{};
}

const char* audioOutputName() { return engine.initialised ? engine.output->name : ""; }
