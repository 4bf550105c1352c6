// Everything the program asks of and does to the playback stream and the engine once the audio
// is open: state, position, play and pause, speed, the two volumes, and closing. Every call
// goes straight to the audio engine; nothing is cached, so each answer is the engine's state
// at the moment of asking.
#pragma once

#include <cstdint>

#include "AudioSource.h"
#include "Timebase.h"

/* true when the engine reports the playback stream as playing right now */
bool isPlaying(const AudioState& audio);
/* true when the stream is paused, or stopped (never played, or ran to its end) */
bool isPausedOrStopped(const AudioState& audio);
/* playPosition := the stream's byte position (-1 for no stream) */
void pollPosition(AudioState& audio);
/* playPosition := while the stream plays, the byte position that was being heard at stampNs
   (monotonic ns, MonotonicClock.h), as far back as the engine remembers (100 ms; an older
   or a later stamp gives the position now), and so too once it has run to its end since;
   paused, stopped short of its end, or stampNs 0 (not known): the position now, as
   pollPosition */
void pollPositionHeardAt(AudioState& audio, int64_t stampNs);
/* playTime := the time of playPosition */
void convertPosition(AudioState& audio, const Timebase& timebase);
/* moves the stream to playPosition in bytes (the engine refuses a negative one) */
void moveStreamToPlayPosition(const AudioState& audio);

/* plays the stream on from where it stands (the engine's answer is not checked) */
void playStream(const AudioState& audio);
/* pauses the stream where it stands */
void pauseStream(const AudioState& audio);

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

/* frees the playback stream, then stops and frees the engine */
void closeAudio(const AudioState& audio);
