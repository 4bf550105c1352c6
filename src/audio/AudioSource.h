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
    int64_t playPosition = 0;     // stream bytes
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

// openAudio in three steps, for a caller that shows the decode's progress while it waits:
// begin, poll until it reports the end, finish. Every step is a call on the logic thread.
struct AudioOpening {
    bool pending = false;      // a try's decode was started and not finished yet
    std::string nextName;      // "=": the ".mp3" name, tried when the ".wav" name fails
    uint32_t stream = 0;       // engine handle, once a try gave one
};

/* what the audio output needs of the process (its environment); before any thread starts */
void prepareAudioProcess();

/* engine init and start, then the first name's decode started (audioFileName holds the name
   being tried). false: the engine did not start, nothing was set up (openAudio's
   engineFailed); every file failure is reported by finishOpenAudio instead */
bool beginOpenAudio(AudioState& audio, AudioOpening& opening, std::string_view audioArgument,
                    std::string_view subtitleArgument);
/* done and expected: samples the current try has decoded and the length its file states
   (0 while not known; done may pass it a little, and starts again at 0 for the ".mp3" try).
   true while a decode runs; a failed ".wav" try moves on to the ".mp3" name here. Cheap. */
bool pollOpenAudio(AudioState& audio, AudioOpening& opening, int64_t& done, int64_t& expected);
/* waits for the tries still running, then the rest of openAudio: its result and state */
OpenAudioResult finishOpenAudio(AudioState& audio, Timebase& timebase, AudioOpening& opening);
/* the timebase of a stream format: its bytes per sample from flags (the engine's
   BASS_SAMPLE_8BITS and BASS_SAMPLE_FLOAT), the products by timebaseFor */
Timebase makeTimebase(int32_t frequency, int32_t channels, uint32_t flags);
/* releases the file-name buffer once the preview no longer needs it; harmless when empty */
void releaseAudioFileName(AudioState& audio);
