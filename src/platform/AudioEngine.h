// The audio engine: the calls the program makes, in the calling shapes it uses, answered by
// FFmpeg (decoding into memory) and SDL2 (output), with libsamplerate for the playback rate.
// One engine per process; every call comes from the logic thread, playback runs on SDL's
// audio thread.
#pragma once

#include <cstdint>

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

/* opens the default output at freq Hz (device -1); non-zero on success */
BassBool BASS_Init(int32_t device, BassDword freq, BassDword flags, void* window, const void* classId);
BassBool BASS_Start();
BassBool BASS_Stop();
BassBool BASS_Free();
/* master gain 0..1 (1 at start) */
float BASS_GetVolume();
BassBool BASS_SetVolume(float volume);

/* decodes file (zero-terminated name) to 16-bit mono; handle, 0 when it cannot be opened */
BassHandle BASS_StreamCreateFile(BassBool inMemory, const void* file, BassQword offset,
                                 BassQword length, BassDword flags);
BassBool BASS_StreamFree(BassHandle handle);
BassBool BASS_ChannelGetInfo(BassHandle handle, BassChannelInfo* info);
BassBool BASS_ChannelGetAttribute(BassHandle handle, BassDword attribute, float* value);
BassBool BASS_ChannelSetAttribute(BassHandle handle, BassDword attribute, float value);
/* bytes of the decoded stream */
BassQword BASS_ChannelGetLength(BassHandle handle, BassDword mode);
/* the byte position being heard now (playback) or read next (decoding) */
BassQword BASS_ChannelGetPosition(BassHandle handle, BassDword mode);
/* aligned down to a whole sample; refused (0) past the end */
BassBool BASS_ChannelSetPosition(BassHandle handle, BassQword position, BassDword mode);
/* decoding stream, BASS_DATA_FLOAT + 4: one float sample from the position, which advances;
   returns the bytes written (0 at the end, buffer untouched) */
BassDword BASS_ChannelGetData(BassHandle handle, void* buffer, BassDword length);
BassDword BASS_ChannelIsActive(BassHandle handle);
BassBool BASS_ChannelPlay(BassHandle handle, BassBool restart);
BassBool BASS_ChannelPause(BassHandle handle);
