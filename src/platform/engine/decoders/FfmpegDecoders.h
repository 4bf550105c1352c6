// How the decoders on FFmpeg (ffmpeg/) are reached from the rest of the decoder: linked into
// the program (DecoderLinked.cpp) or loaded as a module at the first file that needs them
// (DecoderLoadedPosix.cpp); an executable takes one of the two.
// Part of the engine's decoders (platform/engine/decoders): no output, no engine state.
#pragma once

#include "AudioDecoder.h"

#include <cstdint>

/* any file but a plain WAV, decoded by the FFmpeg side as decodeAudioFile would; false, too,
   when the module cannot be loaded */
bool decodeWithFfmpeg(const char* path, DecodedAudio& audio, int32_t threads, DecodeProgress* progress);
