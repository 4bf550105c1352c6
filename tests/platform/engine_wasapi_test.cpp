// The audio engine on its WASAPI output, under wine on a sound server that scripts/test-windows
// starts (winepulse reads PULSE_SERVER): picked when SDL_AUDIODRIVER is unset, playing on the
// device's clock, pausing and resuming exactly, the position heard at past times while held,
// the client stopped while nothing plays, and the output following a device that goes away or
// a new default device. Skipped where no such device answers (the output then falls back to
// SDL's). Windows only.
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

// The driver's objects that lend their tables of methods: the clients of one driver share one
// table, and so do its enumerators; a wrapped entry is every object's, the engine's too.
struct DriverObjects {
    DriverObjects() {
        com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        IMMDevice* device = nullptr;
        if (SUCCEEDED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                       reinterpret_cast<void**>(&enumerator))) &&
            SUCCEEDED(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &device)) &&
            SUCCEEDED(device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&client)))) {
            // A clock needs an initialised client; this one is never started.
            WAVEFORMATEX* mix = nullptr;
            if (SUCCEEDED(client->GetMixFormat(&mix)) && mix != nullptr &&
                SUCCEEDED(client->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, 300000, 0, mix, nullptr))) {
                client->GetService(__uuidof(IAudioClock), reinterpret_cast<void**>(&clock));
            }
            CoTaskMemFree(mix);
        }
        if (device != nullptr) device->Release();
    }
    ~DriverObjects() {
        if (clock != nullptr) clock->Release();
        if (client != nullptr) client->Release();
        if (enumerator != nullptr) enumerator->Release();
        if (SUCCEEDED(com)) CoUninitialize();
    }
    DriverObjects(const DriverObjects&) = delete;
    DriverObjects& operator=(const DriverObjects&) = delete;
    HRESULT com = E_FAIL;
    IMMDeviceEnumerator* enumerator = nullptr;
    IAudioClient* client = nullptr;
    IAudioClock* clock = nullptr;
};

// One entry of an object's table of methods replaced while the patch is alive.
class MethodPatch {
public:
    MethodPatch(void* object, size_t slot, void* wrapper) {
        if (object == nullptr) return;
        entry = *reinterpret_cast<void***>(object) + slot;
        original = *entry;
        patched = put(wrapper) && *entry == wrapper;
    }
    ~MethodPatch() {
        if (patched) put(original);
    }
    MethodPatch(const MethodPatch&) = delete;
    MethodPatch& operator=(const MethodPatch&) = delete;
    void* original = nullptr;
    bool patched = false;

private:
    bool put(void* method) {
        DWORD was = 0;
        if (VirtualProtect(entry, sizeof(void*), PAGE_READWRITE, &was) == 0) return false;
        *entry = method;
        DWORD unused = 0;
        VirtualProtect(entry, sizeof(void*), was, &unused);
        FlushInstructionCache(GetCurrentProcess(), entry, sizeof(void*));
        return true;
    }
    void** entry = nullptr;
};

// IAudioClient::GetCurrentPadding, refusing as for a removed device while deviceGone is set.
constexpr size_t kPaddingSlot = 6;  // IUnknown's 3, then Initialize, GetBufferSize, GetStreamLatency
using PaddingCall = HRESULT(STDMETHODCALLTYPE*)(IAudioClient*, UINT32*);
PaddingCall driverPadding = nullptr;
std::atomic<bool> deviceGone{false};
std::atomic<int64_t> firstRefusalNs{0};  // monotonic ns of the first refusal

HRESULT STDMETHODCALLTYPE paddingOfAGoneDevice(IAudioClient* client, UINT32* padding) {
    if (deviceGone.load()) {
        int64_t none = 0;
        firstRefusalNs.compare_exchange_strong(none, monotonicNanoseconds());
        return AUDCLNT_E_DEVICE_INVALIDATED;
    }
    return driverPadding(client, padding);
}

