// The PCM reader: uncompressed PCM in a WAVE file read without the demuxer and decoder, in
// parallel parts, each mixed by a downmixer of its own set up as for a decoded frame, so that
// the samples are the sequential decoder's. A plain WAVE file (16-bit, mono or stereo) is
// recognised and mixed here without FFmpeg at all, with the downmixer's arithmetic.

#include "AudioDecoderParts.h"
#include "PositionedRead.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr int64_t pcmChunkFrames = 65536;           // frames one PCM reader mixes at a time
constexpr int64_t pcmPartMinimumFrames = 1 << 20;   // below this a PCM part is not worth a thread

struct PcmPlan {
    intptr_t file = -1;            // PositionedRead.h
    int64_t dataStart = 0;         // bytes into the file
    int32_t blockAlign = 0;        // bytes per frame of all channels
    int32_t channels = 0;
    int32_t bytesPerSample = 0;    // in the file
    bool expand24 = false;         // 24-bit samples, widened to the decoder's 32-bit form
    bool ownMix = false;           // 16-bit stereo mixed here, as the downmixer would
    AVSampleFormat format = AV_SAMPLE_FMT_NONE;  // what the decoder would hand out
    const AVChannelLayout* layout = nullptr;
    int32_t rate = 0;              // Hz
    int16_t* out = nullptr;
    DecodeProgress* progress = nullptr;
    std::atomic<int64_t> readable{INT64_MAX};  // frames; lowered where a read came up short
    std::atomic<bool> failed{false};
};

uint32_t littleEndian32(const uint8_t* bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

uint64_t littleEndian64(const uint8_t* bytes) {
    return uint64_t{littleEndian32(bytes)} | uint64_t{littleEndian32(bytes + 4)} << 32;
}

enum class WaveHead { none, riff, wide };  // wide: RF64 or BW64, sizes in the ds64 chunk

WaveHead waveHead(intptr_t file) {
    uint8_t head[12];
    if (readAt(file, head, sizeof head, 0) != static_cast<int64_t>(sizeof head) || std::memcmp(head + 8, "WAVE", 4) != 0)
        return WaveHead::none;
    if (std::memcmp(head, "RIFF", 4) == 0) return WaveHead::riff;
    if (std::memcmp(head, "RF64", 4) == 0 || std::memcmp(head, "BW64", 4) == 0) return WaveHead::wide;
    return WaveHead::none;
}

// Where the sample data of a WAVE file lies, as the WAV demuxer reads it: from the data
// chunk's start to its stated end, or to the end of the file when the stated size is 0,
// 0xFFFFFFFF or runs past it. RF64 and BW64 files state the size in their ds64 chunk.
// Chunks are word-aligned.
bool wavDataRange(intptr_t file, int64_t fileSize, int64_t& start, int64_t& end) {
    const WaveHead head = waveHead(file);
    if (head == WaveHead::none) return false;
    const bool wide = head == WaveHead::wide;
    int64_t wideSize = -1;  // bytes, the data size from ds64
    int64_t at = 12;
    for (int32_t chunk = 0; chunk < 4096 && at + 8 <= fileSize; ++chunk) {
        uint8_t tag[8];
        if (readAt(file, tag, sizeof tag, at) != static_cast<int64_t>(sizeof tag)) return false;
        const int64_t size = littleEndian32(tag + 4);
        if (wide && chunk == 0) {
            // The ds64 chunk comes first: RIFF size, data size, sample count.
            uint8_t sizes[16];
            if (std::memcmp(tag, "ds64", 4) != 0 || size < 16 ||
                readAt(file, sizes, sizeof sizes, at + 8) != static_cast<int64_t>(sizeof sizes))
                return false;
            const uint64_t stated = littleEndian64(sizes + 8);
            if (stated > static_cast<uint64_t>(INT64_MAX / 2)) return false;
            wideSize = static_cast<int64_t>(stated);
        }
        if (std::memcmp(tag, "data", 4) == 0) {
            start = at + 8;
            if (wide) {
                end = std::min(start + wideSize, fileSize);
            } else {
                end = size == 0 || size == 0xFFFFFFFF ? fileSize : std::min(start + size, fileSize);
            }
            return end >= start;
        }
        at += 8 + size + (size & 1);
    }
    return false;
}

// Closes a file opened for positioned reads when the reader is done with it.
struct FileCloser {
    intptr_t file;
    ~FileCloser() { closePositionedReads(file); }
};

void lowerReadable(PcmPlan& plan, int64_t frame) {
    int64_t now = plan.readable.load();
    while (frame < now && !plan.readable.compare_exchange_weak(now, frame)) {
    }
}

// 16-bit stereo to mono as the downmixer mixes it: both channels weigh 16384 of 32768, the
// sum rounded half up, (L + R + 1) >> 1, which never leaves the 16-bit range.
void mixStereo16(const uint8_t* frames, int16_t* out, int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t* f = frames + 4 * i;
        const int32_t left = static_cast<int16_t>(static_cast<uint16_t>(f[0] | f[1] << 8));
        const int32_t right = static_cast<int16_t>(static_cast<uint16_t>(f[2] | f[3] << 8));
        out[i] = static_cast<int16_t>((left + right + 1) >> 1);
    }
}

