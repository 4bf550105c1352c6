// Tests of the audio decoder on media made here: WAV files written directly, everything else
// made with the ffmpeg command line into a temporary folder per test. The reference for every
// decode is `ffmpeg -i FILE -ac 1 -f s16le`, byte for byte; parallel decodes must equal it too.
// Where there is no ffmpeg command (the Windows build under wine), the media and references
// come from BREVANDEL_DECODER_MEDIA, a folder a run of these tests on Linux filled: with that
// variable set there, every file made with ffmpeg and every reference is also kept in it.

#include "AudioDecoder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#endif

#include "AllocationFaults.h"
#include "AudioDecoderIndexed.h"
#include "AudioDecoderJoin.h"
#include "Files.h"
#include "TempFolder.h"
#include "UsableCoresTestSystem.h"
#include "Wav.h"


namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr bool kHaveFfmpegCommand = false;
#else
constexpr bool kHaveFfmpegCommand = true;
#endif

// The folder of kept media and references; nullptr when none is kept.
const char* mediaFolder() {
    const char* folder = std::getenv("BREVANDEL_DECODER_MEDIA");
    return folder != nullptr && folder[0] != '\0' ? folder : nullptr;
}

// Where the media file at path is kept: named by the running test and the file's name.
std::string keptName(const std::string& path, const char* ending = "") {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name() + "." +
                       fs::path(path).filename().string() + ending;
    for (char& c : name)
        if (c == '/') c = '_';
    return (fs::path(mediaFolder()) / name).string();
}

// Makes path with the ffmpeg command line's arguments (the output file goes last), or takes
// the kept file.
bool ffmpeg(const std::string& arguments, const std::string& path) {
    std::error_code error;
    if (!kHaveFfmpegCommand) {
        if (mediaFolder() == nullptr) {
            ADD_FAILURE() << "no ffmpeg command here: BREVANDEL_DECODER_MEDIA must name the kept media";
            return false;
        }
        return fs::copy_file(keptName(path), path, fs::copy_options::overwrite_existing, error);
    }
    std::string command = "ffmpeg -nostdin -v error -y " + arguments + " '" + path + "' </dev/null";
    if (std::system(command.c_str()) != 0) return false;
    return mediaFolder() == nullptr || fs::copy_file(path, keptName(path), fs::copy_options::overwrite_existing, error);
}

std::vector<int16_t> samplesOf(const std::string& bytes) {
    std::vector<int16_t> samples(bytes.size() / sizeof(int16_t));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(int16_t));
    return samples;
}

// What the command line decodes: mono signed 16-bit little-endian at the stream's rate.
std::vector<int16_t> ffmpegMono(const std::string& path) {
    std::vector<int16_t> samples;
    if (!kHaveFfmpegCommand) {
        if (mediaFolder() == nullptr || !fs::exists(keptName(path, ".raw"))) {
            ADD_FAILURE() << "no kept reference for " << path;
            return samples;
        }
        return samplesOf(readFile(keptName(path, ".raw")));
    }
#ifndef _WIN32
    std::string command = "ffmpeg -nostdin -v quiet -threads 1 -i '" + path + "' -ac 1 -f s16le -";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return samples;
    int16_t block[4096];
    size_t got = 0;
    while ((got = std::fread(block, sizeof(int16_t), 4096, pipe)) > 0)
        samples.insert(samples.end(), block, block + got);
    pclose(pipe);
    if (mediaFolder() != nullptr) {
        writeFile(keptName(path, ".raw"),
                  std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(int16_t)));
    }
#endif
    return samples;
}

std::vector<int16_t> asVector(const DecodedAudio& audio) {
    return std::vector<int16_t>(audio.samples.begin(), audio.samples.end());
}

// Left: a 440 Hz tone, right: one click every quarter second starting at sample 1000 of each
// quarter; stereo so the downmix is exercised with different channels.
std::string toneAndClicks(int32_t rate, int32_t seconds) {
    std::string r = std::to_string(rate);
    return "-f lavfi -i \"aevalsrc=0.4*sin(2*PI*440*t)|if(eq(mod(n\\," + std::to_string(rate / 4) +
           ")\\,1000)\\,0.9\\,0):s=" + r + ":d=" + std::to_string(seconds) + "\"";
}

// Sends this process's stderr into a file while it lives.
struct StderrToFile {
    int saved = -1;
    explicit StderrToFile(const std::string& path) {
        std::fflush(stderr);
        saved = dup(2);
        int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(file, 2);
        close(file);
    }
    ~StderrToFile() {
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
    }
};

// Index of the largest magnitude in [from, to).
int64_t loudest(const SampleVector& samples, int64_t from, int64_t to) {
    int64_t best = from;
    for (int64_t i = from; i < to && i < static_cast<int64_t>(samples.size()); ++i)
        if (std::abs(samples[static_cast<size_t>(i)]) > std::abs(samples[static_cast<size_t>(best)])) best = i;
    return best;
}

TEST(AudioDecoder, WavKeepsMonoSamplesExactly) {
    TempFolder dir{"decoder"};
    struct Row {
        int32_t rate;
        int32_t count;
    };
    for (Row row : {Row{8000, 8000}, Row{44100, 44100 * 2}, Row{48000, 4800}}) {
        std::vector<int16_t> samples(static_cast<size_t>(row.count));
        std::mt19937 random(static_cast<uint32_t>(row.rate));
        for (int16_t& sample : samples) sample = static_cast<int16_t>(random() & 0xFFFF);
        samples[0] = -32768;
        samples[1] = 32767;
        std::string path = dir.file("mono" + std::to_string(row.rate) + ".wav");
        writeFile(path, wavBytes(row.rate, 1, samples));
        DecodedAudio audio;
        ASSERT_TRUE(decodeAudioFile(path.c_str(), audio, 0)) << row.rate;
        EXPECT_EQ(audio.sampleRate, row.rate);
        EXPECT_EQ(asVector(audio), samples) << row.rate;
    }
}

