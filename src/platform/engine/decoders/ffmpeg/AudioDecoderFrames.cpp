// Frames from packets: what the decoder hands out is taken first, then the next packet of the
// stream is fed, until a frame comes or the stream ends. Broken packets are skipped, as the
// ffmpeg command line does.

#include "AudioDecoderFrames.h"

#include "AudioDecoderIndexed.h"

namespace {

// Decoders report one error per bad packet and drop it; this bounds a run of errors on a
// stream that never yields anything decodable again.
constexpr int32_t maxConsecutiveErrors = 10000;

}  // namespace

bool readDecodedFrame(DecoderInput& input) {
    if (input.codec == nullptr) return false;
    int32_t errors = 0;
    for (;;) {
        int result = avcodec_receive_frame(input.codec, input.frame);
        if (result == 0) return true;
        if (result == AVERROR_EOF) return false;
        if (result != AVERROR(EAGAIN)) {
            // A broken frame is skipped, as the ffmpeg command line does; while draining there
            // is nothing more to feed.
            if (input.draining || ++errors > maxConsecutiveErrors) return false;
            continue;
        }
        if (input.draining) return false;
        for (;;) {
            if (input.indexed.index != nullptr) {
                result = readIndexedPacket(input, input.packet) ? 0 : AVERROR_EOF;
            } else {
                result = input.format != nullptr ? av_read_frame(input.format, input.packet) : AVERROR_EOF;
            }
            if (result < 0) {
                // End of file or a read error: what was decoded so far stays, the decoder
                // hands out what it still holds.
                input.draining = true;
                avcodec_send_packet(input.codec, nullptr);
                break;
            }
            if (input.packet->stream_index != input.streamIndex) {
                av_packet_unref(input.packet);
                continue;
            }
            if (input.marks != nullptr)
                input.marks->push_back({.pos = input.packet->pos, .pts = input.packet->pts});
            result = avcodec_send_packet(input.codec, input.packet);
            av_packet_unref(input.packet);
            if (result < 0 && result != AVERROR(EAGAIN) && ++errors > maxConsecutiveErrors)
                return false;
            break;
        }
    }
}
