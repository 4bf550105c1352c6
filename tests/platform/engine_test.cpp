// The audio engine against real SDL output: the dummy driver for streams and positions, the
// disk driver (which writes exactly what was played to a file) for rates, volumes, pauses,
// seeks, the run to the end and the heard position. Media are written into temp dirs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "AudioEngine.h"
#include "AudioOutputClock.h"
#include "MonotonicClock.h"
#include "engine_checks.h"
#include "engine_media.h"

namespace {

struct EngineSession {
    BassBool ok = 0;
    explicit EngineSession(const std::string& diskFile) {
        useAudioDriver(diskFile);
        ok = BASS_Init(-1, 44100, 0, nullptr, nullptr);
    }
    ~EngineSession() {
        if (ok != 0) {
            BASS_Free();
        }
    }
    EngineSession(const EngineSession&) = delete;
    EngineSession& operator=(const EngineSession&) = delete;
};



constexpr BassDword kPlayFlags = BASS_STREAM_PRESCAN | BASS_SAMPLE_MONO;
constexpr BassDword kDecodeFlags = BASS_STREAM_DECODE | BASS_SAMPLE_MONO;
constexpr BassDword kOneFloat = BASS_DATA_FLOAT | 4;

struct Span {
    int64_t first = -1;  // frames above the threshold, -1 when none
    int64_t last = -1;
};

Span audibleSpan(const std::vector<float>& out, float threshold) {
    Span span;
    for (size_t n = 0; n < out.size(); ++n) {
        if (out[n] > threshold) {
            if (span.first < 0) {
                span.first = static_cast<int64_t>(n);
            }
            span.last = static_cast<int64_t>(n);
        }
    }
    return span;
}

double meanOf(const std::vector<float>& out, int64_t from, int64_t to) {
    double sum = 0;
    for (int64_t n = from; n < to; ++n) {
        sum += out[static_cast<size_t>(n)];
    }
    return to > from ? sum / static_cast<double>(to - from) : 0.0;
}

// Crossings of level with a little hysteresis, so resampling noise does not count twice.
int64_t crossings(const std::vector<float>& out, int64_t from, int64_t to, float level) {
    int64_t count = 0;
    int side = 0;
    for (int64_t n = from; n < to; ++n) {
        const float v = out[static_cast<size_t>(n)] - level;
        const int now = v > 0.02f ? 1 : v < -0.02f ? -1 : side;
        if (side != 0 && now != side) {
            ++count;
        }
        side = now;
    }
    return count;
}

}  // namespace

TEST(OutputClock, HeardFrameAdvancesFromTheReadingBefore) {
    struct Row {
        int64_t ns;
        bool known;
        double expected;  // device frames
    };
    // A reading at 1 ms with 1024 frames heard and 1536 handed over; another at 30 ms.
    const Row rows[] = {
        {500000, false, 0.0},             // before every reading: not known
        {1000000, true, 1024.0},          // the reading itself
        {6000000, true, 1024.0 + 220.5},  // 5 ms later at 44100 Hz
        {21000000, true, 1536.0},         // 20 ms: never beyond what was handed over
        {30000000, true, 1536.0},         // the next reading
        {31000000, true, 1536.0 + 44.1},  // and after it
    };
    ClockHistory clock;
    addClockPoint(clock, {.ns = 1000000, .frame = 1024.0, .handed = 1536});
    addClockPoint(clock, {.ns = 30000000, .frame = 1536.0, .handed = 2048});
    addClockPoint(clock, {.ns = 20000000, .frame = 9999.0, .handed = 9999});  // older: ignored
    for (const Row& row : rows) {
        double frame = 0.0;
        EXPECT_EQ(frameHeardAt(clock, row.ns, 44100, frame), row.known) << row.ns;
        EXPECT_NEAR(frame, row.expected, 1e-9) << row.ns;
    }
    // The history is a ring: the oldest readings go once it is full.
    for (int32_t k = 0; k < kClockPoints; ++k) {
        addClockPoint(clock, {.ns = 40000000 + k, .frame = 4096.0, .handed = 8192});
    }
    double frame = 0.0;
    EXPECT_FALSE(frameHeardAt(clock, 35000000, 44100, frame));
    clearClock(clock);
    EXPECT_FALSE(frameHeardAt(clock, 50000000, 44100, frame));
}

TEST(OutputClock, AnchorsMapDeviceFramesBackAcrossRateChangesAndRuns) {
    AnchorRing ring;
    EXPECT_DOUBLE_EQ(sourceSampleAt(ring, 10.0, 1, 100, 77.0), 77.0);
    // Run 1 at three rates, rendered at 10, 20 and 30 ns; run 2 from 4000 on, rendered at 40.
    addAnchor(ring, {.deviceFrame = 0, .sourceSample = 1000.0, .step = 1.0, .endSample = 1512.0, .run = 1, .renderedNs = 10});
    addAnchor(ring, {.deviceFrame = 512, .sourceSample = 1512.0, .step = 2.0, .endSample = 2536.0, .run = 1, .renderedNs = 20});
    addAnchor(ring, {.deviceFrame = 1024, .sourceSample = 2536.0, .step = 0.5, .endSample = 2792.0, .run = 1, .renderedNs = 30});
    addAnchor(ring, {.deviceFrame = 1536, .sourceSample = 4000.0, .step = 1.0, .endSample = 4512.0, .run = 2, .renderedNs = 40});
    struct Row {
        double deviceFrame;
        uint64_t run;
        int64_t renderedBy;  // ns
        double expected;     // source samples
    };
    const Row rows[] = {
        {100.0, 1, 100, 1100.0},   {600.0, 1, 100, 1688.0},  {1100.0, 1, 100, 2574.0},
        {-5.0, 1, 100, 1000.0},    // before the run's first anchor: its own sample
        {1600.0, 1, 100, 2792.0},  // never beyond what the run rendered
        {600.0, 1, 15, 1512.0},    // at 15 ns only the first chunk had been rendered
        {1600.0, 2, 100, 4064.0},  {1500.0, 2, 100, 4000.0},  // run 2 starts at its own sample
        {1600.0, 2, 35, -1.0},     // run 2 not rendered by 35 ns: the fallback
        {100.0, 3, 100, -1.0},
    };
    for (const Row& row : rows) {
        EXPECT_DOUBLE_EQ(sourceSampleAt(ring, row.deviceFrame, row.run, row.renderedBy, -1.0), row.expected)
            << row.deviceFrame << " run " << row.run << " by " << row.renderedBy;
    }
    EXPECT_FALSE(runStartOverwritten(ring, 1)) << "nothing overwritten yet";
    clearAnchors(ring);
    EXPECT_DOUBLE_EQ(sourceSampleAt(ring, 10.0, 3, 100, 5.0), 5.0);
}

