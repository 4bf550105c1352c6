// The shared fixture of the app tests: one real engine and stream per test.
#include "AppFixture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "AudioEngine.h"
#include "KeyQueue.h"
#include "MainLoop.h"
#include "Playback.h"

namespace {

void put16(std::ofstream& out, uint16_t v) {
    char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    out.write(b, 2);
}
void put32(std::ofstream& out, uint32_t v) {
    put16(out, static_cast<uint16_t>(v & 0xFFFF));
    put16(out, static_cast<uint16_t>(v >> 16));
}

}  // namespace

void writeToneWav(const std::string& path, int32_t seconds, int32_t sampleRate) {
    std::ofstream out(path, std::ios::binary);
    uint32_t frames = static_cast<uint32_t>(seconds) * static_cast<uint32_t>(sampleRate);
    uint32_t dataBytes = frames * 2;
    out.write("RIFF", 4);
    put32(out, 36 + dataBytes);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, static_cast<uint32_t>(sampleRate));
    put32(out, static_cast<uint32_t>(sampleRate) * 2);
    put16(out, 2);
    put16(out, 16);
    out.write("data", 4);
    put32(out, dataBytes);
    for (uint32_t i = 0; i < frames; ++i) {
        double v = 3000.0 * std::sin(2.0 * 3.14159265358979 * 440.0 * i / sampleRate);
        put16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v))));
    }
}

std::string makeTempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/brevandel-app-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    char* made = mkdtemp(buffer.data());
    return made != nullptr ? std::string(made) : std::string();
}

std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

CueTime cue(int32_t hours, int32_t minutes, int32_t seconds, int32_t centiseconds) {
    return CueTime{.hours = hours, .minutes = minutes, .seconds = seconds, .centiseconds = centiseconds};
}

void AppTest::SetUp() {
    setenv("SDL_AUDIODRIVER", "dummy", 0);  // no sound card needed; a chosen driver is kept
    dir = makeTempDir();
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
    ASSERT_EQ(program.timebase.bytesPerSecond, 2 * kSampleRate);
}

void AppTest::TearDown() {
    Program& program = p();
    if (program.audio.playbackStream != 0) {
        BASS_StreamFree(program.audio.playbackStream);
        BASS_Stop();
        BASS_Free();
    }
    freePicture(program.window.picture);
    if (!dir.empty()) {
        std::error_code ignored;
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(dir, ignored);
    }
}

void AppTest::addEntry(CueTime start, CueTime end, const std::string& text) {
    SubtitleTable& table = p().table;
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