TEST(AudioDecoder, WavStereoDownmixMatchesFfmpegAndKeepsClickPositions) {
    TempFolder dir{"decoder"};
    for (int32_t rate : {8000, 44100, 48000}) {
        // Left clicks at 100 + 500k, right holds a different constant pattern.
        int32_t count = rate * 3;
        std::vector<int16_t> frames(static_cast<size_t>(count) * 2);
        for (int32_t i = 0; i < count; ++i) {
            frames[static_cast<size_t>(i) * 2] = (i % 500 == 100) ? 30000 : 0;
            frames[static_cast<size_t>(i) * 2 + 1] = static_cast<int16_t>((i % 7) * 1000 - 3001);
        }
        std::string path = dir.file("stereo" + std::to_string(rate) + ".wav");
        writeFile(path, wavBytes(rate, 2, frames));
        DecodedAudio audio;
        ASSERT_TRUE(decodeAudioFile(path.c_str(), audio, 0));
        EXPECT_EQ(audio.sampleRate, rate);
        ASSERT_EQ(static_cast<int32_t>(audio.samples.size()), count);
        EXPECT_EQ(asVector(audio), ffmpegMono(path)) << rate;
        EXPECT_EQ(loudest(audio.samples, 0, 500), 100);
        EXPECT_EQ(loudest(audio.samples, 2000, 2500), 2100);
    }
}

TEST(AudioDecoder, WavOfZeroAndOneSample) {
    TempFolder dir{"decoder"};
    std::string empty = dir.file("zero.wav");
    writeFile(empty, wavBytes(22050, 2, {}));
    DecodedAudio audio;
    ASSERT_TRUE(decodeAudioFile(empty.c_str(), audio, 0));
    EXPECT_EQ(audio.samples.size(), 0u);
    EXPECT_EQ(audio.sampleRate, 22050);

    std::string one = dir.file("one.wav");
    writeFile(one, wavBytes(44100, 1, {-1234}));
    ASSERT_TRUE(decodeAudioFile(one.c_str(), audio, 0));
    ASSERT_EQ(audio.samples.size(), 1u);
    EXPECT_EQ(audio.samples[0], -1234);
    EXPECT_EQ(audio.sampleRate, 44100);
}

// Distinct noise on every channel, so a mix that drops or swaps a channel shows.
std::string channelNoise(int32_t rate, int32_t channels, double seconds) {
    std::string expressions;
    for (int32_t c = 0; c < channels; ++c) {
        if (c > 0) expressions += '|';
        expressions += "0.95*(2*random(";
        expressions += std::to_string(c);
        expressions += ")-1)";
    }
    return "-f lavfi -i \"aevalsrc=" + expressions + ":s=" + std::to_string(rate) + ":d=" +
           std::to_string(seconds) + "\"";
}

// PCM WAV is read straight from the file and mixed in parallel parts: the result is the
// command line's, byte for byte, for every sample format and channel count, at any thread
// count, and the progress counts every sample.
TEST(AudioDecoder, PcmWavMatchesFfmpeg) {
    TempFolder dir{"decoder"};
    struct Row {
        const char* name;
        int32_t rate;
        int32_t channels;
        double seconds;
        const char* encode;
        bool plain;  // 16-bit mono or stereo: read without FFmpeg
    };
    const Row rows[] = {
        {"s16-stereo.wav", 44100, 2, 3, "-c:a pcm_s16le", true},
        {"s16-stereo-long.wav", 44100, 2, 75, "-c:a pcm_s16le", true},  // three parallel parts
        {"s16-mono-long.wav", 48000, 1, 70, "-c:a pcm_s16le", true},
        {"s24-stereo.wav", 48000, 2, 30, "-c:a pcm_s24le", false},
        {"s32-stereo.wav", 44100, 2, 3, "-c:a pcm_s32le", false},
        {"f32-stereo.wav", 44100, 2, 30, "-c:a pcm_f32le", false},
        {"f64-stereo.wav", 22050, 2, 3, "-c:a pcm_f64le", false},
        {"u8-stereo.wav", 8000, 2, 3, "-c:a pcm_u8", false},
        {"s24-mono.wav", 96000, 1, 3, "-c:a pcm_s24le", false},
        {"f32-mono.wav", 44100, 1, 3, "-c:a pcm_f32le", false},
        {"s16-3ch.wav", 44100, 3, 3, "-c:a pcm_s16le", false},
        {"s24-5ch.wav", 48000, 5, 3, "-c:a pcm_s24le", false},
        {"s16-6ch.wav", 48000, 6, 30, "-c:a pcm_s16le", false},
        {"f32-7ch.wav", 44100, 7, 3, "-c:a pcm_f32le", false},
        {"odd-frames.wav", 44100, 3, 1.00001, "-c:a pcm_s24le", false},
        {"rf64-stereo.wav", 44100, 2, 30, "-c:a pcm_s16le -rf64 always", true},
        {"rf64-s24-mono.wav", 48000, 1, 3, "-c:a pcm_s24le -rf64 always", false},
    };
    for (const Row& row : rows) {
        std::string path = dir.file(row.name);
        ASSERT_TRUE(ffmpeg(channelNoise(row.rate, row.channels, row.seconds) + " " + row.encode, path))
            << row.name;
        std::vector<int16_t> reference = ffmpegMono(path);
        ASSERT_FALSE(reference.empty()) << row.name;
        for (int32_t threads : {1, 0, 3}) {
            DecodedAudio audio;
            DecodeProgress progress;
            ASSERT_TRUE(decodeAudioFile(path.c_str(), audio, threads, &progress)) << row.name;
            EXPECT_EQ(audio.sampleRate, row.rate) << row.name;
            EXPECT_TRUE(asVector(audio) == reference) << row.name << " threads " << threads;
            EXPECT_EQ(progress.done.load(), static_cast<int64_t>(reference.size())) << row.name;
            EXPECT_EQ(progress.expected.load(), static_cast<int64_t>(reference.size())) << row.name;
            EXPECT_TRUE(progress.finished.load()) << row.name;
            // The same bytes would come from the decoder: only the path tells the reader ran.
            EXPECT_EQ(audio.path, DecodePath::pcmReader) << row.name << " threads " << threads;
            EXPECT_EQ(audio.withoutFfmpeg, row.plain) << row.name;
        }
    }
}