TEST(OutputClock, AnchorsOverwrittenForgetWhatTheirRunPlayed) {
    // Runs 1 and 2 take the first four chunks, run 3 the next ones from device frame 2048 on
    // (source sample = device frame), then run 4. With kAnchorSlots chunks of run 3 the ring
    // is full and run 3's first anchor is its oldest; one more overwrites that one too.
    struct Row {
        const char* name;
        int32_t run3Chunks;
        int32_t run4Chunks;
        double deviceFrame;
        uint64_t run;
        double expected;        // the fallback is -1
        bool startOverwritten;  // runStartOverwritten for the run
    };
    const int32_t full = kAnchorSlots;
    const Row rows[] = {
        {"before run 3's first anchor, still held: its own sample", full, 0, 10.0, 3, 2048.0, false},
        {"within run 3", full, 0, 2148.0, 3, 2148.0, false},
        {"run 1, overwritten whole", full, 0, 10.0, 1, -1.0, true},
        {"run 2, overwritten whole", full, 0, 1600.0, 2, -1.0, true},
        {"before the oldest kept anchor of run 3, its first overwritten", full + 1, 0, 10.0, 3, -1.0, true},
        {"just before that anchor", full + 1, 0, 2559.0, 3, -1.0, true},
        {"at that anchor", full + 1, 0, 2560.0, 3, 2560.0, true},
        {"before run 4's first anchor, after the ring wrapped", full + 1, 1, 10.0, 4, 512.0 * (full + 5), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AnchorRing ring;
        addAnchor(ring, {.deviceFrame = 0, .sourceSample = 0.0, .step = 1.0, .endSample = 1536.0, .run = 1, .renderedNs = 10});
        addAnchor(ring, {.deviceFrame = 1536, .sourceSample = 500.0, .step = 1.0, .endSample = 1012.0, .run = 2, .renderedNs = 20});
        for (int32_t k = 0; k < row.run3Chunks + row.run4Chunks; ++k) {
            const int64_t frame = 2048 + 512 * int64_t{k};
            addAnchor(ring, {.deviceFrame = frame,
                             .sourceSample = static_cast<double>(frame),
                             .step = 1.0,
                             .endSample = static_cast<double>(frame + 512),
                             .run = k < row.run3Chunks ? uint64_t{3} : uint64_t{4},
                             .renderedNs = 50});
        }
        EXPECT_DOUBLE_EQ(sourceSampleAt(ring, row.deviceFrame, row.run, 100, -1.0), row.expected);
        EXPECT_EQ(runStartOverwritten(ring, row.run), row.startOverwritten);
    }
    AnchorRing ring;
    for (int32_t k = 0; k <= kAnchorSlots; ++k) {
        addAnchor(ring, {.deviceFrame = 512 * k, .sourceSample = 512.0 * k, .step = 1.0, .endSample = 512.0 * (k + 1), .run = 1, .renderedNs = 50});
    }
    ASSERT_TRUE(runStartOverwritten(ring, 1));
    clearAnchors(ring);
    EXPECT_FALSE(runStartOverwritten(ring, 1)) << "a cleared ring starts afresh";
    addAnchor(ring, {.deviceFrame = 512, .sourceSample = 70.0, .step = 1.0, .endSample = 582.0, .run = 1, .renderedNs = 60});
    EXPECT_DOUBLE_EQ(sourceSampleAt(ring, 10.0, 1, 100, -1.0), 70.0);
}

TEST(OutputClock, RunsAnswerTheNewestStartAtOrBeforeATime) {
    RunHistory runs;
    EXPECT_EQ(runAt(runs, 100), nullptr);
    addRun(runs, {.ns = 10, .run = 1, .sample = 0, .playing = false});
    addRun(runs, {.ns = 20, .run = 2, .sample = 500, .playing = true});
    addRun(runs, {.ns = 30, .run = 3, .sample = 9000, .playing = true});
    struct Row {
        int64_t ns;
        uint64_t run;  // 0: none
    };
    const Row rows[] = {{5, 0}, {10, 1}, {19, 1}, {20, 2}, {29, 2}, {30, 3}, {1000, 3}};
    for (const Row& row : rows) {
        const RunStart* start = runAt(runs, row.ns);
        EXPECT_EQ(start == nullptr ? 0 : start->run, row.run) << row.ns;
    }
    for (int32_t k = 0; k < kRunSlots; ++k) {
        addRun(runs, {.ns = 100 + k, .run = static_cast<uint64_t>(10 + k), .sample = 0, .playing = true});
    }
    EXPECT_EQ(runAt(runs, 50), nullptr) << "older than the runs remembered";
}

TEST(AudioEngine, InitFailsWhenNoOutputOpens) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_EQ(BASS_Init(-1, 44100, 0, nullptr, nullptr), 0);
    EXPECT_EQ(BASS_GetVolume(), -1.0f);
    EXPECT_EQ(BASS_Free(), 0);
    EXPECT_EQ(BASS_StreamCreateFile(0, "x.wav", 0, 0, kPlayFlags), 0u);
    useAudioDriver("");
    ASSERT_NE(BASS_Init(-1, 44100, 0, nullptr, nullptr), 0);
    EXPECT_EQ(BASS_Init(-1, 44100, 0, nullptr, nullptr), 0) << "a second init while up";
    EXPECT_EQ(BASS_GetVolume(), 1.0f);
    EXPECT_NE(BASS_Free(), 0);
}

TEST(AudioEngine, DefaultOutputPrintsNothingWhetherOrNotItOpens) {
    // Without a sound card ALSA would report on stderr; the program never prints.
    TempFolder dir;
    const std::string captured = dir.file("stderr.txt");
    unsetenv("SDL_AUDIODRIVER");
    std::fflush(stderr);
    const int saved = dup(2);
    std::FILE* sink = std::fopen(captured.c_str(), "wb");
    ASSERT_NE(sink, nullptr);
    dup2(fileno(sink), 2);
    const BassBool ok = BASS_Init(-1, 44100, 0, nullptr, nullptr);
    if (ok != 0) {
        BASS_Free();
    }
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::fclose(sink);
    EXPECT_EQ(fileBytes(captured), 0) << "init " << ok;
}

