// One open input of the audio decoder: the demuxer, the decoder of the chosen audio stream and
// the downmixer to mono signed 16-bit (AudioDecoderFrames.h steps it one decoded frame at a
// time). Private to the decoder; it neither plans segments nor owns the sample buffer.
// Part of the engine's decoders (platform/engine/decoders): no output, no engine state.
#pragma once

#include <cstdint>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

struct DecoderPacketMark {
    int64_t pos = 0;  // bytes into the file
    int64_t pts = 0;  // stream time base
};

struct PacketIndex;  // AudioDecoderIndexed.h

// Reads the packets of a packet index from the file instead of through a demuxer.
struct IndexedReader {
    const PacketIndex* index = nullptr;  // set: this input has no demuxer (format is null)
    size_t next = 0;                     // the index entry read next
    intptr_t file = -1;                  // positioned-read handle
    std::vector<uint8_t> block;          // file bytes from blockPos on, read ahead
    int64_t blockPos = 0;
};

struct DecoderInput {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;  // the frame readDecodedFrame produced last
    int32_t streamIndex = -1;
    bool draining = false;     // the decoder has been told the stream ended
    SwrContext* downmix = nullptr;
    AVChannelLayout mixLayout{};  // the downmixer's input layout
    int32_t mixFormat = -1;       // AVSampleFormat of the downmixer's input
    int32_t mixRate = 0;          // Hz, the downmixer's input rate
    int32_t outputRate = 0;       // Hz, every frame is brought to this rate (the first frame's)
    std::vector<DecoderPacketMark>* marks = nullptr;  // when set, every packet read is noted
    IndexedReader indexed;
};

/* opens path (a regular file only) and the decoder of its best audio stream; false on failure,
   with the input left closable */
bool openDecoderInput(DecoderInput& input, const char* path);
/* opens path again as a further reader of stream streamIndex, found by openDecoderInput, with
   a decoder set up from that stream's parameters (a copy, which threads may share) */
bool reopenDecoderInput(DecoderInput& input, const char* path, int32_t streamIndex,
                        const AVCodecParameters& parameters);
/* opens the decoder of a stream with parameters whose timestamps count in timeBase, on an input
   whose packets come from elsewhere (format may be null); false on failure */
bool openStreamDecoder(DecoderInput& input, const AVCodecParameters& parameters, AVRational timeBase);
/* frees everything the input holds; safe on a failed or already closed input */
void closeDecoderInput(DecoderInput& input);
/* readies the downmixer for input.frame; the most samples downmixFrame can write, -1 when the
   frame's format cannot be converted */
int64_t prepareDownmix(DecoderInput& input);
/* downmixes input.frame (after prepareDownmix) into out; samples written, -1 on failure */
int64_t downmixFrame(DecoderInput& input, int16_t* out, int64_t capacity);
/* samples the resampler still holds after the last frame (only when the rate changed); most
   that flushDownmix can write */
int64_t pendingDownmix(DecoderInput& input);
/* writes what pendingDownmix counted; samples written */
int64_t flushDownmix(DecoderInput& input, int16_t* out, int64_t capacity);
/* true when the file's packets are compressed audio rather than plain PCM */
bool isCompressedAudio(const DecoderInput& input);
