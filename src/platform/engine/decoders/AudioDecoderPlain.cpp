// The plain WAVE reader: 16-bit integer PCM, mono or stereo, recognised and mixed to mono
// without FFmpeg (no probe, demuxer or downmixer), with the downmixer's arithmetic, so that the
// samples are FFmpeg's.

#include "AudioDecoderPlain.h"

#include "AudioDecoderWave.h"
#include "WaveChunks.h"

#include <cstring>
#include <iterator>

namespace {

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

// The sample format of a plain WAVE file from its first format chunk: 16-bit integer PCM
// (format tag 1), mono or stereo. false for any other format, which the demuxer reads instead.
bool plainWavFormat(intptr_t file, const WaveChunks& chunks, int32_t& channels, int32_t& rate) {
    uint8_t format[16];
    if (chunks.formatSize < 16 || readAt(file, format, sizeof format, chunks.formatAt) != static_cast<int64_t>(sizeof format))
        return false;
    const uint32_t tagged = uint32_t{format[0]} | uint32_t{format[1]} << 8;
    channels = format[2] | format[3] << 8;
    const uint32_t hertz = littleEndian32(format + 4);
    const uint32_t blockAlign = uint32_t{format[12]} | uint32_t{format[13]} << 8;
    const uint32_t bits = uint32_t{format[14]} | uint32_t{format[15]} << 8;
    if (tagged != 1 || (channels != 1 && channels != 2) || hertz == 0 || hertz > INT32_MAX || bits != 16 ||
        blockAlign != static_cast<uint32_t>(2 * channels))
        return false;
    rate = static_cast<int32_t>(hertz);
    return true;
}

// Frames [from, to) of a plain file into parts.out: mono read straight there, stereo mixed.
void mixPlainPart(WaveParts& parts, int64_t from, int64_t to) {
    ProgressStep step{parts.progress};
    const bool stereo = parts.blockAlign == 4;
    std::vector<uint8_t> raw;
    if (stereo) {
        // A worker thread must not throw: a refused buffer fails the decode instead.
        try {
            raw.resize(static_cast<size_t>(pcmChunkFrames * parts.blockAlign));
        } catch (const std::bad_alloc&) {
            parts.failed = true;
            return;
        }
    }
    for (int64_t at = from; at < to && !parts.failed.load(std::memory_order_relaxed); at += pcmChunkFrames) {
        const int64_t count = std::min(pcmChunkFrames, to - at);
        uint8_t* target = stereo ? raw.data() : reinterpret_cast<uint8_t*>(parts.out + at);
        const int64_t whole = readWaveFrames(parts, target, at, count);
        if (stereo) mixStereo16(raw.data(), parts.out + at, whole);
        step.add(whole);
        if (whole < count) return;
    }
}

}  // namespace

int32_t decodePlainWav(const char* path, DecodedAudio& audio, int32_t threads, DecodeProgress* progress) {
    if (path == nullptr || !isRegularFile(path)) return 0;
    WaveParts parts;
    parts.file = openForPositionedReads(path);
    if (parts.file == -1) return 0;
    FileCloser fileCloser{parts.file};
    const int64_t fileSize = positionedFileSize(parts.file);
    WaveChunks chunks;
    int32_t channels = 0;
    int32_t rate = 0;
    if (fileSize < 0 || !readWaveChunks(parts.file, fileSize, chunks) || !plainWavFormat(parts.file, chunks, channels, rate) ||
        !readAsItsFormatSays(parts.file, fileSize, chunks.dataStart))
        return 0;
    parts.dataStart = chunks.dataStart;
    parts.blockAlign = 2 * channels;
    parts.rate = rate;
    parts.progress = progress;
    return readWaveParts(parts, (chunks.dataEnd - chunks.dataStart) / parts.blockAlign, audio, threads,
                         [&parts](int64_t from, int64_t to) { mixPlainPart(parts, from, to); });
}