void putLe32At(std::string& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// WAV headers that do not fit the data: the samples are the command line's in every case.
TEST(AudioDecoder, PcmWavWithWrongSizesDecodesLikeFfmpeg) {
    TempFolder dir{"decoder"};
    std::vector<int16_t> frames(2 * 40000);
    std::mt19937 random(7);
    for (int16_t& sample : frames) sample = static_cast<int16_t>(random() & 0xFFFF);
    const std::string good = wavBytes(44100, 2, frames);
    const size_t dataSize = 40;  // offset of the data chunk's size field
    struct Row {
        const char* name;
        std::string bytes;
    };
    std::string larger = good;
    putLe32At(larger, dataSize, 0x7FFFFF00u);
    std::string zero = good;
    putLe32At(zero, dataSize, 0);
    std::string unknown = good;
    putLe32At(unknown, dataSize, 0xFFFFFFFFu);
    std::string smaller = good;
    putLe32At(smaller, dataSize, 1000 * 4 + 2);  // half a frame past 1000 frames
    smaller.append("LIST\x08\0\0\0INFOabcd", 16);
    std::string riffWrong = good;
    putLe32At(riffWrong, 4, 12);
    const Row rows[] = {
        {"larger.wav", larger},
        {"zero.wav", zero},
        {"unknown.wav", unknown},
        {"smaller-then-list.wav", smaller},
        {"riff-size-wrong.wav", riffWrong},
        {"truncated-mid-frame.wav", good.substr(0, good.size() - 3)},
        {"truncated-mid-data.wav", good.substr(0, 44 + 2 * 2 * 12345 + 1)},
        {"header-only.wav", good.substr(0, 44)},
    };
    for (const Row& row : rows) {
        std::string path = dir.file(row.name);
        writeFile(path, row.bytes);
        std::vector<int16_t> reference = ffmpegMono(path);
        for (int32_t threads : {1, 0}) {
            DecodedAudio audio;
            ASSERT_TRUE(decodeAudioFile(path.c_str(), audio, threads)) << row.name;
            EXPECT_TRUE(asVector(audio) == reference)
                << row.name << ": " << audio.samples.size() << " samples, ffmpeg " << reference.size();
            EXPECT_EQ(audio.path, DecodePath::pcmReader) << row.name;
            EXPECT_TRUE(audio.withoutFfmpeg) << row.name;
        }
    }
}

// A 16-bit stereo data chunk with a WAVE header that states it as format tag tag (1 is plain
// PCM, 0xFFFE the extensible form with the PCM subformat).
std::string stereo16Wav(int32_t rate, const std::string& data, uint16_t tag = 1) {
    std::string out = "RIFF";
    auto put = [&out](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    const bool extensible = tag == 0xFFFE;
    const uint32_t formatBytes = extensible ? 40 : 16;
    put(4 + 8 + formatBytes + 8 + static_cast<uint32_t>(data.size()), 4);
    out += "WAVEfmt ";
    put(formatBytes, 4);
    put(tag, 2);
    put(2, 2);
    put(static_cast<uint32_t>(rate), 4);
    put(static_cast<uint32_t>(rate * 4), 4);
    put(4, 2);
    put(16, 2);
    if (extensible) {
        put(22, 2);      // the extension's size
        put(16, 2);      // valid bits
        put(3, 4);       // front left, front right
        out.append("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16);  // PCM
    }
    out += "data";
    put(static_cast<uint32_t>(data.size()), 4);
    return out + data;
}

// What is read without FFmpeg is exactly what FFmpeg gives, the stereo mix's rounding at the
// extremes included; and a WAVE file FFmpeg reads as something else than its header says (an
// S/PDIF burst of AC-3 in its PCM, the ACT demuxer's signature) or in a form the plain reader
// leaves alone is left to FFmpeg, with FFmpeg's samples.
TEST(AudioDecoder, PlainWavIsReadWithoutFfmpegOnlyWhereFfmpegReadsItAsPcm) {
    TempFolder dir{"decoder"};
    std::mt19937 random(11);
    std::string extremes;
    const int16_t corners[] = {-32768, 32767, -1, 0, 1, -32767};
    for (int16_t left : corners) {
        for (int16_t right : corners) {
            for (int16_t sample : {left, right}) {
                extremes.push_back(static_cast<char>(sample & 0xFF));
                extremes.push_back(static_cast<char>((sample >> 8) & 0xFF));
            }
        }
    }
    for (int32_t i = 0; i < 200000; ++i) extremes.push_back(static_cast<char>(random() & 0xFF));
    std::string burst;
    const std::string ac3 = dir.file("burst.spdif");
    ASSERT_TRUE(ffmpeg("-f lavfi -i \"sine=f=440:r=48000:d=2\" -ac 2 -c:a ac3 -f spdif", ac3));
    burst = readFile(ac3);
    ASSERT_GT(burst.size(), 65536u);
    std::string act(2 * 8000, '\0');
    act[256 - 44] = '\x84';
    for (size_t i = 512 - 44; i < act.size(); ++i) act[i] = static_cast<char>(random() & 0xFF);
    struct Row {
        const char* name;
        std::string bytes;
        bool plain;
        // The Windows build's FFmpeg has neither the S/PDIF nor the ACT demuxer and reads such
        // files as the PCM they say they are, unlike the command line: there only that they
        // were left to FFmpeg is checked.
        bool linuxFfmpegOnly;
    };
    const Row rows[] = {
        {"extremes.wav", stereo16Wav(44100, extremes), true, false},
        {"extensible.wav", stereo16Wav(44100, extremes, 0xFFFE), false, false},
        {"spdif.wav", stereo16Wav(48000, burst), false, true},
        {"act.wav", wavBytes(8000, 1, samplesOf(act)), false, true},
    };
    for (const Row& row : rows) {
        const std::string path = dir.file(row.name);
        ASSERT_TRUE(writeFile(path, row.bytes));
        const std::vector<int16_t> reference = ffmpegMono(path);
        ASSERT_FALSE(reference.empty()) << row.name;
        DecodedAudio audio;
        ASSERT_TRUE(decodeAudioFile(path.c_str(), audio, 0)) << row.name;
        EXPECT_EQ(audio.withoutFfmpeg, row.plain) << row.name;
        if (row.linuxFfmpegOnly && !kHaveFfmpegCommand) continue;
        EXPECT_TRUE(asVector(audio) == reference) << row.name << ": " << audio.samples.size() << " samples, ffmpeg "
                                                   << reference.size();
    }
}

#ifndef _WIN32
// Bytes of address space this process holds now.
int64_t addressSpaceBytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    int64_t kb = 0;
    while (status >> key) {
        if (key == "VmSize:" && status >> kb) return kb * 1024;
    }
    return 0;
}

// A recording whose samples do not fit in memory: the decode fails, leaves nothing behind and
// prints nothing. The child process gets too little address space for the 2 GiB of samples of
// a sparse WAV.
TEST(AudioDecoder, SamplesThatCannotBeAllocatedFailTheDecode) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer ends the process on a refused allocation instead of throwing";
#endif
    TempFolder dir{"decoder"};
    const uint32_t dataBytes = 0xF0000000u;  // stereo 16-bit: 2^30 - 2^26 frames
    std::string header = wavBytes(44100, 2, {});
    putLe32At(header, 4, 36 + dataBytes);
    putLe32At(header, 40, dataBytes);
    const std::string path = dir.file("huge.wav");
    writeFile(path, header);
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(header.size()) + dataBytes), 0);
    const std::string errors = dir.file("stderr.txt");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int code = 3;
        {
            StderrToFile quiet(errors);
            const rlim_t limit = static_cast<rlim_t>(addressSpaceBytes() + (int64_t{512} << 20));
            const rlimit space{limit, limit};
            if (setrlimit(RLIMIT_AS, &space) == 0) {
                DecodedAudio audio;
                const bool ok = decodeAudioFile(path.c_str(), audio, 1);
                code = ok ? 1 : (audio.samples.empty() && audio.samples.capacity() == 0 ? 0 : 2);
            }
        }
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child crashed";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: decoded anyway, 2: samples left behind, 3: no limit";
    EXPECT_EQ(fs::file_size(errors), 0u);
}

