// The engine's mixer: each playing stream rendered from its own rate times its speed to the
// device rate (libsamplerate; a stream already at the device rate is copied), mixed into the
// chunk the output asked for at both volumes, and the sample being heard read back through the
// output's clock and the anchors each chunk leaves. Runs on the output's thread (the render)
// and on the logic thread (the heard position), always under the output's lock.
// Not a general mixer: no effects, no 3D, no recording.
#include "AudioMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "AudioOutput.h"
#include "AudioOutputClock.h"
#include "MonotonicClock.h"

using namespace engine_state;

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

}  // namespace

void engine_state::wakeOutput() {
    if (engine.idle) {
        engine.idle = false;
        engine.output->setIdle(false);
    }
}

double engine_state::deviceFrameNow(int64_t ns) {
    engine.output->readClock();
    double frame = engine.lastEstimate;
    if (frameHeardAt(engine.clock, ns, engine.format.frequency, frame)) {
        frame = std::max(frame, engine.lastEstimate);
        engine.lastEstimate = frame;
    }
    return frame;
}

void engine_state::restartAt(EngineStream& stream, int64_t sample, int64_t ns) {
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
double engine_state::heardSample(EngineStream& stream, double now, int64_t ns) {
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

double engine_state::settle(EngineStream& stream, int64_t ns) { return heardSample(stream, deviceFrameNow(ns), ns); }

int64_t engine_state::heardWholeSample(EngineStream& stream, int64_t ns) {
    return std::min(static_cast<int64_t>(std::floor(settle(stream, ns))), stream.length);
}

int64_t engine_state::heardWholeSampleAt(const EngineStream& stream, int64_t ns) {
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
    // Before the run's anchors: at its start while the ring still holds where it began (it had
    // not been heard yet), forgotten once that has been overwritten. No source sample is
    // negative: -1 is the anchors having no answer.
    double heard = sourceSampleAt(stream.anchors, frame, start->run, ns, -1.0);
    if (heard < 0.0) {
        if (runStartOverwritten(stream.anchors, start->run)) {
            return -1;
        }
        heard = static_cast<double>(start->sample);
    }
    return std::clamp(static_cast<int64_t>(std::floor(heard)), start->sample, stream.length);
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

void reportOutputLost() {
    // The first report's time is the loss's; the logic thread clears it once the output is closed.
    int64_t none = 0;
    engine.lostNs.compare_exchange_strong(none, std::max<int64_t>(monotonicNanoseconds(), 1));
    engine.outputChanged.store(true, std::memory_order_release);
}

void reportOutputMoved() {
    // Set before the loss, so that the logic thread that sees the loss sees the move with it.
    engine.outputMoved.store(true, std::memory_order_release);
    reportOutputLost();
}
