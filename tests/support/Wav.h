// 16-bit PCM WAV files and the known signals the audio tests play: tones and click tracks.
// Test support only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/* a canonical 44-byte-header PCM WAV of 16-bit samples (interleaved when channels > 1) */
std::string wavBytes(int32_t rate, int32_t channels, const std::vector<int16_t>& samples);

/* writes wavBytes to path; false on an I/O error */
bool writeWav(const std::string& path, int32_t rate, int32_t channels, const std::vector<int16_t>& samples);

/* value (-1..1, clamped) as a 16-bit sample, rounded to nearest */
int16_t toSample(double value);

/* offset + amplitude * sin(2 pi hz t): never silent when offset > amplitude */
std::vector<int16_t> toneSamples(int32_t rate, double hz, int64_t count, double offset, double amplitude);

/* silence with one sample of amplitude every interval samples, the first at interval / 2 */
std::vector<int16_t> clickTrack(int64_t count, int64_t interval, double amplitude);