// Memory that runs out in any thread of a decode, the segment and PCM part threads included,
// and at any request of the decoding thread (the buffers, the segment plan, each thread's
// start) fails the decode with nothing left behind and nothing printed, or the decode succeeds
// with the command line's samples; never does the process end. Each file is decoded in a
// child process, once with every request of the worker threads refused, then once for each
// request of the decoding thread in turn.
TEST(AudioDecoder, MemoryThatRunsOutInAnyThreadFailsTheDecode) {
    TempFolder dir{"decoder"};
    struct Row {
        const char* name;
        const char* encode;
        double seconds;
    };
    const Row rows[] = {
        {"long.flac", "-c:a flac", 50},
        {"long.mp3", "-c:a libmp3lame -b:a 128k", 50},
        {"long.wav", "-c:a pcm_s16le", 75},
    };
    for (const Row& row : rows) {
        const std::string path = dir.file(row.name);
        ASSERT_TRUE(ffmpeg(channelNoise(44100, 2, row.seconds) + " " + row.encode, path)) << row.name;
        const std::vector<int16_t> reference = ffmpegMono(path);
        ASSERT_FALSE(reference.empty()) << row.name;
        const std::string errors = dir.file("stderr.txt");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Exit codes: 0 all well, 1 refused everywhere yet decoded, 2 samples left behind,
            // 3 a decode that succeeded with other samples, 4 the countdown never ran out.
            int code = 0;
            {
                StderrToFile quiet(errors);
                armingThread = true;
                auto decodeOnce = [&](bool& ok, bool& exact, bool& empty) {
                    DecodedAudio audio;
                    ok = decodeAudioFile(path.c_str(), audio, 3);
                    allocationFault = AllocationFault::none;
                    exact = std::equal(audio.samples.begin(), audio.samples.end(), reference.begin(),
                                       reference.end());
                    empty = audio.samples.empty() && audio.samples.capacity() == 0;
                };
                bool ok = false, exact = false, empty = false;
                allocationFault = AllocationFault::otherThreads;
                decodeOnce(ok, exact, empty);
                if (ok) code = 1;
                else if (!empty) code = 2;
                for (int64_t n = 0; code == 0; ++n) {
                    allocationsLeft = n;
                    allocationFault = AllocationFault::countdown;
                    decodeOnce(ok, exact, empty);
                    if (ok ? !exact : !empty) code = ok ? 3 : 2;
                    if (allocationsLeft.load() > 0) break;  // no request was refused: all tried
                    if (n > 100000) code = 4;
                }
            }
            _exit(code);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << row.name << ": the child ended by signal "
                                       << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 0)
            << row.name << ": 1 decoded with every thread refused, 2 samples left behind, 3 other samples";
        EXPECT_EQ(fs::file_size(errors), 0u) << row.name;
    }
}

#endif

