// What the decoders on FFmpeg behind AudioDecoder.h share: the closing of an input and the
// entry points of each decoder. The sequential decoder (AudioDecoderSequential)
// is the reference; the segment decoder (AudioDecoderSegments) and the PCM reader
// (AudioDecoderPcm) must give its bytes. Private to the decoder.
// Part of the engine's decoders (platform/engine/decoders): no output, no engine state.
#pragma once

#include "AudioDecoder.h"
#include "AudioDecoderFrames.h"
#include "AudioDecoderInput.h"
#include "AudioDecoderWave.h"

#include <atomic>
#include <cstdint>

// Samples; a stated length past this (24 hours at 96 kHz is 2^33) is taken as damaged, and
// the stream grows as it decodes.
constexpr int64_t reserveLimit = int64_t{1} << 34;

struct InputCloser {
    DecoderInput& input;
    ~InputCloser() { closeDecoderInput(input); }
};

/* appends the downmix of input.frame to samples; false when the frame cannot be converted */
bool appendFrame(DecoderInput& input, SampleVector& samples);
/* decodes the rest of the stream onto audio.samples; a frame that cannot be converted ends the
   decode as a decode error would, keeping what came before. framePending: input.frame
   holds a frame not yet appended */
void decodeSequential(DecoderInput& input, DecodedAudio& audio, bool framePending,
                      DecodeProgress* progress);

/* reads a PCM WAV directly; 0 when the file is not one (decode it the usual way), 1 when
   done, -1 when it failed */
int32_t decodePcmWav(const char* path, const DecoderInput& input, DecodedAudio& audio, int32_t threads,
                     DecodeProgress* progress);

/* how many segments to decode a stream of stated samples at rate Hz in, given threads (0: the
   default choice); 1 decodes sequentially. input holds its first decoded frame; byPacketIndex:
   the segments will read their packets by a packet index (AudioDecoderIndexed.h) */
int32_t segmentCountFor(const DecoderInput& input, int32_t threads, int64_t stated, int32_t rate,
                        bool byPacketIndex);

enum class SegmentedResult {
    parallel,    // the joined segments made the result
    sequential,  // seeking did not settle and the decode went on sequentially on input
    dropped,     // the parallel result could not be trusted: audio must be decoded again
    failed,      // memory ran out in a segment: the decode fails
};
/* decodes the rest of the stream, whose first frame input holds, in segments segments of a
   stream of stated samples whose sample 0 has timestamp originPts, the later segments reading
   their packets by index when it is given (else through demuxers of their own); on a result
   other than parallel, audio.fallback says why */
SegmentedResult decodeSegmented(const char* path, DecoderInput& input, DecodedAudio& audio,
                                int32_t segments, int64_t stated, int64_t originPts,
                                const PacketIndex* index, DecodeProgress* progress);

