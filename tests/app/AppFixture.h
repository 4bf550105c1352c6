// A program instance for tests: real audio engine (SDL's dummy or disk driver), a generated
// WAV in a fresh temporary folder, a headless picture and no window. Keys are pushed into the
// window's queue and Shift is set on its flag, as the window thread would.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Files.h"
#include "Program.h"
#include "TempFolder.h"

/* writes a mono 16-bit PCM WAV of a quiet 440 Hz tone */
void writeToneWav(const std::string& path, int32_t seconds, int32_t sampleRate);

CueTime cue(int32_t hours, int32_t minutes, int32_t seconds, int32_t centiseconds);

class AppTest : public ::testing::Test {
protected:
    static constexpr int32_t kSampleRate = 8000;  // Hz; the engine gives 16-bit mono: 16000 B/s
    static constexpr int32_t kWavSeconds = 75;

    void SetUp() override;
    void TearDown() override;

    Program& p() { return *program; }
    /* appends an entry to the table */
    void addEntry(CueTime start, CueTime end, const std::string& text);
    /* the stream byte position of t */
    int32_t at(CueTime t) { return timeToPosition(p().timebase, t); }
    /* moves the (paused or stopped) stream to byte position */
    void seek(int32_t position);
    void pressChar(uint8_t code);
    void pressExtended(uint8_t code);
    /* one main loop pass; its result */
    bool pass();
    void startPlaying();
    void pause();
    /* a copy of the picture's pixels, to see whether anything was drawn */
    std::vector<uint8_t> pixels() { return p().window.picture.pixels; }
    /* marks every pixel with a colour no view uses, so any drawing shows */
    void paintMarker();

    std::unique_ptr<Program> program = std::make_unique<Program>();
    TempFolder folder{"app"};
    std::string dir = folder.path;
    std::string wavPath;
};
