// The WAVE readers on arbitrary file contents: the plain reader and the PCM reader never read
// outside the file, never take more memory for samples than the file's bytes could make, and
// where either reads a file itself, its rate and samples are those of FFmpeg's own demuxer and
// decoder (the sequential decoder, in this process). A file either hands over is fine.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "AudioDecoderParts.h"
#include "AudioDecoderPlain.h"

namespace {

const std::string& wavePath() {
    const char* folder = std::getenv("TMPDIR");
    static const std::string path = std::string(folder != nullptr && folder[0] != '\0' ? folder : "/tmp") +
                                    "/brevandel-fuzz-wave-" + std::to_string(getpid()) + ".wav";
    static const bool removedAtExit = std::atexit([] { unlink(wavePath().c_str()); }) == 0;
    (void)removedAtExit;
    return path;
}

// Samples a reader may hold for a file of size bytes: one per frame of frameBytes, a little spare.
bool withinFile(const DecodedAudio& audio, size_t size, size_t frameBytes) {
    return audio.samples.capacity() <= size / frameBytes + 16;
}

bool sameAs(const DecodedAudio& audio, const DecodedAudio& reference) {
    return audio.sampleRate == reference.sampleRate && audio.samples.size() == reference.samples.size() &&
           std::equal(audio.samples.begin(), audio.samples.end(), reference.samples.begin());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = wavePath();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    DecodedAudio plain;
    const int32_t plainRead = decodePlainWav(path.c_str(), plain, 1, nullptr);
    // A file this small never fails for want of memory: -1 would be a fault of the reader.
    if (plainRead < 0 || !withinFile(plain, size, 2)) std::abort();

    DecoderInput input;
    InputCloser closer{input};
    if (!openDecoderInput(input, path.c_str())) {
        if (plainRead != 0) std::abort();  // read a file FFmpeg refuses
        return 0;
    }
    DecodedAudio pcm;
    // The PCM reader reads the file by itself and leaves the demuxer where it was.
    const int32_t pcmRead = decodePcmWav(path.c_str(), input, pcm, 1, nullptr);
    if (pcmRead < 0 || !withinFile(pcm, size, 1)) std::abort();  // 8-bit mono: a byte a frame
    if (plainRead == 0 && pcmRead == 0) return 0;

    DecodedAudio reference;
    if (!readDecodedFrame(input)) {
        reference.sampleRate = input.codec->sample_rate;
    } else {
        reference.sampleRate = input.frame->sample_rate;
        input.outputRate = reference.sampleRate;
        decodeSequential(input, reference, true, nullptr);
    }
    if (plainRead != 0 && !sameAs(plain, reference)) std::abort();
    if (pcmRead != 0 && !sameAs(pcm, reference)) std::abort();
    return 0;
}
