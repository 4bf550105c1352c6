// The waveform preview: one signed sample per 1/peakRate s, read through a decoding stream
// at start-up, scaled so the loudest value fills the waveform band. Not a peak meter: each
// value is the single sample at the start of its interval.
#include "PeakTrack.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

#include "AudioEngine.h"

namespace {

constexpr BassDword kDecodeFlags = BASS_STREAM_DECODE | BASS_SAMPLE_MONO;
constexpr BassDword kOneFloat = BASS_DATA_FLOAT | 4;

}  // namespace

int32_t peakCount(int64_t length, int32_t peakRate, int64_t bytesPerSecond) {
    if (length <= 0 || peakRate <= 0 || bytesPerSecond <= 0) {
        return 0;
    }
    const long double count =
        nearbyintl(static_cast<long double>(length) * peakRate / bytesPerSecond);
    if (count > static_cast<long double>(std::numeric_limits<int32_t>::max())) {
        return 0;
    }
    return static_cast<int32_t>(count);
}

int64_t peakPosition(int32_t k, int64_t bytesPerSecond, int32_t peakRate) {
    return static_cast<int64_t>(nearbyintl(static_cast<long double>(k) * bytesPerSecond / peakRate));
}

int32_t peakValue(float sample) {
    // 65536 is a power of two, so the float product is exact.
    return static_cast<int32_t>(nearbyintl(65536.0f * sample));
}

int32_t scaledPeak(int32_t value, int32_t maxAbs, int32_t half) {
    return static_cast<int32_t>(nearbyintl(static_cast<long double>(value) / maxAbs * half * 2.0L));
}

bool openPeakTrack(PeakTrack& track, const AudioState& audio, const Timebase& timebase, int32_t& peakRate) {
    if (peakRate <= 0) {
        return false;
    }
    const BassHandle decode = BASS_StreamCreateFile(0, audio.audioFileName.c_str(), 0, 0, kDecodeFlags);
    if (decode == 0) {
        peakRate = 0;
        return false;
    }
    track.decodeStream = decode;
    const auto length = static_cast<int64_t>(BASS_ChannelGetLength(decode, BASS_POS_BYTE));
    track.count = peakCount(length, peakRate, timebase.bytesPerSecond);
    try {
        track.values.assign(static_cast<size_t>(track.count), 0);
    } catch (const std::bad_alloc&) {
        // A day at a high preview rate can ask for gigabytes: no preview rather than a crash.
        BASS_StreamFree(decode);
        track = PeakTrack{};
        peakRate = 0;
        return false;
    }
    return true;
}

void readPeakTrack(PeakTrack& track, const Timebase& timebase, int32_t peakRate, int32_t waveformHeight) {
    const BassHandle decode = track.decodeStream;
    int32_t maxAbs = 0;
    // One variable for every read: at the end of the stream the engine writes nothing and
    // the previous sample stands in, as it does before the first read (0).
    float sample = 0.0f;
    for (int32_t k = 0; k < track.count; ++k) {
        const int64_t position = peakPosition(k, timebase.bytesPerSecond, peakRate);
        BASS_ChannelSetPosition(decode, static_cast<BassQword>(position), BASS_POS_BYTE);
        BASS_ChannelGetData(decode, &sample, kOneFloat);
        const int32_t v = peakValue(sample);
        track.values[static_cast<size_t>(k)] = v;
        maxAbs = std::max(maxAbs, std::abs(v));
    }
    if (maxAbs < 1) {
        maxAbs = 1;
    }
    const int32_t half = waveformHeight / 2;
    for (int32_t& value : track.values) {
        value = scaledPeak(value, maxAbs, half);
    }
    BASS_StreamFree(decode);
    track.decodeStream = 0;
}

void buildPeakTrack(PeakTrack& track, const AudioState& audio, const Timebase& timebase, int32_t& peakRate,
                    int32_t waveformHeight) {
    if (openPeakTrack(track, audio, timebase, peakRate)) readPeakTrack(track, timebase, peakRate, waveformHeight);
}

void freePeakTrack(PeakTrack& track) {
    std::vector<int32_t>().swap(track.values);
    track.count = 0;
}
