// The waveform preview: one sample per 1/peakRate s, read through a decoding stream at
// start-up and scaled to the waveform band's height.
#pragma once

#include <cstdint>
#include <vector>

#include "AudioSource.h"
#include "GraphWindow.h"
#include "Timebase.h"

struct PeakTrack {
    int32_t count = 0;            // values
    std::vector<int32_t> values;  // pixels from the middle line, positive downwards
};

/* builds the track from audio.audioFileName; shows the progress text and presents it; sets
   peakRate to 0 when the file cannot be decoded. Nothing when peakRate <= 0. */
void buildPeakTrack(PeakTrack& track, GraphWindow& window, const AudioState& audio,
                    const Timebase& timebase, int32_t& peakRate, int32_t waveformHeight);
/* releases the values */
void freePeakTrack(PeakTrack& track);

// The arithmetic of the scan, in extended precision with halves rounded to even.
/* round(length * peakRate / bytesPerSecond); 0 for a length of 0 or less (a stream past
   2 GB wraps negative), no bytes per second, or more values than a 32-bit count holds */
int32_t peakCount(int32_t length, int32_t peakRate, int32_t bytesPerSecond);
/* round(k * bytesPerSecond / peakRate): the stream byte of value k, not aligned to a sample */
int64_t peakPosition(int32_t k, int32_t bytesPerSecond, int32_t peakRate);
/* round(65536 * sample), the value before scaling */
int32_t peakValue(float sample);
/* round(value / maxAbs * half * 2.0): pixels from the middle line */
int32_t scaledPeak(int32_t value, int32_t maxAbs, int32_t half);