// The default choice of segments follows the processors the process may run on (as taskset
// narrows them), with the same samples: one processor decodes sequentially.
TEST(AudioDecoder, DefaultSegmentsFollowTheUsableCores) {
    TempFolder dir{"decoder"};
    for (const char* name : {"cores.flac", "cores.mp3"}) {
        const std::string path = dir.file(name);
        ASSERT_TRUE(ffmpeg(channelNoise(44100, 2, 60), path)) << name;
        const std::vector<int16_t> reference = ffmpegMono(path);
        ASSERT_FALSE(reference.empty()) << name;
        for (int32_t cores : {1, 2, 3}) {
            if (!narrowAffinity(cores)) break;  // a machine with fewer
            DecodedAudio audio;
            const bool ok = decodeAudioFile(path.c_str(), audio, 0);
            restoreAffinity();
            ASSERT_TRUE(ok) << name << " on " << cores;
            EXPECT_EQ(audio.segments, cores) << name;
            EXPECT_EQ(audio.path, cores == 1 ? DecodePath::sequential : DecodePath::segments) << name;
            EXPECT_TRUE(asVector(audio) == reference) << name << " on " << cores;
        }
    }
}

// Every compressed format and container: the decode equals the command line's bytes and the
// clicks of the right channel come out where they went in.
TEST(AudioDecoder, CompressedFormatsMatchFfmpeg) {
    TempFolder dir{"decoder"};
    struct Row {
        const char* name;
        int32_t rate;
        const char* encode;
        int32_t clickTolerance;  // samples; lossy codecs smear a click a little
    };
    const Row rows[] = {
        {"cbr.mp3", 44100, "-c:a libmp3lame -b:a 128k", 2},
        {"vbr.mp3", 44100, "-c:a libmp3lame -q:a 4", 2},
        {"low.mp3", 8000, "-c:a libmp3lame -b:a 32k", 2},
        {"tone.flac", 48000, "-c:a flac", 0},
        {"tone.ogg", 44100, "-c:a libvorbis -q:a 4", 2},
        {"tone.opus", 48000, "-c:a libopus -b:a 96k", 4},
        {"tone.m4a", 44100, "-c:a aac -b:a 128k", 4},
        {"tone.mkv", 48000, "-c:a libvorbis", 2},
        {"video.mp4", 44100,
         "-f lavfi -i testsrc=size=160x120:rate=10:duration=4 -map 1:v -map 0:a -c:v mpeg4 -c:a aac", 4},
        {"video.mkv", 48000,
         "-f lavfi -i testsrc=size=160x120:rate=10:duration=4 -map 1:v -map 0:a -c:v mpeg4 -c:a libopus", 4},
    };
    for (const Row& row : rows) {
        std::string path = dir.file(row.name);
        ASSERT_TRUE(ffmpeg(toneAndClicks(row.rate, 4) + " " + row.encode, path)) << row.name;
        DecodedAudio audio;
        ASSERT_TRUE(decodeAudioFile(path.c_str(), audio, 1)) << row.name;
        EXPECT_EQ(audio.sampleRate, row.rate) << row.name;
        std::vector<int16_t> reference = ffmpegMono(path);
        ASSERT_FALSE(reference.empty()) << row.name;
        EXPECT_EQ(asVector(audio), reference) << row.name;
        // The click of the second quarter second, away from any encoder start-up.
        int64_t click = row.rate / 4 + 1000;
        int64_t found = loudest(audio.samples, click - row.rate / 16, click + row.rate / 16);
        EXPECT_LE(std::abs(found - click), row.clickTolerance) << row.name << " click at " << found;
    }
}

TEST(AudioDecoder, RefusesWhatIsNotAudio) {
    TempFolder dir{"decoder"};
    writeFile(dir.file("empty.mp3"), "");
    std::string wav = wavBytes(44100, 2, std::vector<int16_t>(2000, 5));
    writeFile(dir.file("header.wav"), wav.substr(0, 20));
    std::string noise(64 * 1024, '\0');
    std::mt19937 random(7);
    for (char& byte : noise) byte = static_cast<char>(random() & 0xFF);
    writeFile(dir.file("noise.mp3"), noise);
    writeFile(dir.file("text.wav"), "1\r\n00:00:01,000 --> 00:00:02,000\r\nNot a sound\r\n");
    fs::create_directory(dir.file("folder.wav"));
    ASSERT_TRUE(ffmpeg("-f lavfi -i testsrc=size=160x120:rate=10:duration=2 -c:v mpeg4", dir.file("silent.mp4")));
    for (const char* name : {"empty.mp3", "header.wav", "noise.mp3", "text.wav", "folder.wav",
                             "silent.mp4", "missing.wav"}) {
        DecodedAudio audio;
        audio.samples.assign(10, 1);
        audio.sampleRate = 1;
        EXPECT_FALSE(decodeAudioFile(dir.file(name).c_str(), audio, 0)) << name;
        EXPECT_EQ(audio.samples.size(), 0u) << name;
        EXPECT_EQ(audio.path, DecodePath::none) << name;
    }
    DecodedAudio audio;
    EXPECT_FALSE(decodeAudioFile(nullptr, audio, 0));
}

