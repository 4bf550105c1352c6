// The audio engine on its WASAPI output, under wine on a sound server that scripts/test-windows
// starts (winepulse reads PULSE_SERVER): picked when SDL_AUDIODRIVER is unset, playing on the
// device's clock, pausing and resuming exactly, the position heard at past times while held.
// Skipped where no such device answers (the output then falls back to SDL's). Windows only.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "AudioEngine.h"
#include "MonotonicClock.h"
#include "engine_media.h"

namespace {


// Up on WASAPI, or false (and the engine down) when the system output does not open.
bool upOnWasapi() {
    _putenv("SDL_AUDIODRIVER=");
    if (BASS_Init(-1, 44100, 0, nullptr, nullptr) == 0) return false;
    if (std::string(audioOutputName()) == "wasapi") return true;
    BASS_Free();
    return false;
}

}  // namespace

// The device's clock is the judge here, not the wall clock: wine's own consumes what it hands
// to the server at its own pace.
TEST(AudioEngineOnWasapi, PlaysOnTheDeviceClockAndPausesAndResumesExactly) {
    if (!upOnWasapi()) GTEST_SKIP() << "no WASAPI device answers here";
    TempFolder dir;
    const std::string wav = dir.file("tone.wav");
    ASSERT_TRUE(writeWav(wav, 44100, 1, toneSamples(44100, 441, 44100 * 2, 0.3, 0.2)));
    const BassHandle stream = BASS_StreamCreateFile(0, wav.c_str(), 0, 0, BASS_STREAM_PRESCAN | BASS_SAMPLE_MONO);
    ASSERT_NE(stream, 0u);
    ASSERT_NE(BASS_ChannelSetPosition(stream, 4410 * 2, BASS_POS_BYTE), 0);
    ASSERT_NE(BASS_ChannelPlay(stream, 0), 0);
    const int64_t played = monotonicNanoseconds();
    EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), 4410u * 2) << "nothing heard yet";
    const auto start = std::chrono::steady_clock::now();
    BassQword position = 0;
    while ((position = BASS_ChannelGetPosition(stream, BASS_POS_BYTE)) == 4410u * 2 &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) {
        sleepMs(1);
    }
    ASSERT_GT(position, 4410u * 2) << "playback did not start";
    sleepMs(300);
    const BassQword later = BASS_ChannelGetPosition(stream, BASS_POS_BYTE);
    EXPECT_GT(later, position + 44100 / 20 * 2) << "at least 50 ms further after 300 ms";
    EXPECT_LT(later, position + 44100 * 2 / 2) << "never ahead of the wall clock";
    ASSERT_NE(BASS_ChannelPause(stream), 0);
    const int64_t paused = monotonicNanoseconds();
    const BassQword held = BASS_ChannelGetPosition(stream, BASS_POS_BYTE);
    sleepMs(200);
    EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), held);
    EXPECT_EQ(audioPositionHeardAt(stream, paused, BASS_POS_BYTE), held);
    EXPECT_EQ(audioPositionHeardAt(stream, played, BASS_POS_BYTE), 4410u * 2);
    ASSERT_NE(BASS_ChannelPlay(stream, 0), 0);
    EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), held) << "resumed from exactly there";
    sleepMs(200);
    EXPECT_GT(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), held);
    EXPECT_NE(BASS_Free(), 0);
}
