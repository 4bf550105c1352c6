// The decoder of one input stepped one decoded frame at a time, its packets read through the
// demuxer or, for a segment that has one, by the container's packet list
// (AudioDecoderIndexed.h). Private to the decoder.
// Part of the engine's decoders (platform/engine/decoders): no output, no engine state.
#pragma once

#include "AudioDecoderInput.h"

/* decodes the next frame of the stream into input.frame; false at the end, after a read error
   or when the decoder gives up (frames before it stay valid) */
bool readDecodedFrame(DecoderInput& input);