TEST(AudioEngine, StreamsReportTheirFormatLengthAndAlignedPositions) {
    TempFolder dir;
    ASSERT_FALSE(dir.path.empty());
    EngineSession session("");
    ASSERT_NE(session.ok, 0);
    for (int32_t rate : {8000, 44100, 48000}) {
        SCOPED_TRACE(rate);
        const int64_t count = rate / 2 + 1;
        const std::string path = dir.file(std::to_string(rate) + "hz.wav");
        ASSERT_TRUE(writeWav(path, rate, 1, toneSamples(rate, 300, count, 0.0, 0.5)));
        const BassHandle stream = BASS_StreamCreateFile(0, path.c_str(), 0, 0, kPlayFlags);
        ASSERT_NE(stream, 0u);
        BassChannelInfo info;
        ASSERT_NE(BASS_ChannelGetInfo(stream, &info), 0);
        EXPECT_EQ(info.freq, static_cast<BassDword>(rate));
        EXPECT_EQ(info.chans, 1u);
        EXPECT_EQ(info.flags, 0u);
        const auto length = static_cast<BassQword>(count * 2);
        EXPECT_EQ(BASS_ChannelGetLength(stream, BASS_POS_BYTE), length);
        EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), 0u);
        EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_STOPPED);

        struct Row {
            BassQword asked;
            BassBool accepted;
            BassQword after;  // position read back
        };
        const Row rows[] = {
            {3, 1, 2},                    // aligned down to a whole sample
            {length - 1, 1, length - 2},
            {length, 1, length},          // the end itself
            {length + 1, 0, length},      // past the end: refused, unchanged
            {length + 2, 0, length},
            {static_cast<BassQword>(int64_t{-176400}), 0, length},  // a negative position
            {0, 1, 0},
        };
        for (const Row& row : rows) {
            EXPECT_EQ(BASS_ChannelSetPosition(stream, row.asked, BASS_POS_BYTE), row.accepted) << row.asked;
            EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), row.after) << row.asked;
        }

        float value = -1;
        ASSERT_NE(BASS_ChannelGetAttribute(stream, BASS_ATTRIB_VOL, &value), 0);
        EXPECT_EQ(value, 1.0f);
        const auto native = static_cast<float>(rate);
        struct RateRow {
            float asked;
            float kept;  // Hz
        };
        const RateRow rates[] = {{native * 2, native * 2},     {native * 20, native * 10},
                                 {1.0f, native / 10},          {native / 10, native / 10},
                                 {0.0f, native},               {native * 0.5f, native * 0.5f}};
        for (const RateRow& row : rates) {
            ASSERT_NE(BASS_ChannelSetAttribute(stream, BASS_ATTRIB_FREQ, row.asked), 0);
            ASSERT_NE(BASS_ChannelGetAttribute(stream, BASS_ATTRIB_FREQ, &value), 0);
            EXPECT_FLOAT_EQ(value, row.kept) << row.asked;
        }
        EXPECT_EQ(BASS_ChannelSetAttribute(stream, BASS_ATTRIB_FREQ, NAN), 0);
        EXPECT_EQ(BASS_ChannelSetAttribute(stream, BASS_ATTRIB_VOL, INFINITY), 0);
        EXPECT_NE(BASS_StreamFree(stream), 0);
    }
}

TEST(AudioEngine, DecodingStreamReadsOneFloatPerCallAndStopsAtTheEnd) {
    TempFolder dir;
    EngineSession session("");
    ASSERT_NE(session.ok, 0);
    const std::vector<int16_t> samples = {0, 16384, -32768, 32767, 1, -1, -16384, 8192};
    const std::string path = dir.file("known.wav");
    ASSERT_TRUE(writeWav(path, 8000, 1, samples));
    const BassHandle decode = BASS_StreamCreateFile(0, path.c_str(), 0, 0, kDecodeFlags);
    ASSERT_NE(decode, 0u);
    for (size_t k = 0; k < samples.size(); ++k) {
        float value = 99.0f;
        EXPECT_EQ(BASS_ChannelGetData(decode, &value, kOneFloat), 4u);
        EXPECT_EQ(value, static_cast<float>(samples[k]) / 32768.0f) << k;
    }
    float kept = 99.0f;
    EXPECT_EQ(BASS_ChannelGetData(decode, &kept, kOneFloat), 0u) << "at the end";
    EXPECT_EQ(kept, 99.0f) << "the buffer is left untouched";

    struct Row {
        BassQword position;  // bytes, not aligned
        float expected;
    };
    const Row rows[] = {{0, 0.0f}, {1, 0.0f}, {3, 0.5f}, {7, 32767.0f / 32768.0f}, {14, 0.25f}, {15, 0.25f}};
    for (const Row& row : rows) {
        ASSERT_NE(BASS_ChannelSetPosition(decode, row.position, BASS_POS_BYTE), 0);
        float value = 99.0f;
        EXPECT_EQ(BASS_ChannelGetData(decode, &value, kOneFloat), 4u);
        EXPECT_EQ(value, row.expected) << row.position;
    }
    EXPECT_NE(BASS_ChannelSetPosition(decode, 16, BASS_POS_BYTE), 0);
    EXPECT_EQ(BASS_ChannelGetData(decode, &kept, kOneFloat), 0u);
    EXPECT_EQ(BASS_ChannelSetPosition(decode, 17, BASS_POS_BYTE), 0);
    EXPECT_EQ(BASS_ChannelGetPosition(decode, BASS_POS_BYTE), 16u);
    EXPECT_EQ(BASS_ChannelIsActive(decode), BASS_ACTIVE_STOPPED);
    EXPECT_EQ(BASS_ChannelPlay(decode, 0), 0) << "a decoding stream never plays";
    EXPECT_NE(BASS_StreamFree(decode), 0);
}

TEST(AudioEngine, SecondStreamOnTheSameFileSharesTheDecodedSamples) {
    TempFolder dir;
    EngineSession session("");
    ASSERT_NE(session.ok, 0);
    const std::string path = dir.file("shared.wav");
    ASSERT_TRUE(writeWav(path, 22050, 1, toneSamples(22050, 100, 22050, 0.0, 0.5)));
    const BassHandle playback = BASS_StreamCreateFile(0, path.c_str(), 0, 0, kPlayFlags);
    ASSERT_NE(playback, 0u);
    // With the file gone, only the samples the first stream holds can serve the second one.
    ASSERT_EQ(unlink(path.c_str()), 0);
    const BassHandle decode = BASS_StreamCreateFile(0, path.c_str(), 0, 0, kDecodeFlags);
    ASSERT_NE(decode, 0u);
    EXPECT_NE(decode, playback);
    EXPECT_EQ(BASS_ChannelGetLength(decode, BASS_POS_BYTE), BASS_ChannelGetLength(playback, BASS_POS_BYTE));
    EXPECT_NE(BASS_StreamFree(decode), 0);
    EXPECT_NE(BASS_StreamFree(playback), 0);
    EXPECT_EQ(BASS_StreamCreateFile(0, path.c_str(), 0, 0, kDecodeFlags), 0u)
        << "the samples are released with the last stream";
}

