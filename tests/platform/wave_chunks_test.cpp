// The one walk of WAVE chunks (WaveChunks.h) that both WAVE readers take, on odd headers: every
// file reads as FFmpeg's own demuxer and decoder read it in this process (no command line, so
// that the Windows build runs the same checks), refused where it refuses, and by the reader
// each row names. Files are built byte by byte here.

#include "AudioDecoder.h"
#include "AudioDecoderFfmpeg.h"
#include "AudioDecoderParts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Files.h"
#include "TempFolder.h"
#include "Wav.h"

namespace {

std::string littleEndian(uint64_t value, int32_t bytes) {
    std::string out;
    for (int32_t i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}

void putLe32At(std::string& bytes, size_t at, uint32_t value) { bytes.replace(at, 4, littleEndian(value, 4)); }

// A chunk stating size stated; the pad byte after an odd body only when pad.
std::string chunk(const char* tag, const std::string& body, uint32_t stated, bool pad = true) {
    std::string out = std::string(tag, 4) + littleEndian(stated, 4) + body;
    if (pad && body.size() % 2 == 1) out.push_back('\0');
    return out;
}

std::string chunk(const char* tag, const std::string& body) {
    return chunk(tag, body, static_cast<uint32_t>(body.size()));
}

// A PCM format chunk's body (format tag 1) of channels x bits at rate, then extra.
std::string pcmFormat(int32_t channels, int32_t bits, int32_t rate = 8000, const std::string& extra = "") {
    const int32_t block = channels * bits / 8;
    return littleEndian(1, 2) + littleEndian(static_cast<uint32_t>(channels), 2) +
           littleEndian(static_cast<uint32_t>(rate), 4) + littleEndian(static_cast<uint32_t>(rate * block), 4) +
           littleEndian(static_cast<uint32_t>(block), 2) + littleEndian(static_cast<uint32_t>(bits), 2) + extra;
}

// head ("RIFF", "RF64", "BW64") with its size and "WAVE", then the chunks.
std::string wave(const char* head, const std::string& chunks) {
    return std::string(head, 4) + littleEndian(4 + chunks.size(), 4) + "WAVE" + chunks;
}

// A ds64 chunk stating size bytes (its body is that long, zeros after the three sizes).
std::string ds64(uint32_t size, uint64_t dataSize, uint64_t sampleCount = 0) {
    std::string body = littleEndian(0, 8) + littleEndian(dataSize, 8) + littleEndian(sampleCount, 8);
    body.resize(size, '\0');
    return "ds64" + littleEndian(size, 4) + body;
}

// frames frames of bytesPerFrame bytes of noise, distinct per seed: a wrong chunk read shows.
std::string noise(int64_t frames, int32_t bytesPerFrame, uint32_t seed) {
    std::mt19937 random(seed);
    std::string out(static_cast<size_t>(frames * bytesPerFrame), '\0');
    for (char& byte : out) byte = static_cast<char>(random() & 0xFF);
    return out;
}

// What FFmpeg's demuxer and decoder read, as the sequential decoder takes them.
struct DemuxerRead {
    bool opened = false;
    int32_t rate = 0;
    std::vector<int16_t> samples;
};

DemuxerRead demuxerRead(const std::string& path) {
    DemuxerRead read;
    DecoderInput input;
    InputCloser closer{input};
    if (!openDecoderInput(input, path.c_str())) return read;
    read.opened = true;
    if (!readDecodedFrame(input)) {
        read.rate = input.codec->sample_rate;
        return read;
    }
    DecodedAudio audio;
    read.rate = input.frame->sample_rate;
    input.outputRate = read.rate;
    decodeSequential(input, audio, true, nullptr);
    read.samples.assign(audio.samples.begin(), audio.samples.end());
    return read;
}

const char* pathName(DecodePath path) {
    switch (path) {
        case DecodePath::none: return "none";
        case DecodePath::pcmReader: return "pcmReader";
        case DecodePath::segments: return "segments";
        case DecodePath::sequential: return "sequential";
    }
    return "?";
}

enum class Reader {
    plain,    // the plain reader, without FFmpeg
    pcm,      // the PCM reader (FFmpeg describes the file, the data is read straight)
    demuxer,  // left to the sequential decoder: the fast paths would read other bytes
    refused,  // FFmpeg refuses the file
};

struct Row {
    const char* name;
    std::string bytes;
    int64_t frames;  // what the demuxer reads, for a row that it reads
    Reader reader;
};

// Every way in reads what the demuxer reads, by the row's reader.
void expectAsTheDemuxer(const TempFolder& dir, const Row& row) {
    SCOPED_TRACE(row.name);
    const std::string path = dir.file(row.name);
    ASSERT_TRUE(writeFile(path, row.bytes));
    const DemuxerRead reference = demuxerRead(path);
    ASSERT_EQ(reference.opened, row.reader != Reader::refused);
    if (reference.opened) {
        ASSERT_EQ(static_cast<int64_t>(reference.samples.size()), row.frames);
    }
    for (int32_t threads : {1, 0}) {
        SCOPED_TRACE(threads);
        DecodedAudio audio;
        ASSERT_EQ(decodeAudioFile(path.c_str(), audio, threads), reference.opened);
        EXPECT_EQ(audio.withoutFfmpeg, row.reader == Reader::plain);
        DecodedAudio direct;  // the FFmpeg side alone, so the PCM reader meets every row
        ASSERT_EQ(decodeFfmpegFile(path.c_str(), direct, threads, nullptr), reference.opened);
        if (!reference.opened) continue;
        const char* expected = pathName(row.reader == Reader::demuxer ? DecodePath::sequential : DecodePath::pcmReader);
        EXPECT_STREQ(pathName(audio.path), expected);
        EXPECT_STREQ(pathName(direct.path), expected);
        for (const DecodedAudio* got : {&audio, &direct}) {
            EXPECT_EQ(got->sampleRate, reference.rate);
            EXPECT_TRUE(std::vector<int16_t>(got->samples.begin(), got->samples.end()) == reference.samples)
                << got->samples.size() << " samples, the demuxer's " << reference.samples.size();
        }
    }
}

// Format chunks of 16-bit and 24-bit mono at 8 kHz.
const std::string format16 = chunk("fmt ", pcmFormat(1, 16));
const std::string format24 = chunk("fmt ", pcmFormat(1, 24));

// Odd but readable headers: the fast readers take the demuxer's data chunk, to its end.
TEST(WaveChunks, ReadTheDataTheDemuxerReads) {
    TempFolder dir{"wave-chunks"};
    const std::string first16 = noise(1000, 2, 1), second16 = noise(8000, 2, 2);
    const std::string first24 = noise(1000, 3, 3), second24 = noise(8000, 3, 4);
    const std::string odd24 = noise(1001, 3, 5);  // 3003 bytes, padded
    const std::string info = chunk("LIST", "INFOISFT" + littleEndian(5, 4) + "tool\0" + std::string(1, '\0'));
    std::string sizeZero = wavBytes(8000, 1, std::vector<int16_t>(500, 7)) + info;
    putLe32At(sizeZero, 40, 0);  // to the end of the file: the LIST's bytes are samples too
    std::string sizeUnknown = sizeZero;
    putLe32At(sizeUnknown, 40, 0xFFFFFFFFu);
    const int64_t toTheEnd = 500 + static_cast<int64_t>(info.size()) / 2;
    const Row rows[] = {
        // Of several data chunks the demuxer reads the last one it reaches.
        {"two-data-16.wav", wave("RIFF", format16 + chunk("data", first16) + chunk("data", second16)), 8000,
         Reader::plain},
        {"two-data-24.wav", wave("RIFF", format24 + chunk("data", first24) + chunk("data", second24)), 8000,
         Reader::pcm},
        // A seekable file may state its format after the data.
        {"data-before-format.wav", wave("RIFF", chunk("data", second16) + format16), 8000, Reader::plain},
        {"data-before-format-24.wav", wave("RIFF", chunk("data", second24) + format24), 8000, Reader::pcm},
        // ds64 is skipped by its size, unpadded: the format starts on an odd byte, the chunk
        // after it on the next even one.
        {"rf64-odd-ds64.wav",
         wave("RF64", ds64(25, second16.size()) + format16 + '\0' + chunk("data", second16, 0xFFFFFFFFu)), 8000,
         Reader::plain},
        {"rf64-odd-ds64-24.wav",
         wave("RF64", ds64(25, second24.size()) + format24 + '\0' + chunk("data", second24, 0xFFFFFFFFu)), 8000,
         Reader::pcm},
        // A RIFF size of 0 or 0xFFFFFFFF reads to the end of the file.
        {"riff-size-zero.wav", sizeZero, toTheEnd, Reader::plain},
        {"riff-size-unknown.wav", sizeUnknown, toTheEnd, Reader::plain},
        // A stated size past the file's end reads to it.
        {"data-past-the-end-24.wav", wave("RIFF", format24 + chunk("data", first24, 1000000)), 1000, Reader::pcm},
        // An odd chunk is padded; the data after it lies one byte on.
        {"odd-chunk-before-data.wav", wave("RIFF", format16 + chunk("junk", "abc") + chunk("data", second16)), 8000,
         Reader::plain},
        // Odd data, padded, then metadata: the demuxer's look for more data past it finds none.
        {"odd-data-then-list-24.wav", wave("RIFF", format24 + chunk("data", odd24) + info), 1001, Reader::pcm},
        // BW64 with a data chunk of size 0 takes the size from ds64 and ends the walk there.
        {"bw64-size-zero.wav", wave("BW64", ds64(28, second16.size()) + format16 + chunk("data", second16, 0) + info),
         8000, Reader::plain},
        // A LIST running past the file's end, after the data.
        {"list-past-the-end.wav", wave("RIFF", format16 + chunk("data", first16) + chunk("LIST", "INFO", 100000)),
         1000, Reader::plain},
    };
    for (const Row& row : rows) expectAsTheDemuxer(dir, row);
}

// Headers the demuxer refuses are refused by every reader, not read another way.
TEST(WaveChunks, RefusedWhereTheDemuxerRefuses) {
    TempFolder dir{"wave-chunks"};
    const std::string data = chunk("data", noise(1000, 2, 6));
    const std::string cutCue = "cue " + littleEndian(28, 4) + littleEndian(1, 4) + "\x01";  // cut in its first point
    const uint64_t dataSize = data.size() - 8;
    const Row rows[] = {
        // ds64 must hold its three sizes: 24 bytes at least.
        {"rf64-ds64-16.wav", wave("RF64", ds64(16, dataSize) + format16 + data), 0, Reader::refused},
        {"rf64-ds64-20.wav", wave("RF64", ds64(20, dataSize) + format16 + data), 0, Reader::refused},
        {"bw64-ds64-23.wav", wave("BW64", ds64(23, dataSize) + format16 + data), 0, Reader::refused},
        // A negative data size in ds64.
        {"rf64-negative.wav", wave("RF64", ds64(28, uint64_t{1} << 63) + format16 + data), 0, Reader::refused},
        {"short-list.wav", wave("RIFF", format16 + chunk("LIST", "ab") + data), 0, Reader::refused},
        // The walk ends at a chunk that runs past the end, before any data.
        {"list-past-the-end-first.wav", wave("RIFF", format16 + chunk("LIST", "INFO", 100000) + data), 0,
         Reader::refused},
        // An odd chunk written without its pad byte: the demuxer reads the next header a byte late.
        {"odd-chunk-unpadded.wav", wave("RIFF", format16 + chunk("junk", "abc", 3, false) + data), 0, Reader::refused},
        // A cue point and a format extension that the file's end cuts off.
        {"cue-cut-off.wav", wave("RIFF", format16 + data) + cutCue, 0, Reader::refused},
        {"format-extension-cut-off.wav",
         wave("RIFF", data + chunk("fmt ", pcmFormat(1, 16, 8000, littleEndian(4, 2)), 22)), 0, Reader::refused},
    };
    for (const Row& row : rows) expectAsTheDemuxer(dir, row);
}

// Where the demuxer, done with its data chunk, goes on to another one, the file is left to it.
TEST(WaveChunks, LeftToTheDemuxerWhereItReadsOn) {
    TempFolder dir{"wave-chunks"};
    const std::string first16 = noise(1000, 2, 7), second16 = noise(8000, 2, 8);
    const std::string first24 = noise(1000, 3, 9), second24 = noise(8000, 3, 10);
    const std::string odd16 = first16 + "\x01";  // 2001 bytes, the last byte half a frame
    const Row rows[] = {
        // BW64's walk ends at a data chunk of size 0; the reader then finds the next one.
        {"bw64-size-zero-then-data.wav",
         wave("BW64", ds64(28, first16.size()) + format16 + chunk("data", first16, 0) + chunk("data", second16)), 9000,
         Reader::demuxer},
        {"bw64-size-zero-then-data-24.wav",
         wave("BW64", ds64(28, first24.size()) + format24 + chunk("data", first24, 0) + chunk("data", second24)), 9000,
         Reader::demuxer},
        // Odd data not padded: the walk looks a byte past the next data chunk, the reader does not.
        {"odd-data-then-unpadded-data.wav",
         wave("RIFF", format16 + chunk("data", odd16, 2001, false) + chunk("data", second16)), 9000, Reader::demuxer},
    };
    for (const Row& row : rows) expectAsTheDemuxer(dir, row);
}

}  // namespace
