// The peak preview: the scan's positions, counts and rounding, the values read from known
// files through the real engine (dummy driver), and the files that give no preview.
#include <gtest/gtest.h>

#include <cmath>

#include "AudioEngine.h"
#include "AudioSource.h"
#include "PeakTrack.h"
#include "engine_media.h"

namespace {

// The engine opened on a file as start-up does it.
struct OpenedAudio {
    AudioState audio;
    Timebase timebase;
    bool opened = false;
    explicit OpenedAudio(const std::string& path) {
        useAudioDriver("");
        opened = openAudio(audio, timebase, path, "x.srt") == OpenAudioResult::opened;
    }
    ~OpenedAudio() {
        if (opened) {
            BASS_StreamFree(audio.playbackStream);
            BASS_Stop();
            BASS_Free();
        }
    }
    OpenedAudio(const OpenedAudio&) = delete;
    OpenedAudio& operator=(const OpenedAudio&) = delete;
};

}  // namespace

TEST(PeakArithmetic, PositionsRoundHalvesToEven) {
    const int64_t expected[] = {0, 2756, 5512, 8269, 11025, 13781, 16538};  // 5512.5, 16537.5
    for (int32_t k = 0; k < 7; ++k) {
        EXPECT_EQ(peakPosition(k, 176400, 64), expected[k]) << k;
    }
    EXPECT_EQ(peakPosition(2147483647, 384000, 1), int64_t{2147483647} * 384000) << "no 32-bit overflow";
}

TEST(PeakArithmetic, CountsRoundAndRefuseWrappedLengths) {
    struct Row {
        int32_t length, peakRate, bytesPerSecond, count;
    };
    const Row rows[] = {
        {1764000, 64, 176400, 640},  // 10 s
        {44100, 2, 176400, 0},       // 0.5 rounds to 0
        {132300, 2, 176400, 2},      // 1.5 rounds to 2
        {176400, 11025, 176400, 11025},
        {0, 64, 176400, 0},
        {-2147483647 - 1, 64, 176400, 0},  // a length that wrapped: no values
        {-5, 64, 176400, 0},
        {1000, 64, 0, 0},                  // no timebase
        {2147483647, 11025, 1, 0},         // more than a 32-bit count
    };
    for (const Row& row : rows) {
        EXPECT_EQ(peakCount(row.length, row.peakRate, row.bytesPerSecond), row.count) << row.length;
    }
}

TEST(PeakArithmetic, SamplesAndScalingRoundHalvesToEven) {
    struct SampleRow {
        float sample;
        int32_t value;
    };
    const SampleRow samples[] = {{0.5f, 32768},
                                 {-1.0f, -65536},
                                 {std::ldexp(1.0f, -17), 0},  // 0.5 rounds to even
                                 {3 * std::ldexp(1.0f, -17), 2},
                                 {-3 * std::ldexp(1.0f, -17), -2},
                                 {32767.0f / 32768.0f, 65534},
                                 {0.0f, 0}};
    for (const SampleRow& row : samples) {
        EXPECT_EQ(peakValue(row.sample), row.value) << row.sample;
    }
    struct ScaleRow {
        int32_t value, maxAbs, half, scaled;
    };
    const ScaleRow scales[] = {
        {1, 8, 22, 6},  // 5.5 rounds to even
        {8, 8, 22, 44}, {-8, 8, 22, -44}, {8, 8, 44, 88}, {3, 8, 22, 16},  // 16.5
        {0, 1, 22, 0},  {65536, 65536, 22, 44},
    };
    for (const ScaleRow& row : scales) {
        EXPECT_EQ(scaledPeak(row.value, row.maxAbs, row.half), row.scaled) << row.value << "/" << row.maxAbs;
    }
}

TEST(PeakTrack, ReadsTheSampleAtEachRoundedPositionAlignedDown) {
    // 88200 Hz mono is 176400 bytes per second. Sample n holds n, so each value names the
    // sample the scan read: 2 * n before scaling.
    TempFolder dir;
    std::vector<int16_t> samples(88200, 0);
    for (int16_t n = 0; n < 20000; ++n) {
        samples[static_cast<size_t>(n)] = n;
    }
    const std::string wav = dir.file("ramp.wav");
    ASSERT_TRUE(writeWav(wav, 88200, 1, samples));
    OpenedAudio opened(wav);
    ASSERT_TRUE(opened.opened);
    ASSERT_EQ(opened.timebase.bytesPerSecond, 176400);
    PeakTrack track;
    int32_t peakRate = 64;
    // The largest value read is at k 14 (byte 38588, sample 19294): scaling by a height of
    // that value keeps every value as read.
    buildPeakTrack(track, opened.audio, opened.timebase, peakRate, 38588);
    EXPECT_EQ(peakRate, 64);
    ASSERT_EQ(track.count, 64);
    ASSERT_EQ(track.values.size(), 64u);
    // Bytes 0, 2756, 5512, 8269, 11025, 13781, 16538 are samples 0, 1378, 2756, 4134, 5512,
    // 6890, 8269.
    const int32_t expected[] = {0, 2756, 5512, 8268, 11024, 13780, 16538};
    for (int32_t k = 0; k < 7; ++k) {
        EXPECT_EQ(track.values[static_cast<size_t>(k)], expected[k]) << k;
    }
    EXPECT_EQ(track.values[14], 38588);
    EXPECT_EQ(track.values[15], 0);
    freePeakTrack(track);
    EXPECT_EQ(track.count, 0);
    EXPECT_TRUE(track.values.empty());
}