// A file cut short keeps what was decoded before the cut, and a damaged stretch inside a file
// is skipped, both as the command line does it, sequentially and in parallel.
TEST(AudioDecoder, DamagedFilesDecodeLikeFfmpeg) {
    TempFolder dir{"decoder"};
    std::vector<int16_t> frames(44100 * 2);
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<int16_t>(i * 37);
    std::string wav = wavBytes(44100, 1, frames);
    std::string cutWav = dir.file("cut.wav");
    writeFile(cutWav, wav.substr(0, 44 + 1000 * 2 + 1));  // 1000 samples and a stray byte
    DecodedAudio audio;
    ASSERT_TRUE(decodeAudioFile(cutWav.c_str(), audio, 0));
    ASSERT_EQ(audio.samples.size(), 1000u);
    EXPECT_TRUE(std::equal(audio.samples.begin(), audio.samples.end(), frames.begin()));

    for (const char* extension : {".mp3", ".m4a", ".flac", ".ogg"}) {
        std::string whole = dir.file(std::string("whole") + extension);
        ASSERT_TRUE(ffmpeg(toneAndClicks(44100, 60), whole)) << extension;
        std::string cut = dir.file(std::string("cut") + extension);
        fs::copy_file(whole, cut);
        fs::resize_file(cut, fs::file_size(whole) * 2 / 5);
        std::string damaged = dir.file(std::string("damaged") + extension);
        fs::copy_file(whole, damaged);
        {
            std::fstream file(damaged, std::ios::binary | std::ios::in | std::ios::out);
            file.seekp(static_cast<std::streamoff>(fs::file_size(whole) / 2));
            std::string junk(3000, 'x');
            file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
        }
        struct Case {
            const std::string& path;
            int32_t threads;
            bool shortened;
        };
        for (const Case& row : {Case{cut, 1, true}, Case{cut, 4, true}, Case{damaged, 1, false},
                                Case{damaged, 4, false}}) {
            bool ok = false;
            {
                // FFmpeg reports every damaged frame unless told not to; the program prints nothing.
                StderrToFile capture(dir.file("stderr.txt"));
                ok = decodeAudioFile(row.path.c_str(), audio, row.threads);
            }
            EXPECT_EQ(fs::file_size(dir.file("stderr.txt")), 0u) << row.path;
            std::vector<int16_t> reference = ffmpegMono(row.path);
            if (!ok) {
                // An MP4 whose index lies behind the cut cannot be opened at all.
                EXPECT_TRUE(reference.empty()) << row.path;
                continue;
            }
            EXPECT_GT(audio.samples.size(), 0u) << row.path;
            if (row.shortened) {
                EXPECT_LT(audio.samples.size(), size_t{44100} * 60) << row.path;
            }
            EXPECT_EQ(asVector(audio), reference) << row.path << " threads " << row.threads;
        }
    }
}

// Decodes on several threads at once share nothing: each equals the decode made alone.
TEST(AudioDecoder, ConcurrentDecodesAreIndependent) {
    TempFolder dir{"decoder"};
    std::string mp3 = dir.file("a.mp3");
    std::string flac = dir.file("b.flac");
    ASSERT_TRUE(ffmpeg(toneAndClicks(44100, 50) + " -c:a libmp3lame", mp3));
    ASSERT_TRUE(ffmpeg(toneAndClicks(48000, 50) + " -c:a flac", flac));
    DecodedAudio alone[2];
    ASSERT_TRUE(decodeAudioFile(mp3.c_str(), alone[0], 1));
    ASSERT_TRUE(decodeAudioFile(flac.c_str(), alone[1], 1));
    DecodedAudio together[4];
    bool ok[4] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] { ok[i] = decodeAudioFile((i % 2 ? flac : mp3).c_str(), together[i], 3); });
    for (std::thread& thread : threads) thread.join();
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(ok[i]);
        EXPECT_TRUE(together[i].samples == alone[i % 2].samples) << i;
        EXPECT_EQ(together[i].sampleRate, alone[i % 2].sampleRate);
    }
}

// Equal sizes, no sample more than one step apart, at most one sample in a thousand off at all.
testing::AssertionResult withinOneStep(const std::vector<int16_t>& actual, const std::vector<int16_t>& reference) {
    if (actual.size() != reference.size())
        return testing::AssertionFailure() << actual.size() << " samples, reference " << reference.size();
    size_t off = 0;
    for (size_t i = 0; i < actual.size(); ++i) {
        const int32_t step = std::abs(int32_t{actual[i]} - int32_t{reference[i]});
        if (step > 1) return testing::AssertionFailure() << "sample " << i << " is " << step << " steps off";
        off += step != 0 ? 1 : 0;
    }
    if (off * 1000 > actual.size()) return testing::AssertionFailure() << off << " samples one step off";
    return testing::AssertionSuccess();
}

// Every half second of each of the segments of parallel joins sequential under the check the
// decoder applies. The segments split the stated length about evenly; a window is not laid
// across a switch from one segment's noise to the next (the decoder checks those by the
// overlap), whose onset is a step in the difference: 100 ms are left out around each.
void expectJoins(const SampleVector& parallel, const SampleVector& sequential, int32_t rate,
                 int32_t segments) {
    const int64_t window = rate / 2;
    const int64_t size = static_cast<int64_t>(sequential.size());
    for (int32_t k = 0; k < segments; ++k) {
        const int64_t guard = rate / 10;
        const int64_t first = k == 0 ? 0 : size * k / segments + guard;
        const int64_t end = k + 1 == segments ? size : size * (k + 1) / segments - guard;
        for (int64_t at = first; at < end; at += window) {
            const int64_t from = std::max(first, std::min(at, end - window));
            ASSERT_TRUE(windowsJoin(sequential.data() + from, parallel.data() + from,
                                    std::min(window, end - from), rate, JoinCheck::belowNoise))
                << "at sample " << from << " of segment " << k << " of " << segments;
        }
    }
}

// AAC with noise substitution decodes in parallel to the sequential result below the noise
// bands, with its exact length, and the join check tells that from a join a sample or a
// frame off, for a low tone (where a sample off changes least) and a middle one.
TEST(AudioDecoder, NoiseSubstitutedAacJoinsOnlyWhereRight) {
    TempFolder dir{"decoder"};
    for (int32_t tone : {100, 523}) {
        std::string path = dir.file("pns" + std::to_string(tone) + ".m4a");
        ASSERT_TRUE(ffmpeg("-f lavfi -i \"sine=f=" + std::to_string(tone) +
                           ":r=44100:d=40\" -f lavfi -i \"anoisesrc=r=44100:a=0.2:d=40:seed=7\" "
                           "-filter_complex \"[0][1]amerge=inputs=2\" -ac 2 -c:a aac -aac_pns 1",
                           path));
        DecodedAudio sequential;
        ASSERT_TRUE(decodeAudioFile(path.c_str(), sequential, 1));
        ASSERT_EQ(asVector(sequential), ffmpegMono(path));
        DecodedAudio parallel;
        ASSERT_TRUE(decodeAudioFile(path.c_str(), parallel, 3));
        EXPECT_EQ(parallel.path, DecodePath::segments) << tone;
        EXPECT_EQ(parallel.segments, 3) << tone;
        ASSERT_EQ(parallel.samples.size(), sequential.samples.size()) << tone;
        EXPECT_FALSE(parallel.samples == sequential.samples) << tone << " Hz: the noise was not substituted";
        expectJoins(parallel.samples, sequential.samples, 44100, parallel.segments);
        const int64_t window = 22050;
        long double worst = 0;
        for (int64_t at = 0; at + window + 1024 <= static_cast<int64_t>(sequential.samples.size());
             at += 5 * window) {
            const int16_t* right = sequential.samples.data() + at;
            for (int64_t off : {1, -1, 1024}) {
                if (at + off < 0) continue;
                EXPECT_FALSE(windowsJoin(right, parallel.samples.data() + at + off, window, 44100,
                                         JoinCheck::belowNoise))
                    << tone << " Hz, at " << at << ", off by " << off;
            }
            JoinMismatch good = measureJoin(right, parallel.samples.data() + at, window, 44100);
            if (good.signal > 0) worst = std::max(worst, good.mismatch / good.signal);
        }
        std::printf("%d Hz: worst right join leaves %.3Le of the low band\n", tone, worst);
    }
}

