// One open input of the audio decoder on libavformat, libavcodec and libswresample. The
// downmix uses swresample with its default options, as the ffmpeg command line does for -ac 1,
// so the bytes are the same as its s16le output.

#include "AudioDecoderInput.h"

#include "AudioDecoderWave.h"
#include "MediaFileName.h"
#include "PositionedRead.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace {

bool openFormat(DecoderInput& input, const char* path) {
    // Directories, pipes and devices such as /dev/zero would fail late or never end.
    if (path == nullptr || !isRegularFile(path)) return false;
    if (avformat_open_input(&input.format, mediaFileName(path).c_str(), nullptr, nullptr) < 0) {
        input.format = nullptr;
        return false;
    }
    return true;
}

bool openDecoder(DecoderInput& input, const AVCodec* decoder, const AVCodecParameters* parameters,
                 AVRational timeBase) {
    if (input.format != nullptr) {
        for (uint32_t i = 0; i < input.format->nb_streams; ++i)
            if (static_cast<int32_t>(i) != input.streamIndex)
                input.format->streams[i]->discard = AVDISCARD_ALL;
    }
    input.codec = avcodec_alloc_context3(decoder);
    if (input.codec == nullptr) return false;
    if (avcodec_parameters_to_context(input.codec, parameters) < 0) return false;
    // The time base lets the decoder move timestamps past the samples it skips (encoder delay).
    input.codec->pkt_timebase = timeBase;
    // Parallelism comes from segments; one thread per decoder keeps the output independent of
    // the machine.
    input.codec->thread_count = 1;
    if (avcodec_open2(input.codec, decoder, nullptr) < 0) return false;
    input.packet = av_packet_alloc();
    input.frame = av_frame_alloc();
    return input.packet != nullptr && input.frame != nullptr;
}

}  // namespace

bool openDecoderInput(DecoderInput& input, const char* path) {
    // The program prints nothing; FFmpeg would report every damaged frame on stderr.
    static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
    (void)quiet;
    if (!openFormat(input, path)) return false;
    if (avformat_find_stream_info(input.format, nullptr) < 0) return false;
    const AVCodec* decoder = nullptr;
    int32_t index = av_find_best_stream(input.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (index < 0 || decoder == nullptr) return false;
    input.streamIndex = index;
    const AVStream* stream = input.format->streams[index];
    return openDecoder(input, decoder, stream->codecpar, stream->time_base);
}

bool reopenDecoderInput(DecoderInput& input, const char* path, int32_t streamIndex,
                        const AVCodecParameters& parameters) {
    // The stream is known, so the probing that found it is not repeated; a demuxer that only
    // finds its streams while reading has none yet and is refused.
    if (!openFormat(input, path)) return false;
    input.streamIndex = streamIndex;
    if (streamIndex < 0 || streamIndex >= static_cast<int32_t>(input.format->nb_streams)) return false;
    if (input.format->streams[streamIndex]->codecpar->codec_id != parameters.codec_id) return false;
    const AVCodec* decoder = avcodec_find_decoder(parameters.codec_id);
    return decoder != nullptr && openDecoder(input, decoder, &parameters, input.format->streams[streamIndex]->time_base);
}

bool openStreamDecoder(DecoderInput& input, const AVCodecParameters& parameters, AVRational timeBase) {
    const AVCodec* decoder = avcodec_find_decoder(parameters.codec_id);
    return decoder != nullptr && openDecoder(input, decoder, &parameters, timeBase);
}

void closeDecoderInput(DecoderInput& input) {
    swr_free(&input.downmix);
    av_channel_layout_uninit(&input.mixLayout);
    av_frame_free(&input.frame);
    av_packet_free(&input.packet);
    avcodec_free_context(&input.codec);
    avformat_close_input(&input.format);
    closePositionedReads(input.indexed.file);
    input.indexed = IndexedReader{};
    input.streamIndex = -1;
    input.draining = false;
    input.mixFormat = -1;
    input.mixRate = 0;
}

int64_t prepareDownmix(DecoderInput& input) {
    AVFrame* frame = input.frame;
    if (frame->sample_rate <= 0 || frame->ch_layout.nb_channels <= 0) return -1;
    AVChannelLayout layout{};
    // A stream without a channel layout gets the usual one for its channel count, which the
    // command line guesses too.
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&layout, frame->ch_layout.nb_channels);
    else if (av_channel_layout_copy(&layout, &frame->ch_layout) < 0)
        return -1;
    if (input.outputRate <= 0) input.outputRate = frame->sample_rate;
    bool same = input.downmix != nullptr && input.mixFormat == frame->format &&
                input.mixRate == frame->sample_rate &&
                av_channel_layout_compare(&input.mixLayout, &layout) == 0;
    if (!same) {
        swr_free(&input.downmix);
        AVChannelLayout mono{};
        av_channel_layout_default(&mono, 1);
        if (swr_alloc_set_opts2(&input.downmix, &mono, AV_SAMPLE_FMT_S16, input.outputRate, &layout,
                                static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0,
                                nullptr) < 0 ||
            swr_init(input.downmix) < 0) {
            swr_free(&input.downmix);
            av_channel_layout_uninit(&layout);
            return -1;
        }
        av_channel_layout_uninit(&input.mixLayout);
        input.mixLayout = layout;
        input.mixFormat = frame->format;
        input.mixRate = frame->sample_rate;
    } else {
        av_channel_layout_uninit(&layout);
    }
    return swr_get_out_samples(input.downmix, frame->nb_samples);
}

int64_t downmixFrame(DecoderInput& input, int16_t* out, int64_t capacity) {
    uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(out)};
    int result = swr_convert(input.downmix, planes, static_cast<int>(capacity),
                             const_cast<const uint8_t**>(input.frame->extended_data),
                             input.frame->nb_samples);
    return result < 0 ? -1 : result;
}

int64_t pendingDownmix(DecoderInput& input) {
    if (input.downmix == nullptr || input.mixRate == input.outputRate) return 0;
    return swr_get_out_samples(input.downmix, 0);
}

int64_t flushDownmix(DecoderInput& input, int16_t* out, int64_t capacity) {
    if (input.downmix == nullptr || capacity <= 0) return 0;
    uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(out)};
    int result = swr_convert(input.downmix, planes, static_cast<int>(capacity), nullptr, 0);
    return result < 0 ? 0 : result;
}

bool isCompressedAudio(const DecoderInput& input) {
    AVCodecID id = input.codec->codec_id;
    return !(id >= AV_CODEC_ID_FIRST_AUDIO && id < AV_CODEC_ID_ADPCM_IMA_QT);
}