// IMMDeviceEnumerator::RegisterEndpointNotificationCallback, keeping the newest client.
constexpr size_t kRegisterSlot = 6;  // IUnknown's 3, then EnumAudioEndpoints, GetDefaultAudioEndpoint, GetDevice
using RegisterCall = HRESULT(STDMETHODCALLTYPE*)(IMMDeviceEnumerator*, IMMNotificationClient*);
RegisterCall driverRegister = nullptr;
std::atomic<IMMNotificationClient*> registeredClient{nullptr};
std::atomic<int32_t> registrations{0};

HRESULT STDMETHODCALLTYPE keptRegistration(IMMDeviceEnumerator* enumerator, IMMNotificationClient* client) {
    const HRESULT result = driverRegister(enumerator, client);
    if (SUCCEEDED(result)) {
        registeredClient.store(client);
        registrations.fetch_add(1);
    }
    return result;
}

// IAudioClock::GetPosition, keeping the newest reading (the engine reads its clock at every
// position asked for): the device's own time, which under wine need not keep the wall clock's.
constexpr size_t kClockPositionSlot = 4;  // IUnknown's 3, then GetFrequency
using ClockPositionCall = HRESULT(STDMETHODCALLTYPE*)(IAudioClock*, UINT64*, UINT64*);
ClockPositionCall driverClockPosition = nullptr;
std::atomic<UINT64> newestDevicePosition{0};

HRESULT STDMETHODCALLTYPE keptClockPosition(IAudioClock* clock, UINT64* position, UINT64* counter) {
    const HRESULT result = driverClockPosition(clock, position, counter);
    if (SUCCEEDED(result) && position != nullptr) newestDevicePosition.store(*position);
    return result;
}

// The device's clock, read through the engine's own readings of it.
struct DeviceClock {
    explicit DeviceClock(const DriverObjects& lender)
        : patch(lender.clock, kClockPositionSlot, reinterpret_cast<void*>(&keptClockPosition)) {
        driverClockPosition = reinterpret_cast<ClockPositionCall>(patch.original);
        if (lender.clock == nullptr || FAILED(lender.clock->GetFrequency(&frequency))) frequency = 0;
    }
    bool watching() const { return patch.patched && frequency > 0; }
    MethodPatch patch;
    UINT64 frequency = 0;
};

// BASS_Free at the end of a test, however it ends (a second call does nothing).
struct EngineDown {
    ~EngineDown() { BASS_Free(); }
};

constexpr BassQword kBytesPerMs = 44100 * 2 / 1000;  // 16-bit mono at 44100 Hz, rounded down

BassQword bytesIn(int64_t ns) { return static_cast<BassQword>(ns) * 44100 / 1000000000 * 2; }

// Waits (up to seconds) for the position to move on from from; the position it moved to.
BassQword waitForMoveFrom(BassHandle stream, BassQword from, double seconds) {
    const auto start = std::chrono::steady_clock::now();
    BassQword position = from;
    while ((position = BASS_ChannelGetPosition(stream, BASS_POS_BYTE)) == from &&
           std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds)) {
        sleepMs(1);
    }
    return position;
}

