// The decoders on FFmpeg as one call: the entry of this library, which the program links in or
// loads as a module (../DecoderLinked.cpp, ../DecoderModule.cpp).
// Part of the engine's decoders (platform/engine/decoders): no output, no engine state.
#pragma once

#include "AudioDecoder.h"

#include <cstdint>

/* decodes path with FFmpeg, the PCM reader, the segment decoder or the sequential decoder,
   into audio (reset by the caller); as decodeAudioFile for any file that is not a plain WAV */
bool decodeFfmpegFile(const char* path, DecodedAudio& audio, int32_t threads, DecodeProgress* progress);