TEST(PeakTrack, ScalesTheLoudestValueToTheBandHeight) {
    struct Row {
        int32_t waveformHeight;
        int32_t largest;
    };
    const Row rows[] = {{44, 44}, {88, 88}, {45, 44}};
    TempFolder dir;
    const std::string wav = dir.file("tone.wav");
    // 10 s of 44100 Hz with the loudest sample (full negative scale) at 5 s exactly.
    std::vector<int16_t> samples = toneSamples(44100, 3, 441000, 0.0, 0.25);
    samples[220500] = -32768;
    ASSERT_TRUE(writeWav(wav, 44100, 1, samples));
    OpenedAudio opened(wav);
    ASSERT_TRUE(opened.opened);
    for (const Row& row : rows) {
        PeakTrack track;
        int32_t peakRate = 64;
        buildPeakTrack(track, opened.audio, opened.timebase, peakRate, row.waveformHeight);
        ASSERT_EQ(track.count, 640);
        EXPECT_EQ(track.values[320], -row.largest) << "the full-scale sample at 5 s";
        int32_t largest = 0;
        for (int32_t value : track.values) {
            largest = std::max(largest, std::abs(value));
        }
        EXPECT_EQ(largest, row.largest);
        EXPECT_EQ(track.values[0], 0);
        // A quarter-scale sine peaks near a quarter of the band.
        EXPECT_NEAR(track.values[5], std::lrint(0.25 * row.largest * std::sin(2 * M_PI * 3 * 5 / 64.0)), 1);
        freePeakTrack(track);
    }
}

TEST(PeakTrack, SilenceGivesZerosAndUndecodableFilesTurnThePreviewOff) {
    TempFolder dir;
    const std::string silent = dir.file("silent.wav");
    ASSERT_TRUE(writeWav(silent, 8000, 1, std::vector<int16_t>(16000, 0)));
    {
        OpenedAudio opened(silent);
        ASSERT_TRUE(opened.opened);
        PeakTrack track;
        int32_t peakRate = 10;
        buildPeakTrack(track, opened.audio, opened.timebase, peakRate, 44);
        EXPECT_EQ(peakRate, 10);
        ASSERT_EQ(track.count, 20);
        for (int32_t value : track.values) {
            EXPECT_EQ(value, 0);
        }
    }
    {
        // A file without samples opens; its track is empty and the preview stays on.
        const std::string empty = dir.file("empty.wav");
        ASSERT_TRUE(writeWav(empty, 8000, 1, {}));
        OpenedAudio opened(empty);
        ASSERT_TRUE(opened.opened);
        PeakTrack track;
        int32_t peakRate = 64;
        buildPeakTrack(track, opened.audio, opened.timebase, peakRate, 44);
        EXPECT_EQ(peakRate, 64);
        EXPECT_EQ(track.count, 0);
        EXPECT_TRUE(track.values.empty());
    }
    {
        // The playback stream is open, but the name now leads nowhere: no decoding stream.
        OpenedAudio opened(silent);
        ASSERT_TRUE(opened.opened);
        opened.audio.audioFileName = dir.file("gone.wav");
        PeakTrack track;
        int32_t peakRate = 64;
        buildPeakTrack(track, opened.audio, opened.timebase, peakRate, 44);
        EXPECT_EQ(peakRate, 0);
        EXPECT_EQ(track.count, 0);
    }
    {
        OpenedAudio opened(silent);
        ASSERT_TRUE(opened.opened);
        for (int32_t off : {0, -3}) {
            PeakTrack track;
            int32_t peakRate = off;
            buildPeakTrack(track, opened.audio, opened.timebase, peakRate, 44);
            EXPECT_EQ(peakRate, off);
            EXPECT_EQ(track.count, 0);
        }
    }
}
