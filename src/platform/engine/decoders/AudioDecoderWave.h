// What the WAVE readers share without FFmpeg: the progress steps, positioned reads of whole
// frames and the parallel parts that read the data (where the data lies is WaveChunks.h). The
// plain reader (AudioDecoderPlain.cpp) uses them alone; the PCM reader (ffmpeg/AudioDecoderPcm.cpp)
// mixes the parts with FFmpeg's downmixer. Private to the decoders.
// Part of the engine's decoders (platform/engine/decoders): no output, no engine state.
#pragma once

#include "AudioDecoder.h"
#include "PositionedRead.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

constexpr int64_t progressStep = 65536;           // samples a thread decodes between reports
constexpr int64_t pcmChunkFrames = 65536;         // frames one PCM reader mixes at a time
constexpr int64_t pcmPartMinimumFrames = 1 << 20; // below this a PCM part is not worth a thread

// Reports decoded samples to the shared counter in steps, so threads seldom touch it.
struct ProgressStep {
    DecodeProgress* progress = nullptr;
    int64_t pending = 0;
    void add(int64_t count) {
        pending += count;
        if (pending >= progressStep) flush();
    }
    void flush() {
        if (progress != nullptr && pending != 0) progress->done.fetch_add(pending, std::memory_order_relaxed);
        pending = 0;
    }
    ~ProgressStep() { flush(); }
};

/* the thread count that 0 stands for: one per processor the process may run on (its affinity,
   not the machine's count) */
int32_t defaultDecodeThreads();

// Closes a file opened for positioned reads when the reader is done with it.
struct FileCloser {
    intptr_t file;
    ~FileCloser() { closePositionedReads(file); }
};

// The data of one WAVE file as its readers' parts share it.
struct WaveParts {
    intptr_t file = -1;            // PositionedRead.h
    int64_t dataStart = 0;         // bytes into the file
    int32_t blockAlign = 0;        // bytes per frame of all channels
    int32_t rate = 0;              // Hz
    int16_t* out = nullptr;        // the mono samples, one per frame
    DecodeProgress* progress = nullptr;
    std::atomic<int64_t> readable{INT64_MAX};  // frames; lowered where a read came up short
    std::atomic<bool> failed{false};
};

/* reads count frames from frame at into target; the whole frames read (fewer at the file's
   end, which lowers parts.readable) */
int64_t readWaveFrames(WaveParts& parts, uint8_t* target, int64_t at, int64_t count);

/* reads frames frames of parts' data into audio in parallel parts of whole chunks: mixPart(from,
   to) mixes frames [from, to) into parts.out on its own thread (the first part on this one).
   1 when done, -1 when a part failed */
template <typename MixPart>
int32_t readWaveParts(WaveParts& parts, int64_t frames, DecodedAudio& audio, int32_t threads, MixPart mixPart) {
    audio.sampleRate = parts.rate;
    if (parts.progress != nullptr) parts.progress->expected.store(frames);
    // Sized once: the buffer is never copied or grown.
    audio.samples.resize(static_cast<size_t>(frames));
    parts.out = audio.samples.data();
    if (threads <= 0) threads = defaultDecodeThreads();
    const int64_t count = std::clamp<int64_t>(frames / pcmPartMinimumFrames, 1, threads);
    std::vector<std::thread> workers;
    workers.reserve(static_cast<size_t>(count));
    // Parts start on whole chunks; the first part, mixed on this thread, takes the remainder.
    const int64_t share = (frames / count + pcmChunkFrames - 1) / pcmChunkFrames * pcmChunkFrames;
    for (int64_t k = 1; k < count && !parts.failed; ++k) {
        const int64_t from = std::min(k * share, frames);
        const int64_t to = k + 1 == count ? frames : std::min(from + share, frames);
        try {
            workers.emplace_back(mixPart, from, to);
        } catch (const std::system_error&) {
            mixPart(from, to);
        } catch (const std::bad_alloc&) {
            parts.failed = true;  // nothing may leave here while parts run
        }
    }
    mixPart(int64_t{0}, std::min(share, frames));
    for (std::thread& worker : workers) worker.join();
    if (parts.failed) return -1;
    audio.samples.resize(static_cast<size_t>(std::min(parts.readable.load(), frames)));
    audio.segments = 1;
    return 1;
}

/* true when path names a regular file: not a folder, a pipe or a device */
bool isRegularFile(const char* path);
