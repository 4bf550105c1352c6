// The PCM reader: uncompressed PCM in a WAVE file that FFmpeg describes, read without the
// demuxer and decoder in parallel parts, each mixed by a downmixer of its own set up as for a
// decoded frame, so that the samples are the sequential decoder's. Plain 16-bit mono and
// stereo files never get here (../AudioDecoderPlain.cpp).

#include "AudioDecoderParts.h"
#include "WaveChunks.h"

#include <cstring>

namespace {

struct PcmPlan {
    WaveParts parts;
    int32_t channels = 0;
    int32_t bytesPerSample = 0;    // in the file
    bool expand24 = false;         // 24-bit samples, widened to the decoder's 32-bit form
    AVSampleFormat format = AV_SAMPLE_FMT_NONE;  // what the decoder would hand out
    const AVChannelLayout* layout = nullptr;
};

// Reads and mixes frames [from, to) into plan.parts.out.
void mixPcmPart(PcmPlan& plan, int64_t from, int64_t to) {
    WaveParts& parts = plan.parts;
    ProgressStep step{parts.progress};
    const bool direct = plan.channels == 1 && plan.format == AV_SAMPLE_FMT_S16 && !plan.expand24;
    DecoderInput mixer;
    InputCloser closer{mixer};
    std::vector<uint8_t> raw;
    std::vector<int32_t> wide;
    if (!direct) {
        mixer.frame = av_frame_alloc();
        if (mixer.frame == nullptr) {
            parts.failed = true;
            return;
        }
        // A worker thread must not throw: a refused buffer fails the decode instead.
        try {
            raw.resize(static_cast<size_t>(pcmChunkFrames * parts.blockAlign));
            if (plan.expand24) wide.resize(static_cast<size_t>(pcmChunkFrames * plan.channels));
        } catch (const std::bad_alloc&) {
            parts.failed = true;
            return;
        }
        mixer.frame->format = plan.format;
        mixer.frame->sample_rate = parts.rate;
        if (av_channel_layout_copy(&mixer.frame->ch_layout, plan.layout) < 0) {
            parts.failed = true;
            return;
        }
        mixer.outputRate = parts.rate;
    }
    for (int64_t at = from; at < to && !parts.failed.load(std::memory_order_relaxed); at += pcmChunkFrames) {
        const int64_t count = std::min(pcmChunkFrames, to - at);
        uint8_t* target = direct ? reinterpret_cast<uint8_t*>(parts.out + at) : raw.data();
        const int64_t whole = readWaveFrames(parts, target, at, count);
        if (!direct && whole > 0) {
            uint8_t* samples = raw.data();
            if (plan.expand24) {
                const int64_t values = whole * plan.channels;
                for (int64_t i = 0; i < values; ++i) {
                    const uint8_t* b = raw.data() + 3 * i;
                    // As the decoder widens them: the 24 bits in the top of a 32-bit sample.
                    wide[static_cast<size_t>(i)] = static_cast<int32_t>(
                        uint32_t{b[0]} << 8 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 24);
                }
                samples = reinterpret_cast<uint8_t*>(wide.data());
            }
            mixer.frame->nb_samples = static_cast<int>(whole);
            mixer.frame->data[0] = samples;
            mixer.frame->extended_data = mixer.frame->data;
            if (prepareDownmix(mixer) < whole || downmixFrame(mixer, parts.out + at, whole) != whole) {
                mixer.frame->data[0] = nullptr;
                parts.failed = true;
                return;
            }
            mixer.frame->data[0] = nullptr;
        }
        step.add(whole);
        if (whole < count) return;
    }
}

// The decoder's sample format for a PCM codec read directly, NONE for any other codec.
AVSampleFormat directPcmFormat(AVCodecID id, int32_t& bytesPerSample) {
    switch (id) {
        case AV_CODEC_ID_PCM_U8: bytesPerSample = 1; return AV_SAMPLE_FMT_U8;
        case AV_CODEC_ID_PCM_S16LE: bytesPerSample = 2; return AV_SAMPLE_FMT_S16;
        case AV_CODEC_ID_PCM_S24LE: bytesPerSample = 3; return AV_SAMPLE_FMT_S32;
        case AV_CODEC_ID_PCM_S32LE: bytesPerSample = 4; return AV_SAMPLE_FMT_S32;
        case AV_CODEC_ID_PCM_F32LE: bytesPerSample = 4; return AV_SAMPLE_FMT_FLT;
        case AV_CODEC_ID_PCM_F64LE: bytesPerSample = 8; return AV_SAMPLE_FMT_DBL;
        default: return AV_SAMPLE_FMT_NONE;
    }
}

}  // namespace

// Reads a PCM WAV directly; 0 when the file is not one (decode it the usual way), 1 when
// done, -1 when it failed.
int32_t decodePcmWav(const char* path, const DecoderInput& input, DecodedAudio& audio, int32_t threads,
                     DecodeProgress* progress) {
    if (std::strcmp(input.format->iformat->name, "wav") != 0) return 0;
    const AVCodecContext* codec = input.codec;
    int32_t bytesPerSample = 0;
    const AVSampleFormat format = directPcmFormat(codec->codec_id, bytesPerSample);
    const int32_t channels = codec->ch_layout.nb_channels;
    // The decoder's own format is checked too: a build may widen or plane its output.
    if (format == AV_SAMPLE_FMT_NONE || codec->sample_fmt != format || channels <= 0 ||
        codec->sample_rate <= 0 || codec->block_align != channels * bytesPerSample)
        return 0;
    PcmPlan plan;
    WaveParts& parts = plan.parts;
    parts.file = openForPositionedReads(path);
    if (parts.file == -1) return 0;
    FileCloser fileCloser{parts.file};
    const int64_t fileSize = positionedFileSize(parts.file);
    WaveChunks chunks;
    if (fileSize < 0 || !readWaveChunks(parts.file, fileSize, chunks)) return 0;
    parts.dataStart = chunks.dataStart;
    parts.blockAlign = codec->block_align;
    parts.rate = codec->sample_rate;
    parts.progress = progress;
    plan.channels = channels;
    plan.bytesPerSample = bytesPerSample;
    plan.expand24 = bytesPerSample == 3;
    plan.format = format;
    plan.layout = &codec->ch_layout;
    return readWaveParts(parts, (chunks.dataEnd - chunks.dataStart) / codec->block_align, audio, threads,
                         [&plan](int64_t from, int64_t to) { mixPcmPart(plan, from, to); });
}

