// The engine's side of the audio tests and the engine benchmark: SDL's audio driver chosen,
// the raw output of its disk driver read back as one channel of floats, and the mark probe.
// Folders, files and WAV signals come from the test-support library. Test support only.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "AudioEngine.h"
#include "Files.h"
#include "TempFolder.h"
#include "Wav.h"

/* selects SDL's disk driver writing to file (or the dummy driver when file is empty) */
inline void useAudioDriver(const std::string& diskFile) {
    if (diskFile.empty()) {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    } else {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", diskFile.c_str(), 1);
    }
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

struct RateStep {
    double untilSeconds;  // wall time since playback started
    float rate;           // Hz until then
};

struct MarkProbe {
    bool ran = false;
    AudioOutputFormat format;
    size_t clicksExpected = 0;
    size_t clicksFound = 0;
    std::vector<double> errorMs;    // reported minus heard, ms of output; positive is ahead
    std::vector<double> outsideMs;  // how far the reported frame lies outside the buffers
                                    // the file held around the read, ms of output
};

/* Plays a click track on the disk driver, reads the position every 20 ms the way a mark
   does and compares it with where the clicks were written. Heard now is taken from the
   file: a watcher thread stamps each buffer as it lands, and the last buffer written is the
   one the device plays until the next one lands. */
inline MarkProbe probeMarks(const TempFolder& dir, int32_t rate, double seconds, int64_t interval,
                            const std::vector<RateStep>& steps) {
    using Clock = std::chrono::steady_clock;
    MarkProbe probe;
    const auto count = static_cast<int64_t>(rate * seconds);
    const std::string wav = dir.file("clicks.wav");
    const std::string disk = dir.file("clicks.raw");
    if (!writeWav(wav, rate, 1, clickTrack(count, interval, 0.9))) {
        return probe;
    }
    struct Landed {
        Clock::time_point time;
        int64_t bytes;
    };
    struct Poll {
        Clock::time_point time;
        BassQword position;
        int64_t before;  // bytes in the file just before the read
        int64_t after;
    };
    std::vector<Landed> landed;
    std::vector<Poll> polls;
    useAudioDriver(disk);
    if (BASS_Init(-1, 44100, 0, nullptr, nullptr) == 0) {
        return probe;
    }
    probe.format = audioOutputFormat();
    const BassHandle stream = BASS_StreamCreateFile(0, wav.c_str(), 0, 0, BASS_STREAM_PRESCAN | BASS_SAMPLE_MONO);
    std::atomic<bool> done{false};
    landed.reserve(1 << 16);
    std::thread watcher([&] {
        int64_t last = -1;
        while (!done.load() && landed.size() < landed.capacity()) {
            const int64_t bytes = fileBytes(disk);
            if (bytes != last) {
                landed.push_back({Clock::now(), bytes});
                last = bytes;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    if (stream != 0 && BASS_ChannelPlay(stream, 0) != 0) {
        const auto start = Clock::now();
        while (BASS_ChannelIsActive(stream) == BASS_ACTIVE_PLAYING) {
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            if (elapsed > seconds * 30 + 10) {
                break;
            }
            for (const RateStep& step : steps) {
                if (elapsed < step.untilSeconds) {
                    BASS_ChannelSetAttribute(stream, BASS_ATTRIB_FREQ, step.rate);
                    break;
                }
            }
            Poll poll;
            poll.before = fileBytes(disk);
            const auto t0 = Clock::now();
            poll.position = BASS_ChannelGetPosition(stream, BASS_POS_BYTE);
            const auto t1 = Clock::now();
            poll.after = fileBytes(disk);
            poll.time = t0 + (t1 - t0) / 2;
            polls.push_back(poll);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        probe.ran = BASS_ChannelIsActive(stream) == BASS_ACTIVE_STOPPED;
    }
    done.store(true);
    watcher.join();
    BASS_Free();

    const std::vector<float> out = readDiskOutput(disk, probe.format);
    const std::vector<int64_t> clickFrames = findClicks(out, 0.1f, probe.format.frequency / 400);
    std::vector<int64_t> clickSamples;
    for (int64_t n = interval / 2; n < count; n += interval) {
        clickSamples.push_back(n);
    }
    probe.clicksExpected = clickSamples.size();
    probe.clicksFound = clickFrames.size();
    if (!probe.ran || probe.clicksFound != probe.clicksExpected || landed.empty()) {
        probe.ran = false;
        return probe;
    }
    const double frameBytes = probe.format.channels * probe.format.bytesPerSample;
    const double buffer = probe.format.bufferFrames;
    const double msPerFrame = 1000.0 / probe.format.frequency;
    const double firstFrame = deviceFrameOfSample(clickSamples, clickFrames, 0.0);
    const double lastFrame = deviceFrameOfSample(clickSamples, clickFrames, static_cast<double>(count));
    for (const Poll& poll : polls) {
        const double reported = deviceFrameOfSample(clickSamples, clickFrames, static_cast<double>(poll.position / 2));
        size_t j = 0;
        while (j + 1 < landed.size() && landed[j + 1].time <= poll.time) {
            ++j;
        }
        const double written = static_cast<double>(landed[j].bytes) / frameBytes;
        double fraction = 1.0;
        if (j + 1 < landed.size()) {
            fraction = std::chrono::duration<double>(poll.time - landed[j].time).count() /
                       std::chrono::duration<double>(landed[j + 1].time - landed[j].time).count();
        }
        // Before the first sample and after the last one the stream is at its start or end.
        const double playing = written - buffer + std::clamp(fraction, 0.0, 1.0) * buffer;
        const double heard = std::clamp(playing, firstFrame, lastFrame);
        probe.errorMs.push_back((reported - heard) * msPerFrame);
        const double low = std::clamp(static_cast<double>(poll.before) / frameBytes - buffer, firstFrame, lastFrame);
        const double high = std::clamp(static_cast<double>(poll.after) / frameBytes, firstFrame, lastFrame);
        probe.outsideMs.push_back(reported < low ? (low - reported) * msPerFrame
                                  : reported > high ? (reported - high) * msPerFrame : 0.0);
    }
    return probe;
}

/* the value at fraction q (0..1) of the sorted values */
inline double quantile(std::vector<double> values, double q) {
    if (values.empty()) {
        return NAN;
    }
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
}

/* a stream on seconds of a 441 Hz tone, mono at 44.1 kHz, written into dir; 0 when it cannot
   be made */
inline BassHandle toneStream(const TempFolder& dir, int32_t seconds) {
    const std::string wav = dir.file("tone.wav");
    if (!writeWav(wav, 44100, 1, toneSamples(44100, 441, int64_t{44100} * seconds, 0.3, 0.2))) return 0;
    return BASS_StreamCreateFile(0, wav.c_str(), 0, 0, BASS_STREAM_PRESCAN | BASS_SAMPLE_MONO);
}

inline void sleepMs(int32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

/* waits for handle to stop, generously: no output runs faster than real time, but a loaded
   machine is slower; false when it still plays after seconds * 4 + 10 s */
inline bool waitUntilStopped(BassHandle handle, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds * 4 + 10);
    while (BASS_ChannelIsActive(handle) != BASS_ACTIVE_STOPPED) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        sleepMs(5);
    }
    return true;
}
