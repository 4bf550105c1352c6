// The check that two decodes of the same stretch of a stream are the same signal, used where
// parallel segments join. Private to the decoder; names no FFmpeg type, so tests can use it.
// Part of the engine's decoders (platform/engine/decoders): no output, no engine state.
#pragma once

#include <cstdint>

enum class JoinCheck : int32_t {
    exact,       // the decoder's output after a seek is the sequential one, byte for byte
    belowNoise,  // it differs by a noise generator's state (AAC perceptual noise substitution),
                 // which fills only bands above 4 kHz: compared low-passed, with a tight tolerance
};

struct JoinMismatch {
    long double mismatch = 0;  // squared sample units: low-passed energy of the difference
    long double signal = 0;    // squared sample units: low-passed energy of the first window
};

/* measures count samples of first against second at rate Hz, both low-passed below 1.5 kHz;
   the first 10 ms of the filtered windows, where the filters start, are left out */
JoinMismatch measureJoin(const int16_t* first, const int16_t* second, int64_t count, int32_t rate);
/* true when count samples of first and second at rate Hz make the same signal under check */
bool windowsJoin(const int16_t* first, const int16_t* second, int64_t count, int32_t rate, JoinCheck check);
