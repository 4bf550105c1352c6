// The decoders on FFmpeg linked into the program: the Windows build (its FFmpeg is linked
// statically, so nothing loads at start) and the tests.

#include "FfmpegDecoders.h"

#include "AudioDecoderFfmpeg.h"

bool decodeWithFfmpeg(const char* path, DecodedAudio& audio, int32_t threads, DecodeProgress* progress) {
    return decodeFfmpegFile(path, audio, threads, progress);
}
