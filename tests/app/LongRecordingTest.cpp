// A recording longer than 2^31 bytes of the decoded stream: 3 h 20 min of 96 kHz mono, whose
// 2^31st byte is heard at 3:06:24.81. The keys, the loop jump and the preview work at the
// true positions on both sides of it. The WAV's data is a hole in the file, so it costs no
// disk, but the engine holds its 2.3 GB of samples in memory: one program for every test of
// this file, and ctest runs it alone (tests/app/CMakeLists.txt).
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "AppFixture.h"
#include "AudioEngine.h"
#include "KeyCommands.h"
#include "MainLoop.h"
#include "Playback.h"
#include "Wav.h"

namespace {

constexpr int32_t kRate = 96000;                 // Hz: 192000 bytes a second
constexpr int64_t kSeconds = 3 * 3600 + 20 * 60;
constexpr int64_t kLoudByte = 2169600000;        // 3:08:20, where the one loud sample is

// Writes the one sample that is not silence, so the preview shows where it read.
bool putLoudSample(const std::string& path) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(44 + kLoudByte);
    file.write("\x00\x40", 2);  // 16384
    return static_cast<bool>(file);
}

class LongRecordingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        folder = std::make_unique<TempFolder>("long");
        ASSERT_TRUE(writeSilentWav(folder->file("long.wav"), kRate, kSeconds * kRate));
        ASSERT_TRUE(putLoudSample(folder->file("long.wav")));
        program = std::make_unique<Program>();
        Program& p = *program;
        initPicture(p.window.picture, p.geometry.windowWidth, p.geometry.windowHeight);
        p.geometry.peakRate = 0;
        p.subtitleArgument = folder->file("long.txt");
        p.audioArgument = folder->file("long.wav");
        ASSERT_EQ(openAudio(p.audio, p.timebase, p.audioArgument, p.subtitleArgument), OpenAudioResult::opened);
    }

    static void TearDownTestSuite() {
        if (program && program->audio.playbackStream != 0) {
            releaseAudioFileName(program->audio);
            closeAudio(program->audio);
            freePicture(program->window.picture);
        }
        program.reset();
        folder.reset();
    }

    void SetUp() override {
        ASSERT_TRUE(program && program->audio.playbackStream != 0) << "the long recording did not open";
        BASS_ChannelPause(p().audio.playbackStream);
        p().table.count = 0;
        p().table.top = 0;
        p().table.row = 0;
        p().modes = PlaybackModes{};
        p().window.shiftHeld = 0;
    }

    Program& p() { return *program; }
    int64_t at(CueTime t) { return timeToPosition(p().timebase, t); }
    void seek(int64_t position) {
        BASS_ChannelSetPosition(p().audio.playbackStream, static_cast<BassQword>(position), BASS_POS_BYTE);
    }
    int64_t enginePosition() {
        return static_cast<int64_t>(BASS_ChannelGetPosition(p().audio.playbackStream, BASS_POS_BYTE));
    }
    void addEntry(CueTime start, CueTime end) {
        SubtitleEntry& entry = p().table.entries[p().table.count++];
        entry.start = start;
        entry.end = end;
    }
    void key(uint8_t code) { handleKey(p(), Key{.code = code, .extended = false}); }
    void extended(uint8_t code) { handleKey(p(), Key{.code = code, .extended = true}); }

    static std::unique_ptr<TempFolder> folder;
    static std::unique_ptr<Program> program;
};

std::unique_ptr<TempFolder> LongRecordingTest::folder;
std::unique_ptr<Program> LongRecordingTest::program;

TEST_F(LongRecordingTest, TheStreamHasItsWholeLength) {
    EXPECT_EQ(p().timebase.bytesPerSecond, 192000);
    EXPECT_EQ(static_cast<int64_t>(BASS_ChannelGetLength(p().audio.playbackStream, BASS_POS_BYTE)),
              kSeconds * 192000);
    const struct {
        int64_t position;
        bool accepted;
    } rows[] = {{2147483646, true}, {2147483648, true}, {kSeconds * 192000, true}, {kSeconds * 192000 + 2, false}};
    seek(0);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.position);
        EXPECT_EQ(BASS_ChannelSetPosition(p().audio.playbackStream, static_cast<BassQword>(row.position),
                                          BASS_POS_BYTE) != 0,
                  row.accepted);
        if (row.accepted) {
            EXPECT_EQ(enginePosition(), row.position);
        }
    }
}

