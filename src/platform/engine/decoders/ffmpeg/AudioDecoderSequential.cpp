// The sequential decoder: every frame in stream order appended to the samples. It is the
// reference the segment decoder and the PCM reader are held to.

#include "AudioDecoderParts.h"

#include <algorithm>

namespace {

// Grows samples so that count more fit without the vector doubling on its own.
void makeRoom(SampleVector& samples, int64_t count) {
    size_t needed = samples.size() + static_cast<size_t>(count);
    if (needed > samples.capacity())
        samples.reserve(std::max(needed, samples.capacity() + samples.capacity() / 4 + 65536));
}

}  // namespace

// Appends the downmix of input.frame; false when the frame cannot be converted.
bool appendFrame(DecoderInput& input, SampleVector& samples) {
    int64_t room = prepareDownmix(input);
    if (room < 0) return false;
    makeRoom(samples, room);
    size_t old = samples.size();
    samples.resize(old + static_cast<size_t>(room));
    int64_t written = downmixFrame(input, samples.data() + old, room);
    samples.resize(old + static_cast<size_t>(std::max<int64_t>(written, 0)));
    return written >= 0;
}

// Decodes the rest of the stream onto audio.samples; a frame that cannot be converted ends the
// decode as a decode error would, keeping what came before.
void decodeSequential(DecoderInput& input, DecodedAudio& audio, bool framePending,
                      DecodeProgress* progress) {
    size_t reported = 0;
    while (framePending || readDecodedFrame(input)) {
        framePending = false;
        if (!appendFrame(input, audio.samples)) break;
        if (progress != nullptr && audio.samples.size() - reported >= static_cast<size_t>(progressStep)) {
            reported = audio.samples.size();
            progress->done.store(static_cast<int64_t>(reported), std::memory_order_relaxed);
        }
    }
    int64_t pending = pendingDownmix(input);
    if (pending > 0) {
        makeRoom(audio.samples, pending);
        size_t old = audio.samples.size();
        audio.samples.resize(old + static_cast<size_t>(pending));
        int64_t written = flushDownmix(input, audio.samples.data() + old, pending);
        audio.samples.resize(old + static_cast<size_t>(written));
    }
    if (progress != nullptr) progress->done.store(static_cast<int64_t>(audio.samples.size()));
}