// The load that does not block gives the stream BASS_StreamCreateFile gives, reports its
// progress up to every sample, allows one load at a time and fails where the call fails.
TEST(AudioEngine, LoadInTheBackgroundGivesTheSameStream) {
    TempFolder dir;
    EngineSession session("");
    ASSERT_NE(session.ok, 0);
    const std::string path = dir.file("long.wav");
    const int64_t count = 48000 * 40;
    ASSERT_TRUE(writeWav(path, 48000, 2, toneSamples(48000, 200, count * 2, 0.0, 0.5)));
    int64_t done = -1;
    int64_t expected = -1;
    EXPECT_FALSE(audioLoadPoll(done, expected)) << "no load pending";
    EXPECT_EQ(audioLoadFinish(), 0u);

    ASSERT_NE(audioLoadBegin(path.c_str(), kPlayFlags), 0);
    EXPECT_EQ(audioLoadBegin(path.c_str(), kPlayFlags), 0) << "one load at a time";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (audioLoadPoll(done, expected) && std::chrono::steady_clock::now() < deadline) sleepMs(1);
    EXPECT_FALSE(audioLoadPoll(done, expected));
    EXPECT_EQ(done, count);
    EXPECT_EQ(expected, count);
    const BassHandle loaded = audioLoadFinish();
    ASSERT_NE(loaded, 0u);
    EXPECT_EQ(BASS_ChannelGetLength(loaded, BASS_POS_BYTE), static_cast<BassQword>(count * 2));
    EXPECT_EQ(audioLoadFinish(), 0u) << "the load has ended";

    // The loaded samples are shared like those of BASS_StreamCreateFile.
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_NE(audioLoadBegin(path.c_str(), kDecodeFlags), 0);
    const BassHandle shared = audioLoadFinish();
    ASSERT_NE(shared, 0u);
    EXPECT_EQ(BASS_ChannelGetLength(shared, BASS_POS_BYTE), BASS_ChannelGetLength(loaded, BASS_POS_BYTE));
    EXPECT_NE(BASS_StreamFree(shared), 0);
    EXPECT_NE(BASS_StreamFree(loaded), 0);

    ASSERT_NE(audioLoadBegin(path.c_str(), kPlayFlags), 0) << "refusals come at the finish";
    EXPECT_EQ(audioLoadFinish(), 0u) << "the file is gone";
    EXPECT_EQ(audioLoadBegin(nullptr, kPlayFlags), 0);
    // A load still pending when the engine goes down is waited for and dropped.
    const std::string other = dir.file("other.wav");
    ASSERT_TRUE(writeWav(other, 8000, 1, toneSamples(8000, 100, 8000, 0.0, 0.5)));
    ASSERT_NE(audioLoadBegin(other.c_str(), kPlayFlags), 0);
    EXPECT_NE(BASS_Free(), 0);
    session.ok = 0;
    EXPECT_EQ(audioLoadFinish(), 0u);
}

TEST(AudioEngine, FilesThatCannotBeDecodedGiveNoStream) {
    TempFolder dir;
    EngineSession session("");
    ASSERT_NE(session.ok, 0);
    const std::string text = dir.file("notes.wav");
    std::FILE* file = std::fopen(text.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("this is not audio at all, just some text in a file\n", file);
    std::fclose(file);
    const std::string empty = dir.file("empty.mp3");
    std::fclose(std::fopen(empty.c_str(), "wb"));
    const std::string good = dir.file("good.wav");
    ASSERT_TRUE(writeWav(good, 8000, 1, toneSamples(8000, 100, 800, 0.0, 0.5)));
    for (const std::string& name : {dir.file("missing.wav"), text, empty, dir.path}) {
        EXPECT_EQ(BASS_StreamCreateFile(0, name.c_str(), 0, 0, kPlayFlags), 0u) << name;
        EXPECT_EQ(BASS_StreamCreateFile(0, name.c_str(), 0, 0, kDecodeFlags), 0u) << name;
    }
    EXPECT_EQ(BASS_StreamCreateFile(1, good.c_str(), 0, 0, kPlayFlags), 0u) << "memory streams are not offered";
    EXPECT_EQ(BASS_StreamCreateFile(0, nullptr, 0, 0, kPlayFlags), 0u);
}

TEST(AudioEngine, FileWithoutSamplesIsAnEmptyStreamThatStaysStopped) {
    TempFolder dir;
    EngineSession session("");
    ASSERT_NE(session.ok, 0);
    const std::string path = dir.file("nothing.wav");
    ASSERT_TRUE(writeWav(path, 44100, 1, {}));
    const BassHandle stream = BASS_StreamCreateFile(0, path.c_str(), 0, 0, kPlayFlags);
    ASSERT_NE(stream, 0u) << "an audio stream without samples is a stream of length 0";
    EXPECT_EQ(BASS_ChannelGetLength(stream, BASS_POS_BYTE), 0u);
    EXPECT_NE(BASS_ChannelPlay(stream, 0), 0);
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_STOPPED) << "playing it just stops";
    EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), 0u);
    EXPECT_NE(BASS_ChannelSetPosition(stream, 0, BASS_POS_BYTE), 0);
    EXPECT_EQ(BASS_ChannelSetPosition(stream, 2, BASS_POS_BYTE), 0);
    const BassHandle decode = BASS_StreamCreateFile(0, path.c_str(), 0, 0, kDecodeFlags);
    ASSERT_NE(decode, 0u);
    float kept = 99.0f;
    EXPECT_EQ(BASS_ChannelGetData(decode, &kept, kOneFloat), 0u);
    EXPECT_EQ(kept, 99.0f);
}

TEST(AudioEngine, FreedHandlesAreDeadAndOthersLive) {
    TempFolder dir;
    const std::string path = dir.file("a.wav");
    ASSERT_TRUE(writeWav(path, 8000, 1, toneSamples(8000, 100, 800, 0.0, 0.5)));
    BassHandle first = 0;
    {
        EngineSession session("");
        ASSERT_NE(session.ok, 0);
        first = BASS_StreamCreateFile(0, path.c_str(), 0, 0, kPlayFlags);
        const BassHandle second = BASS_StreamCreateFile(0, path.c_str(), 0, 0, kPlayFlags);
        ASSERT_NE(first, 0u);
        ASSERT_NE(second, 0u);
        EXPECT_NE(BASS_StreamFree(first), 0);
        EXPECT_EQ(BASS_StreamFree(first), 0);
        BassChannelInfo info;
        EXPECT_EQ(BASS_ChannelGetInfo(first, &info), 0);
        EXPECT_EQ(BASS_ChannelGetLength(first, BASS_POS_BYTE), ~BassQword{0});
        EXPECT_EQ(BASS_ChannelPlay(first, 0), 0);
        EXPECT_EQ(BASS_ChannelIsActive(first), BASS_ACTIVE_STOPPED);
        EXPECT_EQ(BASS_ChannelGetLength(second, BASS_POS_BYTE), 1600u);
        first = second;
    }
    EngineSession again("");
    ASSERT_NE(again.ok, 0);
    EXPECT_EQ(BASS_ChannelGetLength(first, BASS_POS_BYTE), ~BassQword{0}) << "BASS_Free frees every stream";
}

