// Decodes the first (best) audio stream of any file FFmpeg opens into memory as mono signed
// 16-bit samples at the stream's own rate, byte for byte what `ffmpeg -i FILE -ac 1 -f s16le`
// writes. Uncompressed PCM in WAV is read straight from the file and mixed in parallel parts;
// long seekable compressed files are decoded in parallel segments whose joined result is
// checked to be identical to the sequential decode (for AAC, whose noise-substituted bands are
// other noise after a seek, identical below those bands). It does not play or resample.
// AudioDecoder.cpp reads a plain WAV itself (AudioDecoderPlain.cpp) and hands any other file to
// the decoders on FFmpeg in ffmpeg/, where AudioDecoderFfmpeg.cpp picks among the PCM reader,
// the segment decoder and the sequential decoder, the reference the other two are held to.
// Part of the engine's decoders (platform/engine/decoders): no output, no engine state.
#pragma once

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

// Allocates like std::allocator but leaves new elements uninitialized, so that sizing the
// sample buffer writes nothing: each decoding thread maps in the pages of its own part.
template <typename T>
struct UninitializedAllocator {
    using value_type = T;
    UninitializedAllocator() = default;
    template <typename U>
    UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
    T* allocate(size_t count) { return std::allocator<T>{}.allocate(count); }
    void deallocate(T* data, size_t count) noexcept { std::allocator<T>{}.deallocate(data, count); }
    template <typename U>
    void construct(U* place) noexcept {
        ::new (static_cast<void*>(place)) U;  // default-initialization: no value written
    }
    template <typename U, typename... Args>
    void construct(U* place, Args&&... args) {
        ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }
    template <typename U>
    bool operator==(const UninitializedAllocator<U>&) const noexcept { return true; }
};

using SampleVector = std::vector<int16_t, UninitializedAllocator<int16_t>>;

// Which of the decoders made the samples; all give the same bytes, only the time differs
// (and for AAC the noise in noise-substituted bands).
enum class DecodePath : int32_t {
    none,        // nothing decoded: the decode failed
    pcmReader,   // PCM in a WAVE file read straight from the file, in parallel parts
    segments,    // a compressed stream decoded in parallel segments, their joins checked
    sequential,  // the demuxer and decoder frame by frame on one thread
};

struct DecodedAudio {
    int32_t sampleRate = 0;        // Hz, the stream's own rate (of its first decoded frame)
    SampleVector samples;          // mono; capacity may exceed size by the reservation margin
    int32_t segments = 0;          // segments decoded in parallel that made the result, 1 = sequential
    DecodePath path = DecodePath::none;  // the decoder that made samples
    const char* fallback = nullptr;      // why a parallel decode tried was not used; null if none was
    bool packetsByIndex = false;         // the segments read their packets by the container's list
    bool withoutFfmpeg = false;          // a plain WAV, recognised and mixed without FFmpeg
};

// How far a running decode has come, for another thread to poll while it runs. The decoding
// threads add to done about every 64 Ki samples each; expected is set once the stream's stated
// length is known. done may pass expected a little (overlapping segment windows, a stated
// length that was short) and restarts from 0 when a parallel decode falls back to sequential.
struct DecodeProgress {
    std::atomic<int64_t> done{0};      // samples decoded so far
    std::atomic<int64_t> expected{0};  // samples the stream states, 0 while not known
    std::atomic<bool> finished{false}; // set last, after the result is complete
};

/* decodes path, replacing audio; threads 0 picks one per processor the process may run on
   (its affinity; fewer where each costs much memory or the file is short), 1 decodes
   sequentially. Thread-safe (no shared state). false when the path is not a regular file, the
   file cannot be opened, has no audio stream or its decoder cannot be opened; a decode error
   mid-file keeps what was decoded before it, and a file that yields nothing is success with
   0 samples. false too, with audio empty, when the samples cannot be allocated. progress,
   when given, is reset at the start and updated while the decode runs (see DecodeProgress) */
bool decodeAudioFile(const char* path, DecodedAudio& audio, int32_t threads,
                     DecodeProgress* progress = nullptr);
