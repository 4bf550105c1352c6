// The shared fixture of the app tests: one real engine and stream per test.
#include "AppFixture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "AudioEngine.h"
#include "KeyQueue.h"
#include "MainLoop.h"
#include "Playback.h"
#include "Wav.h"

// Gives each app test a program whose stream is opened from a generated tone and whose picture
// lives in memory. SetUp has to write the WAV before openAudio reads it, and the helpers then act
// on the stream, table and key queue inside that one program. TearDown frees the stream before the
// engine and the picture last.
void writeToneWav(const std::string& path, int32_t seconds, int32_t sampleRate) {
    std::vector<int16_t> samples(static_cast<size_t>(seconds) * static_cast<size_t>(sampleRate));
    for (size_t i = 0; i < samples.size(); ++i) {
        double v = 3000.0 * std::sin(2.0 * 3.14159265358979 * 440.0 * static_cast<double>(i) / sampleRate);
        samples[i] = static_cast<int16_t>(std::lround(v));
    }
    writeWav(path, sampleRate, 1, samples);
}

CueTime cue(int32_t hours, int32_t minutes, int32_t seconds, int32_t centiseconds) {
    return CueTime{.hours = hours, .minutes = minutes, .seconds = seconds, .centiseconds = centiseconds};
}

void AppTest::SetUp() {
    setenv("SDL_AUDIODRIVER", "dummy", 0);  // no sound card needed; a chosen driver is kept
    ASSERT_FALSE(dir.empty());
    wavPath = dir + "/tone.wav";
    writeToneWav(wavPath, kWavSeconds, kSampleRate);
    Program& program = p();
    initPicture(program.window.picture, program.geometry.windowWidth, program.geometry.windowHeight);
    program.geometry.peakRate = 0;  // no preview: the list and status line are the views under test
    program.subtitleArgument = dir + "/talk.txt";
    program.audioArgument = wavPath;
    ASSERT_EQ(openAudio(program.audio, program.timebase, program.audioArgument, program.subtitleArgument),
              OpenAudioResult::opened);
    releaseAudioFileName(program.audio);
    // Two bytes a sample at 8000 Hz make 16000 bytes a second; a different engine format would
    // shift the byte positions the tests compute.
    ASSERT_EQ(program.timebase.bytesPerSecond, 2 * kSampleRate);
}

void AppTest::TearDown() {
    Program& program = p();
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so the engine calls are
    // skipped when no stream was opened.
    if (program.audio.playbackStream != 0) {
        BASS_StreamFree(program.audio.playbackStream);
        BASS_Stop();
        BASS_Free();
    }
    freePicture(program.window.picture);
}

void AppTest::addEntry(CueTime start, CueTime end, const std::string& text) {
    SubtitleTable& table = p().table;
    // The new entry goes into the slot at count, and count grows only once it is filled.
    SubtitleEntry& entry = table.entries[table.count];
    entry.start = start;
    entry.end = end;
    assignText(entry.text, text);
    ++table.count;
}

void AppTest::seek(int32_t position) {
    BASS_ChannelSetPosition(p().audio.playbackStream, static_cast<BassQword>(position), BASS_POS_BYTE);
}

void AppTest::pressChar(uint8_t code) { pushCharKey(p().window.keys, code); }
void AppTest::pressExtended(uint8_t code) { pushExtendedKey(p().window.keys, code); }

bool AppTest::pass() { return runPass(p()); }

void AppTest::startPlaying() {
    BASS_ChannelPlay(p().audio.playbackStream, 0);
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_TRUE(isPlaying(p().audio));
}

void AppTest::pause() {
    BASS_ChannelPause(p().audio.playbackStream);
    ASSERT_FALSE(isPlaying(p().audio));
}

void AppTest::paintMarker() {
    std::vector<uint8_t>& all = p().window.picture.pixels;
    for (uint8_t& pixel : all) pixel = 200;
}
