// The waveform preview: one sample per 1/peakRate s, read through a decoding stream at
// start-up and scaled to the waveform band's height.
#pragma once

#include <cstdint>
#include <vector>

#include "AudioSource.h"
#include "Timebase.h"

struct PeakTrack {
    int32_t count = 0;            // values
    std::vector<int32_t> values;  // pixels from the middle line, positive downwards
    uint32_t decodeStream = 0;    // engine handle, open between openPeakTrack and readPeakTrack
};

/* opens audio.audioFileName for decoding and sizes the track for peakRate (count values of 0);
   false, with peakRate set to 0, when the file cannot be decoded or the values do not fit in
   memory. False and nothing else when peakRate <= 0. */
bool openPeakTrack(PeakTrack& track, const AudioState& audio, const Timebase& timebase, int32_t& peakRate);
/* reads the values through the stream openPeakTrack opened, scales them to waveformHeight and
   closes the stream */
void readPeakTrack(PeakTrack& track, const Timebase& timebase, int32_t peakRate, int32_t waveformHeight);
/* openPeakTrack, then readPeakTrack when it opened */
void buildPeakTrack(PeakTrack& track, const AudioState& audio, const Timebase& timebase, int32_t& peakRate,
                    int32_t waveformHeight);
/* releases the values */
void freePeakTrack(PeakTrack& track);

// The arithmetic of the scan, in extended precision with halves rounded to even.
/* round(length * peakRate / bytesPerSecond), length in bytes; 0 for a length of 0 or less (the
   engine's -1 for no stream), no bytes per second, or more values than a 32-bit count holds */
int32_t peakCount(int64_t length, int32_t peakRate, int64_t bytesPerSecond);
/* round(k * bytesPerSecond / peakRate): the stream byte of value k, not aligned to a sample */
int64_t peakPosition(int32_t k, int64_t bytesPerSecond, int32_t peakRate);
/* round(65536 * sample), the value before scaling */
int32_t peakValue(float sample);
/* round(value / maxAbs * half * 2.0): pixels from the middle line */
int32_t scaledPeak(int32_t value, int32_t maxAbs, int32_t half);
