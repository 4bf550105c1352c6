// The audio engine: the calls the program makes, in the calling shapes it uses, answered by
// FFmpeg (decoding into memory) and an output (a sound server's own stream, WASAPI, or SDL2),
// with libsamplerate for the playback rate. One engine per process; every call comes from
// the logic thread, playback runs on the output's thread.
// Part of the audio engine (platform/engine): may use the system twins, never the window kit.
#pragma once

#include <cstdint>

#include "AudioOutputFormat.h"

using BassDword = uint32_t;
using BassQword = uint64_t;
using BassBool = int32_t;
using BassHandle = uint32_t;  // 0 is no stream

inline constexpr BassDword BASS_SAMPLE_8BITS = 0x1;
inline constexpr BassDword BASS_SAMPLE_MONO = 0x2;
inline constexpr BassDword BASS_SAMPLE_FLOAT = 0x100;
inline constexpr BassDword BASS_STREAM_PRESCAN = 0x20000;
inline constexpr BassDword BASS_STREAM_DECODE = 0x200000;
inline constexpr BassDword BASS_POS_BYTE = 0;
inline constexpr BassDword BASS_ATTRIB_FREQ = 1;
inline constexpr BassDword BASS_ATTRIB_VOL = 2;
inline constexpr BassDword BASS_DATA_FLOAT = 0x40000000;
inline constexpr BassDword BASS_ACTIVE_STOPPED = 0;
inline constexpr BassDword BASS_ACTIVE_PLAYING = 1;
inline constexpr BassDword BASS_ACTIVE_PAUSED = 3;

struct BassChannelInfo {
    BassDword freq = 0;   // Hz
    BassDword chans = 0;  // channel count
    BassDword flags = 0;  // BASS_SAMPLE_8BITS, BASS_SAMPLE_FLOAT
};

/* what the outputs need of the process (its environment); call before any thread starts */
void audioPrepareProcess();
/* device -1 (or 1): the default output at freq Hz (0: 44100): on Linux a sound server's own
   stream when SDL_AUDIODRIVER is unset or names pulseaudio or pipewire and a server answers,
   on Windows WASAPI when SDL_AUDIODRIVER is unset or names wasapi, else SDL's output.
   Non-zero on success, 0 when no output opens or the engine is already up */
BassBool BASS_Init(int32_t device, BassDword freq, BassDword flags, void* window, const void* classId);
/* A lost output (its device removed, its sound server gone): every playing stream is held
   paused where it was heard at the loss, and every call goes on working, on no device. The
   engine opens an output again by the same choice as BASS_Init, about once a second; from
   then on the streams play from where they are held (at the new output's rate). A change of
   the system's default device (Windows) is followed the same way, except that the streams
   that were playing at the change play on by themselves once the new output is taken; a
   stream stopped or freed meanwhile stays so. */
/* resumes the output and the streams BASS_Stop held */
BassBool BASS_Start();
/* pauses the output; playing streams hold their heard position and report paused */
BassBool BASS_Stop();
/* closes the output and frees every stream; after a loss, stops opening an output again */
BassBool BASS_Free();
/* master gain 0..1 (1 at start); -1 before BASS_Init */
float BASS_GetVolume();
/* clamped to 0..1; 0 for a value that is not a number */
BassBool BASS_SetVolume(float volume);

/* decodes file (zero-terminated name) to 16-bit mono at the file's own rate; a second
   stream on the same name shares the decoded samples. Handle, 0 when the file cannot be
   opened or has no audio stream (or inMemory, offset or length is non-zero, or 64 streams
   are open). A file that
   decodes to no samples gives a stream of length 0, which stays stopped when played. */
BassHandle BASS_StreamCreateFile(BassBool inMemory, const void* file, BassQword offset,
                                 BassQword length, BassDword flags);
BassBool BASS_StreamFree(BassHandle handle);

/* A load that does not block: audioLoadBegin starts what BASS_StreamCreateFile(0, file, 0, 0,
   flags) does on a thread of its own, audioLoadPoll reports how far the decode has come, and
   audioLoadFinish waits for it and gives the stream. One load at a time; every other call
   may be made meanwhile (a second stream on the same file decodes it again).
   begin: non-zero when started; 0 for what BASS_StreamCreateFile refuses up front (engine
   down, no name, 64 streams open) or while a load is pending */
