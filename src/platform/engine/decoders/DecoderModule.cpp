// The decoder module's entry: the decoders on FFmpeg behind one C symbol, the only one the
// module exports.

#include "DecoderModule.h"

#include "AudioDecoderFfmpeg.h"

#include <new>
#include <stdexcept>

extern "C" __attribute__((visibility("default"))) bool brevandelDecodeWithFfmpeg(const char* path,
                                                                                 DecodedAudio* audio,
                                                                                 int32_t threads,
                                                                                 DecodeProgress* progress) {
    try {
        return decodeFfmpegFile(path, *audio, threads, progress);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}
