// A container that lists every packet's place, size and timestamp up front (MP4's sample
// table) lets a segment read its packets straight from the file by that list. A demuxer
// opened for each segment would build the whole list again, about 48 bytes a packet (8 MB for
// an hour of AAC), which is what bounded the segments of such files. Private to the decoder.
// Part of the engine's decoders (platform/engine/decoders): no output, no engine state.
#pragma once

#include "AudioDecoderInput.h"

#include <cstdint>
#include <vector>

struct IndexedPacket {
    int64_t pos = 0;        // bytes into the file
    int64_t timestamp = 0;  // decoding timestamp, the stream's time base
    int32_t size = 0;       // bytes
    int32_t flags = 0;      // AVINDEX_KEYFRAME, AVINDEX_DISCARD_FRAME
};

struct PacketIndex {
    int32_t streamIndex = -1;            // the stream's index in the file
    std::vector<IndexedPacket> packets;  // in stream order, timestamps strictly growing
    int64_t streamDuration = 0;          // the stream's, its time base; where the last packet ends
};

/* the packet list of input's stream, when segments can read its packets by it alone and get
   what the demuxer gives: MP4 with AAC or ALAC, not encrypted, every packet inside the file,
   timestamps growing and the list reaching within a second of the stated samples at rate;
   false otherwise, index then empty (the segments open demuxers of their own) */
bool takePacketIndex(const DecoderInput& input, int64_t stated, int32_t rate, PacketIndex& index);
/* opens a reader of path's packets by index (which must outlive it) and a decoder of index's
   stream from parameters, timestamps in timeBase; false on failure, the input left closable */
bool openIndexedInput(DecoderInput& input, const char* path, const PacketIndex& index,
                      const AVCodecParameters& parameters, AVRational timeBase);
/* goes to the last key packet at or before pts (the first packet when none is), as the
   demuxer's backward seek does */
void seekIndexedInput(DecoderInput& input, int64_t pts);
/* the next packet, with the bytes, timestamps, duration and flags the demuxer would give it;
   false at the end of the list or when the file cannot be read */
bool readIndexedPacket(DecoderInput& input, AVPacket* packet);