// What a segment reads by the container's packet list is what the demuxer reads after the
// same backward seek: the bytes, timestamps, flags and places of every packet to the end,
// wherever the seek lands (a packet's own time, between two, the last packet), and the
// duration too except in a fragmented file, where the demuxer leaves it unset (no decoder's
// samples depend on it).
TEST(PacketIndex, ReadsWhatTheDemuxerReads) {
    TempFolder dir{"decoder"};
    const std::string source = "-f lavfi -i \"sine=f=523:r=44100:d=40\" -f lavfi -i \"anoisesrc=r=44100:a=0.2:d=40\" "
                               "-filter_complex \"[0][1]amerge=inputs=2\" -ac 2";
    struct Row {
        const char* name;
        const char* encode;
        bool durations;  // the demuxer gives packet durations
    };
    for (const Row& row : {Row{"index.m4a", "-c:a aac -b:a 128k", true},
                           Row{"index.mp4", "-f lavfi -i testsrc=size=160x120:rate=10:duration=40 -map 2:v "
                                            "-c:v mpeg4 -c:a aac", true},
                           Row{"index-fragments.m4a", "-c:a aac -movflags +frag_keyframe+empty_moov", false},
                           Row{"index-alac.m4a", "-c:a alac", true}}) {
        SCOPED_TRACE(row.name);
        const std::string path = dir.file(row.name);
        ASSERT_TRUE(ffmpeg(source + " " + row.encode, path));
        DecoderInput first;
        ASSERT_TRUE(openDecoderInput(first, path.c_str()));
        const AVStream* stream = first.format->streams[first.streamIndex];
        const int32_t rate = stream->codecpar->sample_rate;
        const int64_t stated = av_rescale_q(stream->duration, stream->time_base, AVRational{1, rate});
        PacketIndex index;
        ASSERT_TRUE(takePacketIndex(first, stated, rate, index));
        const std::vector<IndexedPacket>& packets = index.packets;
        ASSERT_GT(packets.size(), 100u);
        for (int64_t pts : {packets[57].timestamp, packets[300].timestamp + 1, packets.back().timestamp}) {
            SCOPED_TRACE(pts);
            DecoderInput demuxed;
            ASSERT_TRUE(reopenDecoderInput(demuxed, path.c_str(), first.streamIndex, *stream->codecpar));
            ASSERT_GE(av_seek_frame(demuxed.format, demuxed.streamIndex, pts, AVSEEK_FLAG_BACKWARD), 0);
            DecoderInput listed;
            ASSERT_TRUE(openIndexedInput(listed, path.c_str(), index, *stream->codecpar, stream->time_base));
            seekIndexedInput(listed, pts);
            AVPacket* want = av_packet_alloc();
            AVPacket* got = av_packet_alloc();
            int64_t compared = 0;
            for (;;) {
                int result = av_read_frame(demuxed.format, want);
                while (result >= 0 && want->stream_index != demuxed.streamIndex) {
                    av_packet_unref(want);
                    result = av_read_frame(demuxed.format, want);
                }
                const bool more = readIndexedPacket(listed, got);
                ASSERT_EQ(more, result >= 0) << "after " << compared << " packets";
                if (!more) break;
                ASSERT_EQ(got->size, want->size);
                ASSERT_EQ(std::memcmp(got->data, want->data, static_cast<size_t>(want->size)), 0);
                ASSERT_EQ(got->pts, want->pts);
                ASSERT_EQ(got->dts, want->dts);
                if (row.durations) {
                    ASSERT_EQ(got->duration, want->duration);
                }
                ASSERT_EQ(got->flags, want->flags);
                ASSERT_EQ(got->pos, want->pos);
                ASSERT_EQ(got->side_data_elems, want->side_data_elems);
                av_packet_unref(want);
                av_packet_unref(got);
                ++compared;
            }
            EXPECT_GT(compared, 0);
            av_packet_free(&want);
            av_packet_free(&got);
            closeDecoderInput(listed);
            closeDecoderInput(demuxed);
        }
        closeDecoderInput(first);
    }
}

// The list is taken only where reading by it gives the demuxer's packets and reaches the end.
TEST(PacketIndex, TakenOnlyWhereItHoldsTheWholeStream) {
    TempFolder dir{"decoder"};
    struct Row {
        const char* name;
        const char* encode;
        int64_t statedExtra;  // seconds added to the stream's stated length
        bool taken;
    };
    for (const Row& row : {Row{"whole.m4a", "-c:a aac", 0, true},
                           Row{"short-list.m4a", "-c:a aac", 5, false},
                           Row{"other.mp3", "-c:a libmp3lame", 0, false},
                           Row{"other.mkv", "-c:a aac", 0, false},
                           Row{"other.flac", "-c:a flac", 0, false}}) {
        SCOPED_TRACE(row.name);
        const std::string path = dir.file(row.name);
        ASSERT_TRUE(ffmpeg("-f lavfi -i \"sine=f=523:r=44100:d=20\" " + std::string(row.encode), path));
        DecoderInput input;
        ASSERT_TRUE(openDecoderInput(input, path.c_str()));
        const int64_t stated = int64_t{44100} * (20 + row.statedExtra);
        PacketIndex index;
        EXPECT_EQ(takePacketIndex(input, stated, 44100, index), row.taken);
        EXPECT_EQ(index.packets.empty(), !row.taken);
        closeDecoderInput(input);
    }
}