// Playback's rate over about a second, in seconds of audio per second of the device's clock
// (the judge under wine, whose device consumes at its own pace).
double rateOverASecond(BassHandle stream, const DeviceClock& device) {
    const BassQword start = BASS_ChannelGetPosition(stream, BASS_POS_BYTE);
    const UINT64 deviceStart = newestDevicePosition.load();
    sleepMs(1000);
    const BassQword end = BASS_ChannelGetPosition(stream, BASS_POS_BYTE);
    const UINT64 deviceEnd = newestDevicePosition.load();
    const double deviceSeconds =
        (static_cast<double>(deviceEnd) - static_cast<double>(deviceStart)) / static_cast<double>(device.frequency);
    return (static_cast<double>(end) - static_cast<double>(start)) / (44100.0 * 2) / deviceSeconds;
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
    const BassHandle stream = toneStream(dir, 2);
    ASSERT_NE(stream, 0u) << "no stream on a tone";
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

// The device goes away while playing (every GetCurrentPadding refused as for a removed
// device): the output reports it, the stream is held where it was heard then, and once the
// device answers again an output opened anew plays on from there at one play.
TEST(AudioEngineOnWasapi, ALostDeviceHoldsThePositionAndAReopenedOnePlaysOn) {
    DriverObjects lender;
    MethodPatch padding(lender.client, kPaddingSlot, reinterpret_cast<void*>(&paddingOfAGoneDevice));
    const DeviceClock device(lender);
    if (lender.client == nullptr) GTEST_SKIP() << "no WASAPI device answers here";
    ASSERT_TRUE(device.watching()) << "the device's clock could not be watched";
    ASSERT_TRUE(padding.patched) << "the driver's GetCurrentPadding could not be wrapped";
    driverPadding = reinterpret_cast<PaddingCall>(padding.original);
    deviceGone.store(false);
    firstRefusalNs.store(0);
    if (!upOnWasapi()) GTEST_SKIP() << "no WASAPI device answers here";
    EngineDown down;
    TempFolder dir;
    const BassHandle stream = toneStream(dir, 6);
    ASSERT_NE(stream, 0u) << "no stream on a tone";
    ASSERT_NE(BASS_ChannelPlay(stream, 0), 0);
    ASSERT_GT(waitForMoveFrom(stream, 0, 3.0), 0u) << "playback did not start";
    sleepMs(300);

    const int64_t beforeNs = monotonicNanoseconds();
    const BassQword before = BASS_ChannelGetPosition(stream, BASS_POS_BYTE);
    deviceGone.store(true);
    const auto gone = std::chrono::steady_clock::now();
    while (BASS_ChannelIsActive(stream) != BASS_ACTIVE_PAUSED &&
           std::chrono::steady_clock::now() - gone < std::chrono::seconds(3)) {
        BASS_ChannelGetPosition(stream, BASS_POS_BYTE);
        sleepMs(10);
    }
    ASSERT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PAUSED) << "the lost device was not followed";
    const int64_t refusedNs = firstRefusalNs.load();
    ASSERT_NE(refusedNs, 0);
    const BassQword held = BASS_ChannelGetPosition(stream, BASS_POS_BYTE);
    EXPECT_GE(held + 10 * kBytesPerMs, before) << "held where it was heard at the loss";
    EXPECT_LE(held, before + bytesIn(refusedNs - beforeNs) + 10 * kBytesPerMs) << "held where it was heard at the loss";
    const std::string name = audioOutputName();
    EXPECT_TRUE(name == "none" || name == "wasapi") << name;
    sleepMs(200);
    EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), held) << "held still";

    deviceGone.store(false);
    const auto back = std::chrono::steady_clock::now();
    while (std::string(audioOutputName()) != "wasapi" && std::chrono::steady_clock::now() - back < std::chrono::seconds(2)) {
        sleepMs(10);
    }
    ASSERT_STREQ(audioOutputName(), "wasapi") << "no output opened again";
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PAUSED) << "a loss holds the stream until it is played";
    ASSERT_NE(BASS_ChannelPlay(stream, 0), 0);
    EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), held) << "plays on from exactly there";
    ASSERT_GT(waitForMoveFrom(stream, held, 3.0), held) << "the reopened output does not play";
    EXPECT_NEAR(rateOverASecond(stream, device), 1.0, 0.05) << "a second of audio in a second of the device's";

    const auto freeing = std::chrono::steady_clock::now();
    EXPECT_NE(BASS_Free(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - freeing, std::chrono::seconds(2));
}