TEST_F(LongRecordingTest, F9PlaysOneSecondBeforeALateEntryAndEnterMarksThere) {
    addEntry(cue(3, 8, 20, 0), cue(3, 8, 25, 0));
    addEntry(cue(0, 0, 0, 0), cue(0, 0, 0, 0));
    extended(kKeyF9);
    ASSERT_TRUE(isPlaying(p().audio));
    BASS_ChannelPause(p().audio.playbackStream);
    const int64_t heard = enginePosition();
    EXPECT_GE(heard, at(cue(3, 8, 19, 0)));
    EXPECT_LT(heard, at(cue(3, 8, 19, 50)));
    p().modes.followMode = false;  // Enter marks only outside follow mode
    key(kKeyEnter);
    EXPECT_EQ(p().table.entries[0].start, positionToTime(p().timebase, heard));
    EXPECT_EQ(p().audio.playTime.hours, 3);
    EXPECT_EQ(p().audio.playTime.minutes, 8);
    EXPECT_EQ(p().audio.playTime.seconds, 19);
}

TEST_F(LongRecordingTest, SeeksCrossTheTwoGigabyteByteBothWays) {
    addEntry(cue(0, 0, 0, 0), cue(0, 0, 0, 0));
    const struct {
        CueTime from;
        bool shift;
        uint8_t code;
        CueTime to;
    } rows[] = {
        {cue(3, 6, 20, 0), true, '*', cue(3, 6, 30, 0)},
        {cue(3, 6, 30, 0), true, '/', cue(3, 6, 20, 0)},
        {cue(3, 6, 24, 50), false, '*', cue(3, 6, 25, 50)},
        {cue(3, 6, 25, 0), false, '/', cue(3, 6, 24, 0)},
        {cue(3, 19, 55, 0), true, '/', cue(3, 19, 45, 0)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.to.seconds);
        seek(at(row.from));
        p().window.shiftHeld = row.shift ? 1 : 0;
        key(row.code);
        EXPECT_EQ(p().audio.playPosition, at(row.to));
        EXPECT_EQ(enginePosition(), at(row.to));
        EXPECT_EQ(p().audio.playTime, row.to);  // what the status line shows while paused
    }
    // Past the end the engine stays where it was, and the position shown is the computed one.
    seek(at(cue(3, 19, 55, 0)));
    p().window.shiftHeld = 1;
    key('*');
    EXPECT_EQ(p().audio.playTime, cue(3, 20, 5, 0));
    EXPECT_EQ(enginePosition(), at(cue(3, 19, 55, 0)));
}

TEST_F(LongRecordingTest, LoopJumpsBackAtTheTrueLimit) {
    const struct {
        CueTime start, end, position;
        bool jumps;
        CueTime target;
    } rows[] = {
        {cue(3, 8, 20, 0), cue(3, 8, 21, 0), cue(3, 8, 23, 0), true, cue(3, 8, 18, 0)},
        {cue(3, 8, 20, 0), cue(3, 8, 21, 0), cue(3, 8, 22, 99), false, {}},
        // the limit (3:06:25) lies past 2^31 bytes, the start before it
        {cue(3, 6, 20, 0), cue(3, 6, 23, 0), cue(3, 6, 24, 90), false, {}},
        {cue(3, 6, 20, 0), cue(3, 6, 23, 0), cue(3, 6, 25, 0), true, cue(3, 6, 18, 0)},
        {cue(3, 6, 20, 0), cue(3, 6, 23, 0), cue(3, 10, 0, 0), true, cue(3, 6, 18, 0)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(at(row.position));
        p().table.count = 0;
        addEntry(row.start, row.end);
        p().modes.loopMode = true;
        seek(at(row.position));
        ASSERT_TRUE(runPass(p()));
        EXPECT_EQ(enginePosition(), row.jumps ? at(row.target) : at(row.position));
    }
}

TEST_F(LongRecordingTest, ThePreviewCoversTheWholeRecording) {
    PeakTrack track;
    int32_t peakRate = 1;
    buildPeakTrack(track, p().audio, p().timebase, peakRate, 44);
    EXPECT_EQ(peakRate, 1);
    EXPECT_EQ(track.count, kSeconds);
    ASSERT_EQ(track.values.size(), static_cast<size_t>(kSeconds));
    // Value k is read at byte k * 192000: only value 11300 meets the loud sample, which is
    // the loudest and so fills the band.
    for (size_t k = 0; k < track.values.size(); ++k) {
        ASSERT_EQ(track.values[k], k == 11300 ? 44 : 0) << k;
    }
    EXPECT_EQ(track.decodeStream, 0u);
    freePeakTrack(track);
}

}  // namespace
