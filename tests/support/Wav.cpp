// WAV files and signals for tests.
#include "Wav.h"

#include <cmath>

#include "Files.h"

namespace {

// Appends the low bytes of value, least significant first, whatever the host's byte order: 0x1234
// in 2 bytes gives 0x34, 0x12. bytes must not exceed 4, the width of value.
void putLittleEndian(std::string& out, uint32_t value, int32_t bytes) {
    for (int32_t i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

}  // namespace

std::string wavBytes(int32_t rate, int32_t channels, const std::vector<int16_t>& samples) {
    const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::string out = "RIFF";
    // The RIFF size leaves out its own 8-byte chunk header: 44 - 8 = 36, plus the samples.
    putLittleEndian(out, 36 + dataBytes, 4);
    out += "WAVEfmt ";
    putLittleEndian(out, 16, 4);
    putLittleEndian(out, 1, 2);  // PCM
    putLittleEndian(out, static_cast<uint32_t>(channels), 2);
    putLittleEndian(out, static_cast<uint32_t>(rate), 4);
    // Bytes per second: 44100 Hz stereo gives 176400.
    putLittleEndian(out, static_cast<uint32_t>(rate * channels * 2), 4);
    putLittleEndian(out, static_cast<uint32_t>(channels * 2), 2);
    putLittleEndian(out, 16, 2);
    out += "data";
    putLittleEndian(out, dataBytes, 4);
    for (int16_t sample : samples) {
        // The unsigned cast keeps the bit pattern, so -2 is stored as FE FF.
        putLittleEndian(out, static_cast<uint16_t>(sample), 2);
    }
    return out;
}

bool writeWav(const std::string& path, int32_t rate, int32_t channels, const std::vector<int16_t>& samples) {
    return writeFile(path, wavBytes(rate, channels, samples));
}

int16_t toSample(double value) {
    // Clamping comes before the narrowing cast because 1.0 scales to 32768, one past the largest
    // sample, and becomes 32767; -1.0 fits exactly.
    return static_cast<int16_t>(std::lrint(std::fmax(-32768.0, std::fmin(32767.0, value * 32768.0))));
}

std::vector<int16_t> toneSamples(int32_t rate, double hz, int64_t count, double offset, double amplitude) {
    std::vector<int16_t> samples(static_cast<size_t>(count));
    for (int64_t n = 0; n < count; ++n) {
        // The phase is computed afresh from n, so rounding errors do not accumulate over long
        // tones.
        samples[static_cast<size_t>(n)] = toSample(offset + amplitude * std::sin(2.0 * M_PI * hz * n / rate));
    }
    return samples;
}

std::vector<int16_t> clickTrack(int64_t count, int64_t interval, double amplitude) {
    std::vector<int16_t> samples(static_cast<size_t>(count), 0);
    // interval must be positive or the loop cannot advance; count 10 and interval 4 click at 2 and
    // 6.
    for (int64_t n = interval / 2; n < count; n += interval) {
        samples[static_cast<size_t>(n)] = toSample(amplitude);
    }
    return samples;
}
