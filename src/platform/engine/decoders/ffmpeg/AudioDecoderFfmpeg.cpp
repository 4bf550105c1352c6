// The decoders on FFmpeg: picks the PCM reader, the segment decoder or the sequential decoder
// for a file and falls back to the sequential one, the reference, when a faster path cannot
// give its bytes.

#include "AudioDecoderFfmpeg.h"

#include "AudioDecoderIndexed.h"
#include "AudioDecoderParts.h"

#include <algorithm>
#include <new>

namespace {

// The stream's length in samples at rate as the container states it, 0 when unknown.
int64_t statedSamples(const DecoderInput& input, int32_t rate) {
    const AVStream* stream = input.format->streams[input.streamIndex];
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        return av_rescale_q(stream->duration, stream->time_base, AVRational{1, rate});
    if (input.format->duration != AV_NOPTS_VALUE && input.format->duration > 0)
        return av_rescale_q(input.format->duration, AVRational{1, AV_TIME_BASE}, AVRational{1, rate});
    return 0;
}

int64_t reservationFor(int64_t stated, int32_t rate) {
    // Containers round their durations and bitrate estimates drift; the margin absorbs both
    // without touching memory, since reserved pages are only mapped once written.
    return std::min(stated + stated / 50 + rate, reserveLimit);
}

}  // namespace

bool decodeFfmpegFile(const char* path, DecodedAudio& audio, int32_t threads, DecodeProgress* progress) {
    DecoderInput input;
    InputCloser closer{input};
    if (!openDecoderInput(input, path)) return false;
    audio.segments = 1;
    audio.path = DecodePath::sequential;
    if (int32_t direct = decodePcmWav(path, input, audio, threads, progress); direct != 0) {
        audio.path = DecodePath::pcmReader;
        return direct > 0;
    }
    if (!readDecodedFrame(input)) {
        audio.sampleRate = input.codec->sample_rate;
        return true;
    }
    audio.sampleRate = input.frame->sample_rate;
    if (audio.sampleRate <= 0) return false;  // a decoder that cannot say its rate is unusable
    input.outputRate = audio.sampleRate;
    int64_t originPts = input.frame->pts;
    int64_t stated = statedSamples(input, audio.sampleRate);
    if (progress != nullptr) progress->expected.store(stated);
    // Segments after the first read an MP4's packets by a copy of its packet list.
    PacketIndex index;
    const bool byIndex = threads != 1 && takePacketIndex(input, stated, audio.sampleRate, index);
    int32_t segments = segmentCountFor(input, threads, stated, audio.sampleRate, byIndex);
    // Reserved pages are only mapped once written, but the system may still refuse the
    // address space; the decode then grows the buffer as it goes.
    try {
        audio.samples.reserve(static_cast<size_t>(reservationFor(stated, audio.sampleRate)));
    } catch (const std::bad_alloc&) {
        if (segments > 1) audio.fallback = "no address space for the samples' reservation";
        segments = 1;
    }
    if (segments <= 1) {
        index = PacketIndex{};  // not needed: its memory goes before the samples grow
        decodeSequential(input, audio, true, progress);
        return true;
    }
    switch (decodeSegmented(path, input, audio, segments, stated, originPts, byIndex ? &index : nullptr, progress)) {
        case SegmentedResult::parallel:
            audio.segments = segments;
            audio.path = DecodePath::segments;
            return true;
        case SegmentedResult::sequential: return true;
        case SegmentedResult::dropped: break;
        case SegmentedResult::failed: return false;
    }
    // The parallel result is dropped; the file is read again from its start.
    index = PacketIndex{};
    audio.samples.clear();
    if (progress != nullptr) progress->done.store(0);
    closeDecoderInput(input);
    if (!openDecoderInput(input, path)) return false;
    if (!readDecodedFrame(input)) return true;
    input.outputRate = audio.sampleRate;
    decodeSequential(input, audio, true, progress);
    return true;
}

