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
