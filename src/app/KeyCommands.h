// The key dispatch: what every key does to the table, the playback stream, the two playback
// modes, the marking state and the key settings, and which view it redraws. Esc never comes
// here; the main loop ends on it. Keys this program does not use do nothing.
#pragma once

#include <cstdint>

#include "AudioSource.h"
#include "KeyCodes.h"
#include "Program.h"

struct Key {
    uint8_t code = 0;       // the character code, or the extended code when extended
    bool extended = false;  // the key arrived as 0 followed by code
};

/* carries out the command of one key; Shift is read from the window's Shift state */
void handleKey(Program& program, Key key);

/* the playback rate for speedPercent: speedPercent * streamFrequency / 100 in 32-bit
   signed arithmetic, truncated towards zero */
int32_t playbackFrequency(int32_t speedPercent, int32_t streamFrequency);  // Hz
/* sets the playback stream's rate for speedPercent (the engine's answer is not checked) */
void applyPlaybackSpeed(const AudioState& audio, int32_t speedPercent);
/* reads the stream volume from the engine, steps it by 0.1 (up only below 1, down only above
   0, no clamping afterwards) and sets it again */
void stepChannelVolume(AudioState& audio, bool up);
/* reads the master volume from the engine, steps it by 0.1 within 0..1 and sets it again */
void stepGlobalVolume(AudioState& audio, bool up);