TEST(AudioEngine, MasterVolumeIsClampedToZeroToOne) {
    EngineSession session("");
    ASSERT_NE(session.ok, 0);
    struct Row {
        float asked;
        float kept;
    };
    const Row rows[] = {{0.5f, 0.5f}, {1.7f, 1.0f}, {-0.2f, 0.0f}, {0.0f, 0.0f}, {0.9f, 0.9f}};
    for (const Row& row : rows) {
        EXPECT_NE(BASS_SetVolume(row.asked), 0);
        EXPECT_EQ(BASS_GetVolume(), row.kept) << row.asked;
    }
    EXPECT_EQ(BASS_SetVolume(NAN), 0);
    EXPECT_EQ(BASS_GetVolume(), 0.9f);
}

// What the disk driver recorded of one run of a stream from its start to its end.
struct Recorded {
    AudioOutputFormat format;
    std::vector<float> out;
    BassQword endPosition = 0;
    BassQword length = 0;
    bool stopped = false;
};

Recorded playToTheEnd(const TempFolder& dir, const std::string& wav, double seconds, float rate, float volume,
                      float master) {
    Recorded recorded;
    const std::string disk = dir.file("out.raw");
    {
        EngineSession session(disk);
        if (session.ok == 0) {
            return recorded;
        }
        recorded.format = audioOutputFormat();
        const BassHandle stream = BASS_StreamCreateFile(0, wav.c_str(), 0, 0, kPlayFlags);
        if (stream == 0) {
            return recorded;
        }
        if (rate > 0) {
            BASS_ChannelSetAttribute(stream, BASS_ATTRIB_FREQ, rate);
        }
        BASS_ChannelSetAttribute(stream, BASS_ATTRIB_VOL, volume);
        BASS_SetVolume(master);
        BASS_ChannelPlay(stream, 0);
        recorded.stopped = waitUntilStopped(stream, seconds);
        recorded.endPosition = BASS_ChannelGetPosition(stream, BASS_POS_BYTE);
        recorded.length = BASS_ChannelGetLength(stream, BASS_POS_BYTE);
    }
    recorded.out = readDiskOutput(disk, recorded.format);
    return recorded;
}

TEST(AudioEnginePlayback, EachSpeedGivesTheExpectedLengthAndPitch) {
    struct Row {
        int32_t rate;   // Hz of the file
        double speed;   // of the file's own rate
        double toneHz;
        double sourceSeconds;
    };
    const Row rows[] = {{44100, 1.0, 441, 0.5}, {44100, 0.5, 441, 0.5}, {44100, 2.0, 441, 0.5},
                        {8000, 1.0, 400, 0.5},  {48000, 2.0, 500, 0.5}, {8000, 0.1, 400, 0.2},
                        {48000, 10.0, 100, 2.0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.rate << " Hz at " << row.speed);
        TempFolder dir;
        const auto count = static_cast<int64_t>(row.rate * row.sourceSeconds);
        const std::string wav = dir.file("tone.wav");
        ASSERT_TRUE(writeWav(wav, row.rate, 1, toneSamples(row.rate, row.toneHz, count, 0.3, 0.2)));
        const double seconds = row.sourceSeconds / row.speed;
        const Recorded run = playToTheEnd(dir, wav, seconds, static_cast<float>(row.rate * row.speed), 1, 1);
        ASSERT_TRUE(run.stopped);
        EXPECT_EQ(run.endPosition, run.length) << "a run to the end stops at the end";
        const Span span = audibleSpan(run.out, 0.05f);
        ASSERT_GE(span.first, 0);
        const double deviceRate = run.format.frequency;
        const double measured = static_cast<double>(span.last - span.first + 1) / deviceRate;
        EXPECT_NEAR(measured, seconds, 0.003);
        const int64_t margin = run.format.frequency / 100;
        const int64_t from = span.first + margin;
        const int64_t to = span.last - margin;
        const double heardHz = crossings(run.out, from, to, 0.3f) / 2.0 / (static_cast<double>(to - from) / deviceRate);
        EXPECT_NEAR(heardHz, row.toneHz * row.speed, row.toneHz * row.speed * 0.02);
    }
}

TEST(AudioEnginePlayback, StreamAndMasterVolumeScaleTheSamples) {
    struct Row {
        float volume;
        float master;
        double level;  // of the 0.4 offset in the output
    };
    const Row rows[] = {{1, 1, 0.4}, {0.5f, 1, 0.2}, {1, 0.5f, 0.2}, {0.5f, 0.5f, 0.1},
                        {0, 1, 0.0}, {3, 1, 1.0},  // amplified into full scale, clipped there
                        {1, 2, 0.4}};              // the master is clamped to 1
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.volume << " x " << row.master);
        TempFolder dir;
        const std::string wav = dir.file("level.wav");
        ASSERT_TRUE(writeWav(wav, 44100, 1, toneSamples(44100, 100, 11025, 0.4, 0.0)));
        const Recorded run = playToTheEnd(dir, wav, 0.25, 0, row.volume, row.master);
        ASSERT_TRUE(run.stopped);
        // The steady middle of the run: the offset sits at the start of the output and its
        // length is known, so find where it starts from the loudest run version.
        const Span span = audibleSpan(run.out, 0.01f);
        if (row.level == 0.0) {
            EXPECT_LT(span.first, 0) << "silent at volume 0";
            continue;
        }
        ASSERT_GE(span.first, 0);
        const int64_t from = span.first + 2000;
        const int64_t to = span.first + 9000;
        EXPECT_NEAR(meanOf(run.out, from, to), row.level, 0.002);
        const float peak = *std::max_element(run.out.begin(), run.out.end());
        EXPECT_LE(peak, 1.0f);
    }
}

// At the device's own rate nothing filters the samples: what is heard is the file, sample
// for sample, from wherever the run starts to the very last sample.
TEST(AudioEnginePlayback, AtTheDeviceRateTheOutputIsTheFileItself) {
    TempFolder dir;
    const std::string wav = dir.file("noise.wav");
    const int64_t count = 22050;
    std::vector<int16_t> samples(static_cast<size_t>(count));
    uint32_t seed = 12345;
    for (int16_t& sample : samples) {
        seed = seed * 1664525u + 1013904223u;
        const auto magnitude = static_cast<int16_t>(100 + (seed >> 8) % 32000);  // never near silence
        sample = (seed & 1u) != 0 ? magnitude : static_cast<int16_t>(-magnitude);
    }
    samples[1] = 32767;
    samples[2] = -32768;
    ASSERT_TRUE(writeWav(wav, 44100, 1, samples));
    for (const int64_t start : {int64_t{0}, int64_t{11025}}) {
        SCOPED_TRACE(::testing::Message() << "from sample " << start);
        const std::string disk = dir.file("out.raw");
        AudioOutputFormat format;
        {
            EngineSession session(disk);
            ASSERT_NE(session.ok, 0);
            format = audioOutputFormat();
            ASSERT_EQ(format.frequency, 44100);
            const BassHandle stream = BASS_StreamCreateFile(0, wav.c_str(), 0, 0, kPlayFlags);
            ASSERT_NE(stream, 0u);
            ASSERT_NE(BASS_ChannelSetPosition(stream, static_cast<BassQword>(start * 2), BASS_POS_BYTE), 0);
            ASSERT_NE(BASS_ChannelPlay(stream, 0), 0);
            ASSERT_TRUE(waitUntilStopped(stream, 1.0));
        }
        const std::vector<float> out = readDiskOutput(disk, format);
        const auto first = std::find_if(out.begin(), out.end(), [](float v) { return v != 0.0f; });
        ASSERT_NE(first, out.end());
        const auto at = static_cast<size_t>(first - out.begin());
        ASSERT_GE(out.size(), at + static_cast<size_t>(count - start));
        int64_t differing = 0;
        for (int64_t n = start; n < count; ++n) {
            const float heard = out[at + static_cast<size_t>(n - start)];
            differing += heard != static_cast<float>(samples[static_cast<size_t>(n)]) / 32768.0f ? 1 : 0;
        }
        EXPECT_EQ(differing, 0);
        const auto after = out.begin() + static_cast<ptrdiff_t>(at + static_cast<size_t>(count - start));
        EXPECT_TRUE(std::all_of(after, out.end(), [](float v) { return v == 0.0f; })) << "silence after the end";
    }
}

