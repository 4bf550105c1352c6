// Opening the audio at start-up: the engine, the playback stream (by name or derived from the
// subtitle name), the volumes and the timebase. Failures are reported to the caller, which
// releases the window and ends the process.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "CueTime.h"
#include "Timebase.h"

struct AudioState {
    uint32_t playbackStream = 0;  // engine handle, non-zero once opened
    int32_t playPosition = 0;     // stream bytes
    CueTime playTime;             // of playPosition
    int32_t streamFrequency = 0;  // Hz, the stream's own rate
    float channelVolume = 1.0f;   // 0..1 engine scale
    float globalVolume = 1.0f;    // 0..1 engine scale
    std::string audioFileName;    // up to 255 bytes; held only until the preview is built
};

enum class OpenAudioResult { opened, engineFailed, fileFailed };

/* the name "=" derives from the subtitle name: cut at its last '.' that is not its final
   character, then extension (".wav" or ".mp3") appended, cut to 255 characters */
std::string derivedAudioName(std::string_view subtitleName, std::string_view extension);

/* engine init (device -1, 44100 Hz) and start, the playback stream, volumes, timebase,
   playTime zero; audioFileName keeps the name opened. engineFailed: nothing was set up and
   nothing needs releasing. fileFailed: the name is released and the engine stopped and freed
   again. Either way the caller only closes the window and ends with exit code 2. */
OpenAudioResult openAudio(AudioState& audio, Timebase& timebase, std::string_view audioArgument,
                          std::string_view subtitleArgument);
/* the timebase of a stream format (flags: the engine's BASS_SAMPLE_8BITS and BASS_SAMPLE_FLOAT) */
Timebase makeTimebase(int32_t frequency, int32_t channels, uint32_t flags);
/* releases the file-name buffer once the preview no longer needs it; harmless when empty */
void releaseAudioFileName(AudioState& audio);