BassBool audioLoadBegin(const void* file, BassDword flags);
/* done and expected: samples decoded so far and the length the file states (0 while not
   known; done may pass it a little). true while the decode still runs, false once it has
   ended or when no load is pending. Cheap: a few atomic reads. */
bool audioLoadPoll(int64_t& done, int64_t& expected);
/* waits for the pending load and ends it: the stream's handle, as BASS_StreamCreateFile
   would give it, or 0 when the file could not be decoded or no load is pending */
BassHandle audioLoadFinish();
/* freq: the file's own rate (Hz), chans 1, flags 0: bytes are 2 * freq per second */
BassBool BASS_ChannelGetInfo(BassHandle handle, BassChannelInfo* info);
/* BASS_ATTRIB_VOL: stream gain; BASS_ATTRIB_FREQ: playback rate in Hz */
BassBool BASS_ChannelGetAttribute(BassHandle handle, BassDword attribute, float* value);
/* BASS_ATTRIB_VOL: gain >= 0 (above 1 amplifies, output clipped at full scale);
   BASS_ATTRIB_FREQ: Hz, clamped to 10..1000 % of the own rate (0: the own rate), the pitch
   moving with it; takes effect within one output buffer. 0 for a value not a number. */
BassBool BASS_ChannelSetAttribute(BassHandle handle, BassDword attribute, float value);
/* bytes of the decoded stream (2 per sample); -1 for a bad handle or mode */
BassQword BASS_ChannelGetLength(BassHandle handle, BassDword mode);
/* bytes: playing, the sample being heard now (within a few ms, never backwards while it
   plays on); paused or stopped, the exact position; decoding, the next sample read.
   A stream that ran to its end stays at its length. -1 for a bad handle or mode. */
BassQword BASS_ChannelGetPosition(BassHandle handle, BassDword mode);
/* bytes: the sample that was heard at monotonicNs (MonotonicClock.h), for a time up to 100 ms
   back (and most often a second), as BASS_ChannelGetPosition would have answered then,
   never beyond what had been rendered by then. Paused or stopped then: the exact position
   it held. A time before a seek, a play or a pause answers by the state before it: what
   the listener heard when the key went down, not where the engine moved afterwards. A
   later time, or one older than the engine remembers, answers as BASS_ChannelGetPosition
   now; a decoding stream, its next sample read. -1 for a bad handle or mode. */
BassQword audioPositionHeardAt(BassHandle handle, int64_t monotonicNs, BassDword mode);
/* bytes, aligned down to a whole sample; the length itself is allowed (at the end);
   refused (0, position unchanged) past the end. The play state is kept. */
BassBool BASS_ChannelSetPosition(BassHandle handle, BassQword position, BassDword mode);
/* decoding stream, BASS_DATA_FLOAT + 4: one float sample (sample / 32768) from the position,
   which advances one sample; returns the bytes written (0 at the end, buffer untouched).
   Without BASS_DATA_FLOAT the samples are copied as 16-bit values. */
BassDword BASS_ChannelGetData(BassHandle handle, void* buffer, BassDword length);
/* BASS_ACTIVE_PLAYING, BASS_ACTIVE_PAUSED, or BASS_ACTIVE_STOPPED (never played, ran to its
   end, or a bad handle) */
BassDword BASS_ChannelIsActive(BassHandle handle);
/* playback from the current position; a stream at its end stays stopped (still 1);
   0 for a decoding stream or a bad handle, and while the output is lost and none has opened
   again (the stream stays where it is) */
BassBool BASS_ChannelPlay(BassHandle handle, BassBool restart);
/* 0 unless the stream was playing */
BassBool BASS_ChannelPause(BassHandle handle);


/* the format the output was opened with; all 0 while the engine is down */
AudioOutputFormat audioOutputFormat();
/* the output in use: "pulse" (PulseAudio or PipeWire's PulseAudio server), "wasapi" or
   "sdl"; "none" while it is lost and none has opened again; "" while the engine is down */
const char* audioOutputName();