TEST(AudioEnginePlayback, PauseHoldsThePositionAndPlayContinuesToTheEnd) {
    TempFolder dir;
    const std::string wav = dir.file("tone.wav");
    const int64_t count = 44100;
    ASSERT_TRUE(writeWav(wav, 44100, 1, toneSamples(44100, 441, count, 0.3, 0.2)));
    const std::string disk = dir.file("out.raw");
    AudioOutputFormat format;
    {
        EngineSession session(disk);
        ASSERT_NE(session.ok, 0);
        format = audioOutputFormat();
        const BassHandle stream = BASS_StreamCreateFile(0, wav.c_str(), 0, 0, kPlayFlags);
        ASSERT_NE(stream, 0u);
        EXPECT_EQ(BASS_ChannelPause(stream), 0) << "nothing to pause before playing";
        ASSERT_NE(BASS_ChannelPlay(stream, 0), 0);
        EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PLAYING);
        sleepMs(200);
        ASSERT_NE(BASS_ChannelPause(stream), 0);
        EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PAUSED);
        const BassQword held = BASS_ChannelGetPosition(stream, BASS_POS_BYTE);
        EXPECT_GT(held, 0u);
        EXPECT_LT(held, static_cast<BassQword>(count * 2));
        EXPECT_EQ(held % 2, 0u);
        sleepMs(100);
        EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), held) << "paused means still";
        EXPECT_EQ(BASS_ChannelPause(stream), 0);

        // The output stopped and started again holds the stream where it was.
        ASSERT_NE(BASS_ChannelPlay(stream, 0), 0);
        sleepMs(100);
        ASSERT_NE(BASS_Stop(), 0);
        EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PAUSED);
        const BassQword stopped = BASS_ChannelGetPosition(stream, BASS_POS_BYTE);
        EXPECT_GT(stopped, held);
        sleepMs(100);
        EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), stopped);
        ASSERT_NE(BASS_Start(), 0);
        EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PLAYING);

        ASSERT_TRUE(waitUntilStopped(stream, 1.0));
        EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), static_cast<BassQword>(count * 2));
        EXPECT_NE(BASS_ChannelPlay(stream, 0), 0);
        EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_STOPPED) << "a stream at its end stays stopped";
        EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), static_cast<BassQword>(count * 2));

        // Moved back from the end it is still stopped, and plays again from there.
        ASSERT_NE(BASS_ChannelSetPosition(stream, static_cast<BassQword>(count * 2 - 4410 * 2), BASS_POS_BYTE), 0);
        EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_STOPPED);
        ASSERT_NE(BASS_ChannelPlay(stream, 0), 0);
        EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PLAYING);
        ASSERT_TRUE(waitUntilStopped(stream, 0.1));
    }
    // Heard audio continues where the pause held it: at most the buffer queued at each pause
    // is heard twice, nothing is skipped.
    const std::vector<float> out = readDiskOutput(disk, format);
    int64_t audible = 0;
    for (float v : out) {
        audible += v > 0.05f ? 1 : 0;
    }
    const int64_t replay = 4410;
    EXPECT_GE(audible, count + replay - 10);
    EXPECT_LE(audible, count + replay + 2 * format.bufferFrames + 10);
}

TEST(AudioEnginePlayback, SetPositionWhilePlayingJumpsThere) {
    TempFolder dir;
    const std::string wav = dir.file("ramp.wav");
    const int64_t count = 88200;
    // A rising ramp: every output value names the source sample it came from.
    std::vector<int16_t> ramp(static_cast<size_t>(count));
    for (int64_t n = 0; n < count; ++n) {
        ramp[static_cast<size_t>(n)] = toSample(0.1 + 0.8 * static_cast<double>(n) / static_cast<double>(count));
    }
    ASSERT_TRUE(writeWav(wav, 44100, 1, ramp));
    const std::string disk = dir.file("out.raw");
    AudioOutputFormat format;
    {
        EngineSession session(disk);
        ASSERT_NE(session.ok, 0);
        format = audioOutputFormat();
        const BassHandle stream = BASS_StreamCreateFile(0, wav.c_str(), 0, 0, kPlayFlags);
        ASSERT_NE(BASS_ChannelPlay(stream, 0), 0);
        sleepMs(150);
        const BassQword target = 66150 * 2;  // 1.5 s
        ASSERT_NE(BASS_ChannelSetPosition(stream, target, BASS_POS_BYTE), 0);
        const BassQword after = BASS_ChannelGetPosition(stream, BASS_POS_BYTE);
        EXPECT_GE(after, target);
        EXPECT_LT(after, target + 44100 / 10 * 2);
        EXPECT_EQ(BASS_ChannelSetPosition(stream, static_cast<BassQword>(count * 2 + 2), BASS_POS_BYTE), 0);
        EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PLAYING) << "a refused move keeps playing";
        ASSERT_TRUE(waitUntilStopped(stream, 1.0));
    }
    const std::vector<float> out = readDiskOutput(disk, format);
    // Before the move the ramp was below 0.2; from 1.5 s on it is above 0.7.
    const auto above = std::find_if(out.begin(), out.end(), [](float v) { return v > 0.45f; });
    ASSERT_NE(above, out.end());
    const auto jump = static_cast<int64_t>(above - out.begin());
    EXPECT_NEAR(out[static_cast<size_t>(jump) + 200], 0.1 + 0.8 * (66150.0 + 200) / count, 0.002);
    const Span span = audibleSpan(out, 0.05f);
    EXPECT_NEAR(static_cast<double>(span.last + 1 - jump), 22050.0, 30.0) << "the rest from 1.5 s to the end";
}

