// The system's own output on Windows: a WASAPI shared-mode stream on the default device,
// filled from a thread of its own on the device's events. The heard frame comes from
// IAudioClock::GetPosition, which counts what the device has played and stamps it with the
// performance counter. Stopped while nothing plays. A client call that finds the device gone
// (or the audio service) reports the loss; a change of the default render device reports a
// move, so that the engine opens the new default and plays on there.
#include <windows.h>
// Windows' own headers after windows.h.
#include <audioclient.h>
#include <mmdeviceapi.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "AudioOutput.h"
#include "MonotonicClock.h"

namespace {

// The shared-mode buffer asked for: a little over the engine's 10 ms device period, small
// enough that a seek or a pause is heard soon. The heard position does not depend on it.
constexpr REFERENCE_TIME kBufferDuration = 300000;  // 100-ns units: 30 ms

// Watches the default render device. The system's notification interface is why this one
// derives: the enumerator calls back through it, on a thread of the system, which touches only
// atomics and the engine's report here. One static object: no reference is counted.
struct DefaultDeviceWatch final : IMMNotificationClient {
    std::atomic<bool> watching{false};  // registered and the output open
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IMMNotificationClient)) {
            *object = static_cast<IMMNotificationClient*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR, DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR) override;
    HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY) override { return S_OK; }
};

struct WasapiOutput {
    IMMDeviceEnumerator* enumerator = nullptr;
    IMMDevice* device = nullptr;
    IAudioClient* client = nullptr;
    IAudioRenderClient* render = nullptr;
    IAudioClock* clock = nullptr;
    HANDLE event = nullptr;
    DefaultDeviceWatch watch;
    bool watchRegistered = false;  // UnregisterEndpointNotificationCallback is owed on close
    std::atomic<bool> lost{false};  // the loss or the move is reported; the events end
    std::thread thread;
    std::mutex mutex;
    std::atomic<bool> stopping{false};
    UINT32 bufferFrames = 0;
    UINT64 clockFrequency = 0;  // GetPosition's units per second
    int32_t rate = 0;           // Hz
    bool idle = true;           // stopped; the device's events are not filled
    UINT64 startPosition = 0;   // GetPosition's reading when the device was last started
    bool comStarted = false;    // CoUninitialize is owed on close
};

WasapiOutput wasapi;

// The device the output opened (eConsole) is the one eConsole and eMultimedia name; a new
// default for communications or for capture leaves it be.
HRESULT STDMETHODCALLTYPE DefaultDeviceWatch::OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR) {
    if (flow == eRender && (role == eConsole || role == eMultimedia) && watching.load() &&
        !wasapi.lost.exchange(true)) {
        reportOutputMoved();
    }
    return S_OK;
}

// A client call's result: false when it failed; when the device or the audio service is gone
// too, the loss is reported (once) and the output's thread fills no more.
bool succeeded(HRESULT result) {
    if (SUCCEEDED(result)) return true;
    if ((result == AUDCLNT_E_DEVICE_INVALIDATED || result == AUDCLNT_E_SERVICE_NOT_RUNNING) &&
        !wasapi.lost.exchange(true)) {
        reportOutputLost();
    }
    return false;
}

template <typename T>
void release(T*& object) {
    if (object != nullptr) {
        object->Release();
        object = nullptr;
    }
}

void readWasapiClock() {
    UINT64 position = 0;
    UINT64 counter = 0;  // 100-ns units of the performance counter
    if (wasapi.clock == nullptr || wasapi.clockFrequency == 0 ||
        !succeeded(wasapi.clock->GetPosition(&position, &counter))) {
        return;
    }
    // The stamp's age on the performance counter, taken off the engine's clock now: the two
    // clocks need not share an origin.
    LARGE_INTEGER ticks{};
    LARGE_INTEGER perSecond{};
    QueryPerformanceCounter(&ticks);
    QueryPerformanceFrequency(&perSecond);
    const int64_t now = monotonicNanoseconds();
    const long double nowUnits = static_cast<long double>(ticks.QuadPart) * 1e7L / static_cast<long double>(perSecond.QuadPart);
    const int64_t age = std::max<int64_t>(0, static_cast<int64_t>((nowUnits - static_cast<long double>(counter)) * 100.0L));
    const double frame = static_cast<double>(position) / static_cast<double>(wasapi.clockFrequency) * wasapi.rate;
    // From a start until the device has played its first frame, nothing moves.
    const bool advancing = !wasapi.idle && position != wasapi.startPosition;
    reportClock(now - age, frame, advancing);
}

// Fills the free part of the device buffer (under the lock).
void fill() {
    if (wasapi.idle || wasapi.lost.load()) {
        return;
    }
    UINT32 padding = 0;
    if (!succeeded(wasapi.client->GetCurrentPadding(&padding)) || padding >= wasapi.bufferFrames) {
        return;
    }
    const UINT32 frames = wasapi.bufferFrames - padding;
    BYTE* data = nullptr;
    if (!succeeded(wasapi.render->GetBuffer(frames, &data)) || data == nullptr) {
        return;
    }
    renderOutput(data, static_cast<int32_t>(frames));
    if (!succeeded(wasapi.render->ReleaseBuffer(frames, 0))) {
        return;
    }
    readWasapiClock();
}

void runWasapi() {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    while (!wasapi.stopping.load()) {
        // A stopped client signals nothing: the thread sleeps here until woken. After a loss
        // the device signals nothing either; only the close wakes it then.
        WaitForSingleObject(wasapi.event, INFINITE);
        std::lock_guard<std::mutex> hold(wasapi.mutex);
        fill();
    }
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
}

