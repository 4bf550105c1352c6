// Compares the overlap of two decodes where parallel segments join. A codec that draws noise
// from a generator running since the stream's start decodes other noise after a seek, but the
// rest of its spectrum is decoded from the same packets and is the same: low-passed well below
// the noise bands, two right decodes differ by rounding alone, while a join off by one sample
// already leaves (2 pi f / rate)^2 of a tone at f (2e-4 at 100 Hz, 44.1 kHz).

#include "AudioDecoderJoin.h"

#include <cmath>
#include <cstring>

namespace {

constexpr long double cutoffHz = 1500;  // FFmpeg's AAC encoder substitutes noise from 4 kHz up
constexpr int32_t sections = 4;         // eighth-order Butterworth: 68 dB down at 4 kHz
// A right join leaves a millionth of the signal's low band at most (measured: under 1e-8) and
// rounding about 0.01 squared units a sample.
constexpr long double relativeTolerance = 1e-6L;
constexpr long double roundingPerSample = 0.05L;

struct Section {
    long double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    long double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    long double step(long double x) {
        long double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// The Butterworth low-pass as second-order sections, by the bilinear transform.
void designLowPass(Section (&filter)[sections], int32_t rate) {
    const long double pi = 3.141592653589793238462643383279502884L;
    long double w = 2 * pi * cutoffHz / rate;
    for (int32_t k = 0; k < sections; ++k) {
        long double q = 1 / (2 * sinl(pi * (2 * k + 1) / (4 * sections)));
        long double alpha = sinl(w) / (2 * q);
        long double c = cosl(w);
        long double a0 = 1 + alpha;
        Section& s = filter[k];
        s.b0 = (1 - c) / 2 / a0;
        s.b1 = (1 - c) / a0;
        s.b2 = s.b0;
        s.a1 = -2 * c / a0;
        s.a2 = (1 - alpha) / a0;
    }
}

}  // namespace

JoinMismatch measureJoin(const int16_t* first, const int16_t* second, int64_t count, int32_t rate) {
    JoinMismatch result;
    if (rate <= 0 || count <= 0) return result;
    Section difference[sections];
    Section signal[sections];
    designLowPass(difference, rate);
    designLowPass(signal, rate);
    const int64_t settle = rate / 100;
    for (int64_t i = 0; i < count; ++i) {
        // The filter is linear: the low-passed difference is the difference of the low-passed.
        long double d = static_cast<long double>(first[i]) - second[i];
        long double s = first[i];
        for (Section& section : difference) d = section.step(d);
        for (Section& section : signal) s = section.step(s);
        if (i < settle) continue;
        result.mismatch += d * d;
        result.signal += s * s;
    }
    return result;
}

bool windowsJoin(const int16_t* first, const int16_t* second, int64_t count, int32_t rate, JoinCheck check) {
    if (count <= 0) return true;
    if (std::memcmp(first, second, static_cast<size_t>(count) * sizeof(int16_t)) == 0) return true;
    if (check == JoinCheck::exact) return false;
    JoinMismatch measured = measureJoin(first, second, count, rate);
    return measured.mismatch <= measured.signal * relativeTolerance + roundingPerSample * count;
}