TEST(AudioEnginePlayback, RateChangeWhilePlayingIsImmediateAndSmooth) {
    TempFolder dir;
    const std::string wav = dir.file("tone.wav");
    ASSERT_TRUE(writeWav(wav, 44100, 1, toneSamples(44100, 441, 44100, 0.3, 0.2)));
    const std::string disk = dir.file("out.raw");
    AudioOutputFormat format;
    BassQword switchedAt = 0;
    {
        EngineSession session(disk);
        ASSERT_NE(session.ok, 0);
        format = audioOutputFormat();
        const BassHandle stream = BASS_StreamCreateFile(0, wav.c_str(), 0, 0, kPlayFlags);
        ASSERT_NE(BASS_ChannelPlay(stream, 0), 0);
        sleepMs(300);
        ASSERT_NE(BASS_ChannelSetAttribute(stream, BASS_ATTRIB_FREQ, 88200.0f), 0);
        switchedAt = BASS_ChannelGetPosition(stream, BASS_POS_BYTE);
        ASSERT_TRUE(waitUntilStopped(stream, 1.0));
    }
    const std::vector<float> out = readDiskOutput(disk, format);
    const Span span = audibleSpan(out, 0.05f);
    ASSERT_GE(span.first, 0);
    // The steepest slope of the faster tone; a click or a gap would be far steeper.
    const double steepest = 2 * M_PI * 882.0 / format.frequency * 0.2;
    double worst = 0;
    for (int64_t n = span.first + 200; n < span.last - 200; ++n) {
        const auto at = static_cast<size_t>(n);
        worst = std::max(worst, std::fabs(static_cast<double>(out[at] - out[at - 1])));
    }
    EXPECT_LT(worst, steepest * 1.2);
    // Played: switchedAt samples at the own rate, the rest twice as fast.
    const double before = static_cast<double>(switchedAt / 2);
    const double expected = before + (44100.0 - before) / 2;
    EXPECT_NEAR(static_cast<double>(span.last - span.first + 1), expected, 44100 * 0.012);
}

TEST(AudioEnginePlayback, StreamsPlayingTogetherAreMixed) {
    TempFolder dir;
    const std::string low = dir.file("low.wav");
    const std::string high = dir.file("high.wav");
    ASSERT_TRUE(writeWav(low, 44100, 1, toneSamples(44100, 100, 22050, 0.2, 0.0)));
    ASSERT_TRUE(writeWav(high, 22050, 1, toneSamples(22050, 100, 22050, 0.3, 0.0)));
    const std::string disk = dir.file("out.raw");
    AudioOutputFormat format;
    {
        EngineSession session(disk);
        ASSERT_NE(session.ok, 0);
        format = audioOutputFormat();
        const BassHandle a = BASS_StreamCreateFile(0, low.c_str(), 0, 0, kPlayFlags);
        const BassHandle b = BASS_StreamCreateFile(0, high.c_str(), 0, 0, kPlayFlags);
        ASSERT_NE(a, 0u);
        ASSERT_NE(b, 0u);
        {
            // Both start in the same device buffer.
            ASSERT_NE(BASS_Stop(), 0);
            BASS_ChannelPlay(a, 0);
            BASS_ChannelPlay(b, 0);
            ASSERT_NE(BASS_Start(), 0);
        }
        ASSERT_TRUE(waitUntilStopped(a, 0.5));
        EXPECT_EQ(BASS_ChannelIsActive(b), BASS_ACTIVE_PLAYING) << "the 1 s stream plays on";
        EXPECT_NE(BASS_StreamFree(a), 0);
        ASSERT_TRUE(waitUntilStopped(b, 1.0));
    }
    const std::vector<float> out = readDiskOutput(disk, format);
    const Span span = audibleSpan(out, 0.05f);
    ASSERT_GE(span.first, 0);
    EXPECT_NEAR(meanOf(out, span.first + 2000, span.first + 20000), 0.5, 0.002);
    EXPECT_NEAR(meanOf(out, span.first + 24000, span.first + 42000), 0.3, 0.002);
    EXPECT_NEAR(static_cast<double>(span.last - span.first + 1), 44100.0, 20.0);
}

TEST(AudioEnginePlayback, HeardPositionMatchesWhereTheClicksWereWritten) {
    // 48 kHz clicks every 10 ms, played at 100 %, then 200 %, then 50 %, read like marks.
    TempFolder dir;
    const MarkProbe probe = probeMarks(dir, 48000, 3.0, 480, {{1.0, 48000.0f}, {1.5, 96000.0f}, {1e9, 24000.0f}});
    ASSERT_TRUE(probe.ran) << probe.clicksFound << " of " << probe.clicksExpected << " clicks";
    ASSERT_GT(probe.errorMs.size(), 50u);
    // A position that ran a buffer ahead (rendered rather than heard) would be 10 ms or more
    // off in the median; a loaded machine can delay single reads, hence the loose tail.
    EXPECT_LE(std::fabs(quantile(probe.errorMs, 0.5)), 4.0) << "median error, ms";
    EXPECT_LE(quantile(probe.outsideMs, 0.9), 2.0) << "ms outside the buffer being heard";
    EXPECT_LE(quantile(probe.outsideMs, 1.0), 30.0) << "worst, ms";
}

