// The one entry of the decoder module (libbrevandel-decoder.so), which holds the decoders on
// FFmpeg so that the program maps FFmpeg's libraries only once a file needs them.
// Part of the engine's decoders (platform/engine/decoders): no output, no engine state.
#pragma once

#include "AudioDecoder.h"

#include <cstdint>

// The module's file name and the name of its entry.
inline constexpr const char* kDecoderModuleFile = "libbrevandel-decoder.so";
inline constexpr const char* kDecoderModuleEntry = "brevandelDecodeWithFfmpeg";

/* decodeFfmpegFile of the module's copy of the decoders; false, too, when memory ran out (no
   exception leaves the module) */
extern "C" bool brevandelDecodeWithFfmpeg(const char* path, DecodedAudio* audio, int32_t threads,
                                          DecodeProgress* progress);
using DecoderModuleEntry = decltype(&brevandelDecodeWithFfmpeg);
