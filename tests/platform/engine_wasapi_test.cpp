// The audio engine on its WASAPI output, under wine on a sound server that scripts/test-windows
// starts (winepulse reads PULSE_SERVER): picked when SDL_AUDIODRIVER is unset, playing on the
// device's clock, pausing and resuming exactly, the position heard at past times while held,
// and the client stopped while nothing plays. Skipped where no such device answers (the
// output then falls back to SDL's). Windows only.
#include <windows.h>
// Windows' own headers after windows.h.
#include <audioclient.h>
#include <gtest/gtest.h>
#include <mmdeviceapi.h>
#include <stdlib.h>

#include <atomic>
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

// IAudioClient::Start and Stop of every client of the driver, watched: the clients of one
// driver share one table of methods, so a client made here lends the table whose two entries
// are wrapped while a watch is alive. Only the engine's client is started or stopped meanwhile.
using ClientCall = HRESULT(STDMETHODCALLTYPE*)(IAudioClient*);
constexpr size_t kStartSlot = 10;  // IUnknown's 3, then Initialize .. GetDevicePeriod, Start, Stop
ClientCall driverStart = nullptr;
ClientCall driverStop = nullptr;
std::atomic<bool> clientStarted{false};  // by the last Start or Stop that took effect
std::atomic<int32_t> clientStarts{0};

HRESULT STDMETHODCALLTYPE watchedStart(IAudioClient* client) {
    const HRESULT result = driverStart(client);
    if (result == S_OK) {
        clientStarted.store(true);
        clientStarts.fetch_add(1);
    }
    return result;
}

HRESULT STDMETHODCALLTYPE watchedStop(IAudioClient* client) {
    const HRESULT result = driverStop(client);
    if (result == S_OK) clientStarted.store(false);
    return result;
}

class ClientWatch {
public:
    ClientWatch() {
        com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        IMMDeviceEnumerator* enumerator = nullptr;
        IMMDevice* device = nullptr;
        if (SUCCEEDED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                       reinterpret_cast<void**>(&enumerator))) &&
            SUCCEEDED(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &device)) &&
            SUCCEEDED(device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&lender)))) {
            slots = *reinterpret_cast<void***>(lender) + kStartSlot;
            driverStart = reinterpret_cast<ClientCall>(slots[0]);
            driverStop = reinterpret_cast<ClientCall>(slots[1]);
            clientStarted.store(false);
            clientStarts.store(0);
            put(reinterpret_cast<void*>(&watchedStart), reinterpret_cast<void*>(&watchedStop));
        }
        if (device != nullptr) device->Release();
        if (enumerator != nullptr) enumerator->Release();
    }
    ~ClientWatch() {
        if (watching) put(reinterpret_cast<void*>(driverStart), reinterpret_cast<void*>(driverStop));
        if (lender != nullptr) lender->Release();
        if (SUCCEEDED(com)) CoUninitialize();
    }
    ClientWatch(const ClientWatch&) = delete;
    ClientWatch& operator=(const ClientWatch&) = delete;
    bool watching = false;

private:
    void put(void* start, void* stop) {
        DWORD was = 0;
        if (VirtualProtect(slots, 2 * sizeof(void*), PAGE_READWRITE, &was) == 0) return;
        slots[0] = start;
        slots[1] = stop;
        DWORD unused = 0;
        VirtualProtect(slots, 2 * sizeof(void*), was, &unused);
        FlushInstructionCache(GetCurrentProcess(), slots, 2 * sizeof(void*));
        watching = slots[0] == reinterpret_cast<void*>(&watchedStart);
    }
    HRESULT com = E_FAIL;
    IAudioClient* lender = nullptr;
    void** slots = nullptr;
};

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

// Started, the engine has nothing to play: the client stays stopped (the sound server's stream
// corked) until a play, which is then heard from its first sample on the device's clock, and
// it rests again once the pause has been heard.
TEST(AudioEngineOnWasapi, TheClientRestsFromTheStartWhileNothingPlays) {
    if (!upOnWasapi()) GTEST_SKIP() << "no WASAPI device answers here";
    ClientWatch watch;
    ASSERT_TRUE(watch.watching) << "the driver's Start and Stop could not be watched";
    ASSERT_NE(BASS_Start(), 0);
    sleepMs(500);
    EXPECT_FALSE(clientStarted.load()) << "nothing plays, yet the client runs (" << clientStarts.load() << " starts)";

    TempFolder dir;
    const std::string wav = dir.file("tone.wav");
    ASSERT_TRUE(writeWav(wav, 44100, 1, toneSamples(44100, 441, 44100 * 2, 0.3, 0.2)));
    const BassHandle stream = BASS_StreamCreateFile(0, wav.c_str(), 0, 0, BASS_STREAM_PRESCAN | BASS_SAMPLE_MONO);
    ASSERT_NE(stream, 0u);
    ASSERT_NE(BASS_ChannelSetPosition(stream, 4410 * 2, BASS_POS_BYTE), 0);
    ASSERT_NE(BASS_ChannelPlay(stream, 0), 0);
    const int64_t played = monotonicNanoseconds();
    EXPECT_TRUE(clientStarted.load()) << "a play starts the client";
    EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), 4410u * 2) << "nothing heard yet";
    const auto start = std::chrono::steady_clock::now();
    BassQword position = 0;
    while ((position = BASS_ChannelGetPosition(stream, BASS_POS_BYTE)) == 4410u * 2 &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) {
        sleepMs(1);
    }
    ASSERT_GT(position, 4410u * 2) << "playback did not start";
    EXPECT_EQ(audioPositionHeardAt(stream, played, BASS_POS_BYTE), 4410u * 2) << "heard from where it was played";
    sleepMs(300);
    const BassQword later = BASS_ChannelGetPosition(stream, BASS_POS_BYTE);
    EXPECT_GT(later, position + 44100 / 20 * 2) << "at least 50 ms further after 300 ms";
    EXPECT_LT(later, position + 44100 * 2 / 2) << "never ahead of the wall clock";

    ASSERT_NE(BASS_ChannelPause(stream), 0);
    const auto paused = std::chrono::steady_clock::now();
    while (clientStarted.load() && std::chrono::steady_clock::now() - paused < std::chrono::seconds(5)) {
        BASS_ChannelGetPosition(stream, BASS_POS_BYTE);  // the clock read, as the program does every pass
        sleepMs(10);
    }
    EXPECT_FALSE(clientStarted.load()) << "the client rests again once the pause has been heard";
    EXPECT_NE(BASS_Free(), 0);
}
