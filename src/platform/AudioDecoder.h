// Decodes the first audio stream of any file FFmpeg opens into memory as mono signed 16-bit
// samples at the file's own rate. Long seekable files are decoded in parallel segments whose
// joined result is byte-identical to the sequential decode.
#pragma once

#include <cstdint>
#include <vector>

struct DecodedAudio {
    int32_t sampleRate = 0;        // Hz, the file's own rate
    std::vector<int16_t> samples;  // mono
};

/* decodes path; threads 0 picks one per hardware thread, 1 decodes sequentially.
   false when the file cannot be opened or has no decodable audio stream */
bool decodeAudioFile(const char* path, DecodedAudio& audio, int32_t threads);