struct LongCase {
    const char* name;
    const char* encode;
    int32_t seconds;
    bool parallel;  // the parallel decode is expected to be taken, not fallen back from
    DecodePath alone = DecodePath::sequential;  // the path of a decode on one thread
    bool noise = false;  // noise-substituted bands differ after a seek: compared below them
    bool byIndex = false;  // the segments read their packets by the container's packet list
};


void PrintTo(const LongCase& row, std::ostream* out) { *out << row.name; }

class DecoderParallel : public testing::TestWithParam<LongCase> {};

// Parallel decoding is byte-identical to the sequential decode and to the command line, and
// is really used for the formats that seek exactly.
TEST_P(DecoderParallel, EqualsSequential) {
    const LongCase& row = GetParam();
    TempFolder dir{"decoder"};
    std::string path = dir.file(row.name);
    std::string source = "-f lavfi -i \"sine=f=523:r=44100:d=" + std::to_string(row.seconds) +
                         "\" -f lavfi -i \"anoisesrc=r=44100:a=0.2:d=" + std::to_string(row.seconds) +
                         "\" -filter_complex \"[0][1]amerge=inputs=2\" -ac 2";
    ASSERT_TRUE(ffmpeg(source + " " + row.encode, path));
    DecodedAudio sequential;
    ASSERT_TRUE(decodeAudioFile(path.c_str(), sequential, 1));
    EXPECT_EQ(sequential.segments, 1);
    EXPECT_EQ(sequential.path, row.alone);
    std::vector<int16_t> reference = ffmpegMono(path);
    if (kHaveFfmpegCommand || !fs::path(path).extension().string().starts_with(".opus")) {
        EXPECT_EQ(asVector(sequential), reference);
    } else {
        // FFmpeg's Opus decoder calls exp2f, cosf, sinf and atan2f, whose last bit differs
        // between the C libraries: a few samples of the Windows build are one step off Linux's.
        EXPECT_TRUE(withinOneStep(asVector(sequential), reference));
    }
    // 0: the default choice, which must use the cores this machine gives the process.
    const bool severalCores = std::thread::hardware_concurrency() > 1;
    for (int32_t threads : {2, 7, 0}) {
        DecodedAudio parallel;
        ASSERT_TRUE(decodeAudioFile(path.c_str(), parallel, threads));
        EXPECT_EQ(parallel.sampleRate, sequential.sampleRate);
        ASSERT_EQ(parallel.samples.size(), sequential.samples.size()) << threads;
        if (row.noise)
            expectJoins(parallel.samples, sequential.samples, sequential.sampleRate, parallel.segments);
        else
            EXPECT_TRUE(parallel.samples == sequential.samples) << threads;
        const char* fallback = parallel.fallback != nullptr ? parallel.fallback : "none";
        if (parallel.path == DecodePath::segments) {
            EXPECT_EQ(parallel.fallback, nullptr) << fallback;
            EXPECT_EQ(parallel.packetsByIndex, row.byIndex) << threads;
        }
        if (row.parallel && threads == 0) {
            if (severalCores) {
                EXPECT_GE(parallel.segments, 2);
                EXPECT_EQ(parallel.path, DecodePath::segments) << threads << ", fallen back: " << fallback;
            }
        } else if (row.parallel) {
            EXPECT_EQ(parallel.segments, threads);
            EXPECT_EQ(parallel.path, DecodePath::segments) << threads << ", fallen back: " << fallback;
        } else {
            EXPECT_EQ(parallel.path, row.alone) << threads;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DecoderParallel,
    testing::Values(LongCase{"cbr.mp3", "-c:a libmp3lame -b:a 128k", 150, true},
                    LongCase{"vbr.mp3", "-c:a libmp3lame -q:a 2", 150, true},
                    LongCase{"short.mp3", "-c:a libmp3lame -b:a 128k", 5, false},
                    LongCase{"tone.flac", "-c:a flac", 150, true},
                    LongCase{"tone.ogg", "-c:a libvorbis", 150, true},
                    LongCase{"late.ogg", "-c:a libvorbis -output_ts_offset 7", 150, true},
                    LongCase{"late.m4a", "-c:a aac -aac_pns 0 -output_ts_offset 7", 150, true,
                             DecodePath::sequential, false, true},
                    LongCase{"tone.opus", "-c:a libopus", 150, true},
                    LongCase{"tone.m4a", "-c:a aac -b:a 128k", 150, true, DecodePath::sequential, true, true},
                    LongCase{"plain.m4a", "-c:a aac -aac_pns 0 -b:a 128k", 150, true, DecodePath::sequential,
                             false, true},
                    // Audio packets between video ones: the list's places are not in a row.
                    LongCase{"movie.mp4",
                             "-f lavfi -i testsrc=size=160x120:rate=10:duration=150 -map 2:v -c:v mpeg4 "
                             "-c:a aac -aac_pns 0",
                             150, true, DecodePath::sequential, false, true},
                    LongCase{"fragments.m4a", "-c:a aac -aac_pns 0 -movflags +frag_keyframe+empty_moov", 150,
                             true, DecodePath::sequential, false, true},
                    LongCase{"lossless.m4a", "-c:a alac", 150, true, DecodePath::sequential, false, true},
                    LongCase{"tone.mkv", "-c:a libmp3lame", 150, false},
                    LongCase{"tone.wav", "-c:a pcm_s16le", 150, false, DecodePath::pcmReader}),
    [](const testing::TestParamInfo<LongCase>& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (c == '.') c = '_';
        return name;
    });

}  // namespace