// Reads and mixes frames [from, to) into plan.out.
void mixPcmPart(PcmPlan& plan, int64_t from, int64_t to) {
    ProgressStep step{plan.progress};
    const bool direct = plan.channels == 1 && plan.format == AV_SAMPLE_FMT_S16 && !plan.expand24;
    DecoderInput mixer;
    InputCloser closer{mixer};
    std::vector<uint8_t> raw;
    std::vector<int32_t> wide;
    if (plan.ownMix) {
        try {
            raw.resize(static_cast<size_t>(pcmChunkFrames * plan.blockAlign));
        } catch (const std::bad_alloc&) {
            plan.failed = true;
            return;
        }
    } else if (!direct) {
        mixer.frame = av_frame_alloc();
        if (mixer.frame == nullptr) {
            plan.failed = true;
            return;
        }
        // A worker thread must not throw: a refused buffer fails the decode instead.
        try {
            raw.resize(static_cast<size_t>(pcmChunkFrames * plan.blockAlign));
            if (plan.expand24) wide.resize(static_cast<size_t>(pcmChunkFrames * plan.channels));
        } catch (const std::bad_alloc&) {
            plan.failed = true;
            return;
        }
        mixer.frame->format = plan.format;
        mixer.frame->sample_rate = plan.rate;
        if (av_channel_layout_copy(&mixer.frame->ch_layout, plan.layout) < 0) {
            plan.failed = true;
            return;
        }
        mixer.outputRate = plan.rate;
    }
    for (int64_t at = from; at < to && !plan.failed.load(std::memory_order_relaxed); at += pcmChunkFrames) {
        const int64_t count = std::min(pcmChunkFrames, to - at);
        const size_t bytes = static_cast<size_t>(count * plan.blockAlign);
        uint8_t* target = direct ? reinterpret_cast<uint8_t*>(plan.out + at) : raw.data();
        size_t got = 0;
        while (got < bytes) {
            int64_t n = readAt(plan.file, target + got, bytes - got, plan.dataStart + at * plan.blockAlign +
                                                                    static_cast<int64_t>(got));
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        const int64_t whole = static_cast<int64_t>(got) / plan.blockAlign;
        if (whole < count) lowerReadable(plan, at + whole);
        if (plan.ownMix) {
            mixStereo16(raw.data(), plan.out + at, whole);
        } else if (!direct && whole > 0) {
            uint8_t* samples = raw.data();
            if (plan.expand24) {
                const int64_t values = whole * plan.channels;
                for (int64_t i = 0; i < values; ++i) {
                    const uint8_t* b = raw.data() + 3 * i;
                    // As the decoder widens them: the 24 bits in the top of a 32-bit sample.
                    wide[static_cast<size_t>(i)] = static_cast<int32_t>(
                        uint32_t{b[0]} << 8 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 24);
                }
                samples = reinterpret_cast<uint8_t*>(wide.data());
            }
            mixer.frame->nb_samples = static_cast<int>(whole);
            mixer.frame->data[0] = samples;
            mixer.frame->extended_data = mixer.frame->data;
            if (prepareDownmix(mixer) < whole || downmixFrame(mixer, plan.out + at, whole) != whole) {
                mixer.frame->data[0] = nullptr;
                plan.failed = true;
                return;
            }
            mixer.frame->data[0] = nullptr;
        }
        step.add(whole);
        if (whole < count) return;
    }
}

// The decoder's sample format for a PCM codec read directly, NONE for any other codec.
AVSampleFormat directPcmFormat(AVCodecID id, int32_t& bytesPerSample) {
    switch (id) {
        case AV_CODEC_ID_PCM_U8: bytesPerSample = 1; return AV_SAMPLE_FMT_U8;
        case AV_CODEC_ID_PCM_S16LE: bytesPerSample = 2; return AV_SAMPLE_FMT_S16;
        case AV_CODEC_ID_PCM_S24LE: bytesPerSample = 3; return AV_SAMPLE_FMT_S32;
        case AV_CODEC_ID_PCM_S32LE: bytesPerSample = 4; return AV_SAMPLE_FMT_S32;
        case AV_CODEC_ID_PCM_F32LE: bytesPerSample = 4; return AV_SAMPLE_FMT_FLT;
        case AV_CODEC_ID_PCM_F64LE: bytesPerSample = 8; return AV_SAMPLE_FMT_DBL;
        default: return AV_SAMPLE_FMT_NONE;
    }
}

// The rest of a plain WAVE file's checks, after its format: false where FFmpeg would read it
// as something else than its format says. The ACT demuxer claims a WAVE file whose format
// chunk is 16 bytes, whose bytes 44 to 255 are zero and whose byte 256 is 0x84; the WAV
// demuxer reads an IEC 61937 (S/PDIF) burst in the first 64 KiB of 16-bit PCM data as the
// compressed audio it carries, and the S/PDIF demuxer may claim a file with such a burst in
// the first 2 KiB that the format probe looks at. Both are refused on the burst's sync bytes
// anywhere in the file's first 4 KiB or the data's first 64 KiB.
bool readAsItsFormatSays(intptr_t file, int64_t fileSize, int64_t dataStart) {
    static constexpr uint8_t burst[4] = {0x72, 0xF8, 0x1F, 0x4E};
    std::vector<uint8_t> bytes;
    auto holdsBurst = [&bytes, file, fileSize](int64_t from, int64_t length) {
        length = std::clamp<int64_t>(fileSize - from, 0, length);
        bytes.resize(static_cast<size_t>(length));
        return readAt(file, bytes.data(), bytes.size(), from) != length ||
               std::search(bytes.begin(), bytes.end(), std::begin(burst), std::end(burst)) != bytes.end();
    };
    try {
        if (holdsBurst(0, 4096)) return false;
        if (bytes.size() >= 512 && littleEndian32(bytes.data() + 16) == 16 && bytes[256] == 0x84 &&
            std::all_of(bytes.begin() + 44, bytes.begin() + 256, [](uint8_t b) { return b == 0; }))
            return false;
        return !holdsBurst(dataStart, 65536 + 8);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// The sample format of a plain WAVE file: 16-bit integer PCM (format tag 1), mono or stereo,
// its 'fmt ' chunk the only one before 'data'. false for any other file, which the demuxer
// reads instead.
bool plainWavFormat(intptr_t file, int64_t fileSize, int32_t& channels, int32_t& rate) {
    if (waveHead(file) == WaveHead::none) return false;
    bool found = false;
    int64_t at = 12;
    for (int32_t chunk = 0; chunk < 4096 && at + 8 <= fileSize; ++chunk) {
        uint8_t tag[8];
        if (readAt(file, tag, sizeof tag, at) != static_cast<int64_t>(sizeof tag)) return false;
        const int64_t size = littleEndian32(tag + 4);
        if (std::memcmp(tag, "data", 4) == 0) return found;
        if (std::memcmp(tag, "fmt ", 4) == 0) {
            uint8_t format[16];
            if (found || size < 16 || readAt(file, format, sizeof format, at + 8) != static_cast<int64_t>(sizeof format))
                return false;
            const uint32_t tagged = uint32_t{format[0]} | uint32_t{format[1]} << 8;
            channels = format[2] | format[3] << 8;
            const uint32_t hertz = littleEndian32(format + 4);
            const uint32_t blockAlign = uint32_t{format[12]} | uint32_t{format[13]} << 8;
            const uint32_t bits = uint32_t{format[14]} | uint32_t{format[15]} << 8;
            if (tagged != 1 || (channels != 1 && channels != 2) || hertz == 0 || hertz > INT32_MAX ||
                bits != 16 || blockAlign != static_cast<uint32_t>(2 * channels))
                return false;
            rate = static_cast<int32_t>(hertz);
            found = true;
        }
        at += 8 + size + (size & 1);
    }
    return false;
}

// Reads the frames of plan's data in parallel parts into audio.
int32_t readPcmParts(PcmPlan& plan, int64_t frames, DecodedAudio& audio, int32_t threads) {
    DecodeProgress* progress = plan.progress;
    audio.sampleRate = plan.rate;
    if (progress != nullptr) progress->expected.store(frames);
    // Sized once: the buffer is never copied or grown.
    audio.samples.resize(static_cast<size_t>(frames));
    plan.out = audio.samples.data();
    if (threads <= 0) threads = defaultDecodeThreads();
    const int64_t parts = std::clamp<int64_t>(frames / pcmPartMinimumFrames, 1, threads);
    std::vector<std::thread> workers;
    workers.reserve(static_cast<size_t>(parts));
    // Parts start on whole chunks; the first part, mixed on this thread, takes the remainder.
    const int64_t share = (frames / parts + pcmChunkFrames - 1) / pcmChunkFrames * pcmChunkFrames;
    for (int64_t k = 1; k < parts && !plan.failed; ++k) {
        const int64_t from = std::min(k * share, frames);
        const int64_t to = std::min(from + share, frames);
        try {
            workers.emplace_back(mixPcmPart, std::ref(plan), from, k + 1 == parts ? frames : to);
        } catch (const std::system_error&) {
            mixPcmPart(plan, from, k + 1 == parts ? frames : to);
        } catch (const std::bad_alloc&) {
            plan.failed = true;  // nothing may leave here while parts run
        }
    }
    mixPcmPart(plan, 0, std::min(share, frames));
    for (std::thread& worker : workers) worker.join();
    if (plan.failed) return -1;
    audio.samples.resize(static_cast<size_t>(std::min(plan.readable.load(), frames)));
    audio.segments = 1;
    return 1;
}

}  // namespace

// Reads a PCM WAV directly; 0 when the file is not one (decode it the usual way), 1 when
// done, -1 when it failed.
int32_t decodePcmWav(const char* path, const DecoderInput& input, DecodedAudio& audio, int32_t threads,
                     DecodeProgress* progress) {
    if (std::strcmp(input.format->iformat->name, "wav") != 0) return 0;
    const AVCodecContext* codec = input.codec;
    int32_t bytesPerSample = 0;
    const AVSampleFormat format = directPcmFormat(codec->codec_id, bytesPerSample);
    const int32_t channels = codec->ch_layout.nb_channels;
    // The decoder's own format is checked too: a build may widen or plane its output.
    if (format == AV_SAMPLE_FMT_NONE || codec->sample_fmt != format || channels <= 0 ||
        codec->sample_rate <= 0 || codec->block_align != channels * bytesPerSample)
        return 0;
    PcmPlan plan;
    plan.file = openForPositionedReads(path);
    if (plan.file == -1) return 0;
    FileCloser fileCloser{plan.file};
    const int64_t fileSize = positionedFileSize(plan.file);
    int64_t start = 0;
    int64_t end = 0;
    if (fileSize < 0 || !wavDataRange(plan.file, fileSize, start, end)) return 0;
    plan.dataStart = start;
    plan.blockAlign = codec->block_align;
    plan.channels = channels;
    plan.bytesPerSample = bytesPerSample;
    plan.expand24 = bytesPerSample == 3;
    plan.format = format;
    plan.layout = &codec->ch_layout;
    plan.rate = codec->sample_rate;
    plan.progress = progress;
    return readPcmParts(plan, (end - start) / codec->block_align, audio, threads);
}

int32_t decodePlainWav(const char* path, DecodedAudio& audio, int32_t threads, DecodeProgress* progress) {
    if (path == nullptr || !isRegularFile(path)) return 0;
    PcmPlan plan;
    plan.file = openForPositionedReads(path);
    if (plan.file == -1) return 0;
    FileCloser fileCloser{plan.file};
    const int64_t fileSize = positionedFileSize(plan.file);
    int64_t start = 0;
    int64_t end = 0;
    int32_t channels = 0;
    int32_t rate = 0;
    if (fileSize < 0 || !plainWavFormat(plan.file, fileSize, channels, rate) ||
        !wavDataRange(plan.file, fileSize, start, end) || !readAsItsFormatSays(plan.file, fileSize, start))
        return 0;
    plan.dataStart = start;
    plan.blockAlign = 2 * channels;
    plan.channels = channels;
    plan.bytesPerSample = 2;
    plan.format = AV_SAMPLE_FMT_S16;
    plan.ownMix = channels == 2;
    plan.rate = rate;
    plan.progress = progress;
    return readPcmParts(plan, (end - start) / plan.blockAlign, audio, threads);
}
