// The plain WAVE reader: 16-bit integer PCM, mono or stereo, mixed to mono without FFmpeg.
// Part of the engine's decoders (platform/engine/decoders): no output, no engine state.
#pragma once

#include "AudioDecoder.h"

#include <cstdint>

/* reads a plain WAVE file (16-bit integer PCM, mono or stereo) without FFmpeg: 0 when path
   is not one or FFmpeg would read it otherwise (decode it the usual way), 1 when done, -1
   when it failed */
int32_t decodePlainWav(const char* path, DecodedAudio& audio, int32_t threads, DecodeProgress* progress);