// The position heard at past times against the answers given at those times, across a rate
// change, a seek and a pause, on the output the engine is up on; wav is 3 s at 44.1 kHz.
void checkPositionHeardAt(const std::string& wav) {
    const BassHandle stream = BASS_StreamCreateFile(0, wav.c_str(), 0, 0, kPlayFlags);
    ASSERT_NE(stream, 0u);
    auto heardAt = [&](int64_t ns) { return static_cast<int64_t>(audioPositionHeardAt(stream, ns, BASS_POS_BYTE)); };
    auto position = [&] { return static_cast<int64_t>(BASS_ChannelGetPosition(stream, BASS_POS_BYTE)); };

    const int64_t beforePlay = monotonicNanoseconds();
    ASSERT_NE(BASS_ChannelSetPosition(stream, 4410 * 2, BASS_POS_BYTE), 0);
    ASSERT_NE(BASS_ChannelPlay(stream, 0), 0);
    const int64_t justPlayed = monotonicNanoseconds();
    struct Poll {
        int64_t ns;     // just before the call
        int64_t span;   // ns the call took
        int64_t bytes;  // its answer
    };
    std::vector<Poll> polls;
    // Each answer again, asked for its time once it is 20 ms old and while it is at most
    // 100 ms old, as the play goes on and across the rate change. The call's own span, at up
    // to twice the rate, and two milliseconds of slack (a sound server's reading may land
    // between the call's stamp and its own). Asked as the polls go, so that a loaded machine
    // whose sleeps overshoot still compares every poll within the 100 ms.
    constexpr int64_t kSettledNs = 20000000;
    constexpr int64_t kRememberedNs = 100000000;
    size_t nextToCompare = 0;
    int32_t compared = 0;
    auto compareOlderThan = [&](int64_t age) {
        const int64_t now = monotonicNanoseconds();
        while (nextToCompare < polls.size() && now - polls[nextToCompare].ns >= age) {
            const Poll& poll = polls[nextToCompare++];
            if (now - poll.ns > kRememberedNs) continue;
            const double slack = (2e-3 + static_cast<double>(poll.span) * 1e-9) * 88200 * 2;
            EXPECT_NEAR(static_cast<double>(heardAt(poll.ns)), static_cast<double>(poll.bytes), slack) << poll.ns;
            ++compared;
        }
    };
    for (int32_t i = 0; i < 150; ++i) {
        if (i == 75) {
            ASSERT_NE(BASS_ChannelSetAttribute(stream, BASS_ATTRIB_FREQ, 88200.0f), 0);
        }
        const int64_t t0 = monotonicNanoseconds();
        const int64_t bytes = position();
        polls.push_back({.ns = t0, .span = monotonicNanoseconds() - t0, .bytes = bytes});
        compareOlderThan(kSettledNs);
        if (i == 10) {
            // Before the play: held at its start. Just after it: the start, or the little an
            // output woken at once has played by then; never past the first answer after it.
            EXPECT_EQ(heardAt(beforePlay), 0) << "before the seek and the play, stopped at 0";
            EXPECT_GE(heardAt(justPlayed), 4410 * 2);
            const double slack = (2e-3 + static_cast<double>(polls.front().span) * 1e-9) * 44100 * 2;
            EXPECT_LE(static_cast<double>(heardAt(justPlayed)), static_cast<double>(polls.front().bytes) + slack);
        }
        sleepMs(2);
    }
    compareOlderThan(0);
    EXPECT_GE(compared, 100);

    // A seek: a time before it still answers what was heard then.
    const int64_t beforeSeek = monotonicNanoseconds();
    const int64_t heardBeforeSeek = position();
    sleepMs(20);
    ASSERT_NE(BASS_ChannelSetPosition(stream, 88200 * 2, BASS_POS_BYTE), 0);
    sleepMs(20);
    EXPECT_NEAR(static_cast<double>(heardAt(beforeSeek)), static_cast<double>(heardBeforeSeek), 88.2 * 2 * 2);
    EXPECT_GE(heardAt(monotonicNanoseconds() - 1000), 88200 * 2);
    // Once the new place is heard (a loaded machine may be slow to get there).
    int64_t moving = 0;
    for (int32_t i = 0; i < 500 && moving == 0; ++i) {
        const int64_t t0 = monotonicNanoseconds();
        if (position() > (88200 + 441) * 2) moving = t0;
        sleepMs(2);
    }
    ASSERT_NE(moving, 0) << position() << " active " << BASS_ChannelIsActive(stream);
    sleepMs(20);

    // Paused: the exact position, for any time after the pause.
    ASSERT_NE(BASS_ChannelPause(stream), 0);
    const int64_t paused = monotonicNanoseconds();
    const int64_t held = position();
    sleepMs(30);
    EXPECT_EQ(heardAt(paused), held);
    EXPECT_EQ(heardAt(monotonicNanoseconds() - 1000000), held);
    EXPECT_LT(heardAt(moving), held) << "before the pause it still played";
    EXPECT_GT(heardAt(moving), 88200 * 2);

    // A later time, or one older than remembered, answers as the position now; bad calls -1.
    EXPECT_EQ(heardAt(monotonicNanoseconds() + 1000000000), held);
    EXPECT_EQ(heardAt(0), held);
    EXPECT_EQ(audioPositionHeardAt(stream, paused, 7), ~BassQword{0});
    EXPECT_EQ(audioPositionHeardAt(stream + 99, paused, BASS_POS_BYTE), ~BassQword{0});
}

TEST(AudioEnginePlayback, PositionHeardAtAnswersWhatWasHeardThen) {
    TempFolder dir;
    const std::string wav = dir.file("tone.wav");
    ASSERT_TRUE(writeWav(wav, 44100, 1, toneSamples(44100, 100, 44100 * 3, 0.3, 0.2)));
    EngineSession session(dir.file("out.raw"));
    ASSERT_NE(session.ok, 0);
    checkPositionHeardAt(wav);
}

TEST(AudioEnginePlayback, PositionHeardAtBeforeTheAnchorsKeptIsThePositionNow) {
    // The anchors hold the last kAnchorSlots chunks rendered; the output's clock remembers
    // further back. A time whose chunks are gone, early in the run still playing or in the
    // run before a seek, answers as the position now, not from what is left of them.
    TempFolder dir;
    const std::string wav = dir.file("tone.wav");
    ASSERT_TRUE(writeWav(wav, 44100, 1, toneSamples(44100, 100, 44100 * 8, 0.3, 0.2)));
    EngineSession session("");
    ASSERT_NE(session.ok, 0);
    const AudioOutputFormat format = audioOutputFormat();
    ASSERT_GT(format.frequency, 0);
    const BassHandle stream = BASS_StreamCreateFile(0, wav.c_str(), 0, 0, kPlayFlags);
    ASSERT_NE(stream, 0u);
    auto heardAt = [&](int64_t ns) { return static_cast<int64_t>(audioPositionHeardAt(stream, ns, BASS_POS_BYTE)); };
    auto position = [&] { return static_cast<int64_t>(BASS_ChannelGetPosition(stream, BASS_POS_BYTE)); };
    auto waitForPosition = [&](int64_t bytes) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (position() <= bytes && std::chrono::steady_clock::now() < deadline) sleepMs(5);
        return position() > bytes;
    };

    ASSERT_NE(BASS_ChannelPlay(stream, 0), 0);
    ASSERT_TRUE(waitForPosition(441 * 2));
    const int64_t inFirstRun = monotonicNanoseconds();
    sleepMs(30);
    ASSERT_NE(BASS_ChannelSetPosition(stream, 44100 * 2, BASS_POS_BYTE), 0);
    ASSERT_TRUE(waitForPosition((44100 + 441) * 2));
    const int64_t inSecondRun = monotonicNanoseconds();
    // More chunks than the ring holds, and the few queued beyond what is heard.
    const int64_t ringBytes = int64_t{kAnchorSlots + 4} * format.bufferFrames * 44100 / format.frequency * 2;
    ASSERT_TRUE(waitForPosition(position() + ringBytes));

    const int64_t recent = monotonicNanoseconds();
    const int64_t heardRecently = position();
    sleepMs(50);
    for (int64_t stamp : {inFirstRun, inSecondRun}) {
        const int64_t before = position();
        const int64_t then = heardAt(stamp);
        const int64_t after = position();
        EXPECT_GE(then, before) << (stamp == inFirstRun ? "before the seek" : "after it");
        EXPECT_LE(then, after) << (stamp == inFirstRun ? "before the seek" : "after it");
    }
    // What the anchors still hold answers from them.
    EXPECT_NEAR(static_cast<double>(heardAt(recent)), static_cast<double>(heardRecently), 0.03 * 44100 * 2);
    EXPECT_LT(heardAt(recent), position());
}
