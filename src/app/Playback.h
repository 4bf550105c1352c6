// The few questions and requests about the playback stream that the main loop and the key
// commands share. Every call goes straight to the audio engine; nothing is cached, so each
// answer is the engine's state at the moment of asking.
#pragma once

#include <cstdint>

#include "AudioSource.h"
#include "Timebase.h"

/* true when the engine reports the playback stream as playing right now */
bool isPlaying(const AudioState& audio);
/* playPosition := the low 32 bits, as signed, of the stream's byte position */
void pollPosition(AudioState& audio);
/* playTime := the time of playPosition */
void convertPosition(AudioState& audio, const Timebase& timebase);
/* moves the stream to playPosition (sign-extended to 64 bits, in bytes) */
void moveStreamToPlayPosition(const AudioState& audio);
/* the low 32 bits of a 64-bit byte position, as the signed 32-bit value they spell */
int32_t lowPositionBits(int64_t position);
