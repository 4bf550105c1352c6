// Decodes an audio file to mono 16-bit samples: a plain WAV without FFmpeg, any other file
// by the decoders on FFmpeg (ffmpeg/AudioDecoderFfmpeg.cpp), linked in or loaded as a module.

#include "AudioDecoder.h"

#include "AudioDecoderPlain.h"
#include "FfmpegDecoders.h"

#include <new>
#include <stdexcept>

namespace {

bool decodeAudioFileOnce(const char* path, DecodedAudio& audio, int32_t threads, DecodeProgress* progress) {
    // A plain WAV needs neither demuxer nor decoder; the probe alone would cost more than
    // mixing a minute of it.
    if (int32_t plain = decodePlainWav(path, audio, threads, progress); plain != 0) {
        audio.path = DecodePath::pcmReader;
        audio.withoutFfmpeg = true;
        return plain > 0;
    }
    return decodeWithFfmpeg(path, audio, threads, progress);
}

}  // namespace

bool decodeAudioFile(const char* path, DecodedAudio& audio, int32_t threads, DecodeProgress* progress) {
    // The old samples go first, so they never share the peak with the new ones.
    audio = DecodedAudio{};
    if (progress != nullptr) {
        progress->done.store(0);
        progress->expected.store(0);
        progress->finished.store(false);
    }
    bool ok = false;
    // The sample buffer is the one large allocation; the standard containers report its
    // failure only by throwing, and a recording too long for memory is then refused.
    try {
        ok = decodeAudioFileOnce(path, audio, threads, progress);
    } catch (const std::bad_alloc&) {
        ok = false;
    } catch (const std::length_error&) {
        ok = false;
    }
    if (!ok) audio = DecodedAudio{};
    if (progress != nullptr) progress->finished.store(true);
    return ok;
}