void releaseWasapi() {
    wasapi.watch.watching.store(false);
    if (wasapi.watchRegistered) {
        // A callback still under way sees watching false and reports nothing.
        wasapi.enumerator->UnregisterEndpointNotificationCallback(&wasapi.watch);
        wasapi.watchRegistered = false;
    }
    release(wasapi.clock);
    release(wasapi.render);
    release(wasapi.client);
    release(wasapi.device);
    release(wasapi.enumerator);
    if (wasapi.event != nullptr) {
        CloseHandle(wasapi.event);
        wasapi.event = nullptr;
    }
    if (wasapi.comStarted) {
        CoUninitialize();
        wasapi.comStarted = false;
    }
}

// The engine renders 32-bit float or 16-bit integer frames; shared mode takes the mix format.
int32_t sampleBytes(const WAVEFORMATEX& mix) {
    bool isFloat = mix.wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
    bool isPcm = mix.wFormatTag == WAVE_FORMAT_PCM;
    if (mix.wFormatTag == WAVE_FORMAT_EXTENSIBLE && mix.cbSize >= 22) {
        const auto& extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(mix);
        // The sub-format GUIDs of the plain formats carry the format tag in their first field.
        isFloat = extensible.SubFormat.Data1 == WAVE_FORMAT_IEEE_FLOAT;
        isPcm = extensible.SubFormat.Data1 == WAVE_FORMAT_PCM;
    }
    if (isFloat && mix.wBitsPerSample == 32) return 4;
    if (isPcm && mix.wBitsPerSample == 16) return 2;
    return 0;
}

bool openClient(AudioOutputFormat& format) {
    if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                reinterpret_cast<void**>(&wasapi.enumerator))) ||
        FAILED(wasapi.enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &wasapi.device)) ||
        FAILED(wasapi.device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                       reinterpret_cast<void**>(&wasapi.client)))) {
        return false;
    }
    WAVEFORMATEX* mix = nullptr;
    if (FAILED(wasapi.client->GetMixFormat(&mix)) || mix == nullptr) {
        return false;
    }
    const int32_t bytes = sampleBytes(*mix);
    const bool initialised =
        bytes > 0 && mix->nChannels > 0 && mix->nSamplesPerSec > 0 &&
        SUCCEEDED(wasapi.client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK,
                                            kBufferDuration, 0, mix, nullptr));
    format = {.frequency = static_cast<int32_t>(mix->nSamplesPerSec),
              .channels = static_cast<int32_t>(mix->nChannels),
              .bytesPerSample = bytes,
              .bufferFrames = 0};
    CoTaskMemFree(mix);
    if (!initialised || FAILED(wasapi.client->GetBufferSize(&wasapi.bufferFrames)) || wasapi.bufferFrames == 0) {
        return false;
    }
    wasapi.event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (wasapi.event == nullptr || FAILED(wasapi.client->SetEventHandle(wasapi.event)) ||
        FAILED(wasapi.client->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void**>(&wasapi.render))) ||
        FAILED(wasapi.client->GetService(__uuidof(IAudioClock), reinterpret_cast<void**>(&wasapi.clock))) ||
        FAILED(wasapi.clock->GetFrequency(&wasapi.clockFrequency)) || wasapi.clockFrequency == 0) {
        return false;
    }
    format.bufferFrames = static_cast<int32_t>(wasapi.bufferFrames);
    wasapi.rate = format.frequency;
    // Without the notifications the output still plays; it only does not follow the default.
    wasapi.watchRegistered = SUCCEEDED(wasapi.enumerator->RegisterEndpointNotificationCallback(&wasapi.watch));
    return true;
}

bool openWasapi(int32_t, AudioOutputFormat& format) {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // A thread already in another apartment still has COM; only our own start is undone.
    wasapi.comStarted = SUCCEEDED(com);
    if (FAILED(com) && com != RPC_E_CHANGED_MODE) {
        return false;
    }
    wasapi.idle = true;
    wasapi.stopping.store(false);
    wasapi.lost.store(false);
    if (!openClient(format)) {
        releaseWasapi();
        return false;
    }
    // std::thread reports a refused thread only by throwing; then there is no such output.
    try {
        wasapi.thread = std::thread(runWasapi);
    } catch (...) {
        releaseWasapi();
        return false;
    }
    wasapi.watch.watching.store(wasapi.watchRegistered);
    return true;
}

void closeWasapi() {
    {
        std::lock_guard<std::mutex> hold(wasapi.mutex);
        wasapi.client->Stop();
        wasapi.idle = true;
    }
    wasapi.stopping.store(true);
    SetEvent(wasapi.event);
    wasapi.thread.join();
    releaseWasapi();
}

void lockWasapi() { wasapi.mutex.lock(); }

void unlockWasapi() { wasapi.mutex.unlock(); }

void setWasapiIdle(bool idle) {
    wasapi.idle = idle;
    if (idle) {
        succeeded(wasapi.client->Stop());
        return;
    }
    // The buffer filled before the start, so that the device begins on audio, not on a gap.
    UINT64 counter = 0;
    if (FAILED(wasapi.clock->GetPosition(&wasapi.startPosition, &counter))) {
        wasapi.startPosition = 0;
    }
    fill();
    // A wake with nothing to play (the engine's start) has asked for the rest again within
    // that fill: the client stays stopped.
    if (!wasapi.idle && !wasapi.lost.load()) {
        succeeded(wasapi.client->Start());
    }
}

}  // namespace

const AudioOutputDriver wasapiOutput = {.name = "wasapi",
                                        .asked = {"wasapi", nullptr},
                                        .prepare = nullptr,
                                        .open = openWasapi,
                                        .close = closeWasapi,
                                        .lock = lockWasapi,
                                        .unlock = unlockWasapi,
                                        .setIdle = setWasapiIdle,
                                        .readClock = readWasapiClock};
