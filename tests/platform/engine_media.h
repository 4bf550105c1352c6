// Media for the audio tests and the engine benchmark: unique temporary directories, 16-bit
// PCM WAV files written sample by sample, known signals, and the raw output of SDL's disk
// audio driver read back as one channel of floats. Test support only.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "AudioEngine.h"

struct TempDir {
    std::string path;  // empty when it could not be made
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/brevandel-audio-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) {
            path = pattern;
        }
    }
    ~TempDir() {
        if (!path.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return path + "/" + name; }
};

inline void putLittleEndian(std::FILE* file, uint32_t value, int32_t bytes) {
    for (int32_t i = 0; i < bytes; ++i) {
        std::fputc(static_cast<int>((value >> (8 * i)) & 0xFF), file);
    }
}

/* writes a PCM WAV of 16-bit samples (interleaved when channels > 1); false on an I/O error */
inline bool writeWav(const std::string& path, int32_t rate, int32_t channels, const std::vector<int16_t>& samples) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::fwrite("RIFF", 1, 4, file);
    putLittleEndian(file, 36 + dataBytes, 4);
    std::fwrite("WAVEfmt ", 1, 8, file);
    putLittleEndian(file, 16, 4);
    putLittleEndian(file, 1, 2);  // PCM
    putLittleEndian(file, static_cast<uint32_t>(channels), 2);
    putLittleEndian(file, static_cast<uint32_t>(rate), 4);
    putLittleEndian(file, static_cast<uint32_t>(rate * channels * 2), 4);
    putLittleEndian(file, static_cast<uint32_t>(channels * 2), 2);
    putLittleEndian(file, 16, 2);
    std::fwrite("data", 1, 4, file);
    putLittleEndian(file, dataBytes, 4);
    for (int16_t sample : samples) {
        putLittleEndian(file, static_cast<uint16_t>(sample), 2);
    }
    return std::fclose(file) == 0;
}

inline int16_t toSample(double value) {
    return static_cast<int16_t>(std::lrint(std::fmax(-32768.0, std::fmin(32767.0, value * 32768.0))));
}

/* offset + amplitude * sin(2 pi hz t): never silent when offset > amplitude */
inline std::vector<int16_t> toneSamples(int32_t rate, double hz, int64_t count, double offset, double amplitude) {
    std::vector<int16_t> samples(static_cast<size_t>(count));
    for (int64_t n = 0; n < count; ++n) {
        samples[static_cast<size_t>(n)] = toSample(offset + amplitude * std::sin(2.0 * M_PI * hz * n / rate));
    }
    return samples;
}

/* silence with one sample of amplitude every interval samples, the first at interval / 2 */
inline std::vector<int16_t> clickTrack(int64_t count, int64_t interval, double amplitude) {
    std::vector<int16_t> samples(static_cast<size_t>(count), 0);
    for (int64_t n = interval / 2; n < count; n += interval) {
        samples[static_cast<size_t>(n)] = toSample(amplitude);
    }
    return samples;
}

/* selects SDL's disk driver writing to file (or the dummy driver when file is empty) */
inline void useAudioDriver(const std::string& diskFile) {
    if (diskFile.empty()) {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    } else {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", diskFile.c_str(), 1);
    }
}

inline int64_t fileBytes(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
}

/* the first channel of a disk-driver file in the given device format, as floats */
inline std::vector<float> readDiskOutput(const std::string& path, const AudioOutputFormat& format) {
    std::vector<float> out;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr || format.channels < 1) {
        if (file != nullptr) {
            std::fclose(file);
        }
        return out;
    }
    const size_t frameBytes = static_cast<size_t>(format.channels * format.bytesPerSample);
    std::vector<unsigned char> frame(frameBytes);
    while (std::fread(frame.data(), 1, frameBytes, file) == frameBytes) {
        if (format.bytesPerSample == 4) {
            float value = 0;
            std::memcpy(&value, frame.data(), 4);
            out.push_back(value);
        } else {
            int16_t value = 0;
            std::memcpy(&value, frame.data(), 2);
            out.push_back(static_cast<float>(value) / 32768.0f);
        }
    }
    std::fclose(file);
    return out;
}

/* frames of the largest magnitude in each run above threshold, runs at least minGap apart */
inline std::vector<int64_t> findClicks(const std::vector<float>& out, float threshold, int64_t minGap) {
    std::vector<int64_t> clicks;
    int64_t n = 0;
    const auto size = static_cast<int64_t>(out.size());
    while (n < size) {
        if (std::fabs(out[static_cast<size_t>(n)]) < threshold) {
            ++n;
            continue;
        }
        int64_t best = n;
        const int64_t stop = std::min(size, n + minGap);
        for (int64_t m = n; m < stop; ++m) {
            if (std::fabs(out[static_cast<size_t>(m)]) > std::fabs(out[static_cast<size_t>(best)])) {
                best = m;
            }
        }
        clicks.push_back(best);
        n = stop;
    }
    return clicks;
}

/* device frame at which source sample s was output, interpolated between the clicks found
   (clickFrames[k] belongs to source sample clickSamples[k]); nan with fewer than 2 clicks */
inline double deviceFrameOfSample(const std::vector<int64_t>& clickSamples, const std::vector<int64_t>& clickFrames,
                                  double s) {
    const size_t count = std::min(clickSamples.size(), clickFrames.size());
    if (count < 2) {
        return NAN;
    }
    size_t k = 0;
    while (k + 2 < count && static_cast<double>(clickSamples[k + 1]) <= s) {
        ++k;
    }
    const double s0 = static_cast<double>(clickSamples[k]);
    const double s1 = static_cast<double>(clickSamples[k + 1]);
    const double d0 = static_cast<double>(clickFrames[k]);
    const double d1 = static_cast<double>(clickFrames[k + 1]);
    return d0 + (s - s0) / (s1 - s0) * (d1 - d0);
}
