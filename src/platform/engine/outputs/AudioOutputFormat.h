// The format an output was opened with, as the engine reports it (audioOutputFormat).
// Part of the engine's outputs (platform/engine/outputs): no decoder.
#pragma once

#include <cstdint>

struct AudioOutputFormat {
    int32_t frequency = 0;       // Hz
    int32_t channels = 0;        // interleaved, every channel carries the same mono mix
    int32_t bytesPerSample = 0;  // 4: 32-bit float, 2: signed 16-bit (native byte order)
    int32_t bufferFrames = 0;    // frames per device buffer
};