// The system's default render device changes while playing (the output's notification client
// called as the system would): the output moves to the new default, the stream playing on
// from where it was heard at the change without a play. New defaults for capture or for
// communications leave the output be.
TEST(AudioEngineOnWasapi, ANewDefaultDeviceMovesPlaybackThereKeepingThePosition) {
    DriverObjects lender;
    MethodPatch registering(lender.enumerator, kRegisterSlot, reinterpret_cast<void*>(&keptRegistration));
    const DeviceClock device(lender);
    if (lender.client == nullptr) GTEST_SKIP() << "no WASAPI device answers here";
    ASSERT_TRUE(device.watching()) << "the device's clock could not be watched";
    ASSERT_TRUE(registering.patched) << "the driver's RegisterEndpointNotificationCallback could not be wrapped";
    driverRegister = reinterpret_cast<RegisterCall>(registering.original);
    registeredClient.store(nullptr);
    registrations.store(0);
    if (!upOnWasapi()) GTEST_SKIP() << "no WASAPI device answers here";
    EngineDown down;
    ASSERT_EQ(registrations.load(), 1) << "the output does not watch the default device";
    IMMNotificationClient* const watch = registeredClient.load();
    ASSERT_NE(watch, nullptr);
    TempFolder dir;
    const BassHandle stream = toneStream(dir, 8);
    ASSERT_NE(stream, 0u) << "no stream on a tone";
    ASSERT_NE(BASS_ChannelPlay(stream, 0), 0);
    ASSERT_GT(waitForMoveFrom(stream, 0, 3.0), 0u) << "playback did not start";

    const wchar_t* const newDevice = L"{0.0.0.00000000}.{a-new-default}";
    EXPECT_EQ(watch->OnDefaultDeviceChanged(eCapture, eConsole, newDevice), S_OK);
    EXPECT_EQ(watch->OnDefaultDeviceChanged(eRender, eCommunications, newDevice), S_OK);
    for (int32_t pass = 0; pass < 100; ++pass) {
        BASS_ChannelGetPosition(stream, BASS_POS_BYTE);
        sleepMs(15);
    }
    EXPECT_EQ(registrations.load(), 1) << "reopened for a default that is not the output's";
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PLAYING);

    const int64_t beforeNs = monotonicNanoseconds();
    const BassQword before = BASS_ChannelGetPosition(stream, BASS_POS_BYTE);
    EXPECT_EQ(watch->OnDefaultDeviceChanged(eRender, eConsole, newDevice), S_OK);
    const int64_t changedNs = monotonicNanoseconds();
    // The next call takes the move in: held where it was heard, until the new output is taken.
    const BassQword held = BASS_ChannelGetPosition(stream, BASS_POS_BYTE);
    EXPECT_GE(held + 10 * kBytesPerMs, before) << "kept where it was heard at the change";
    EXPECT_LE(held, before + bytesIn(changedNs - beforeNs) + 10 * kBytesPerMs) << "kept where it was heard at the change";

    const auto changed = std::chrono::steady_clock::now();
    while ((registrations.load() < 2 || std::string(audioOutputName()) != "wasapi" ||
            BASS_ChannelIsActive(stream) != BASS_ACTIVE_PLAYING) &&
           std::chrono::steady_clock::now() - changed < std::chrono::seconds(3)) {
        sleepMs(10);
    }
    ASSERT_EQ(registrations.load(), 2) << "the output was not opened again on the new default";
    ASSERT_STREQ(audioOutputName(), "wasapi");
    ASSERT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PLAYING) << "the stream does not play on after the move";
    const BassQword resumed = BASS_ChannelGetPosition(stream, BASS_POS_BYTE);
    EXPECT_GE(resumed, held);
    ASSERT_GT(waitForMoveFrom(stream, resumed, 3.0), resumed) << "the moved output does not play";
    EXPECT_NEAR(rateOverASecond(stream, device), 1.0, 0.05) << "a second of audio in a second of the device's";

    const auto freeing = std::chrono::steady_clock::now();
    EXPECT_NE(BASS_Free(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - freeing, std::chrono::seconds(2));
}
