// SDL's output: whatever driver SDL_AUDIODRIVER names (disk and dummy in the tests, ALSA on a
// machine without a sound server) and the fallback when no system output opens. The clock
// is the callback's: the buffer being filled now is the one the device plays next, so
// everything handed over before it has been heard by the time the callback runs.
//
// A paused SDL device still runs its thread, writing silence at the device's period. While
// idle the callback waits on the output's own lock instead, so nothing wakes until something
// plays; the device then takes the next buffer as after an underrun.
//
// A removed device is reported as SDL_AUDIODEVICEREMOVED on SDL's event queue, which the
// window kit owns; the output reads the device's status instead when the engine asks for the
// clock: a device that has stopped without being closed is gone.
#include <SDL.h>

#if defined(__linux__)
#include <dlfcn.h>
#endif

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "AudioOutput.h"
#include "MonotonicClock.h"

namespace {

// The heard position is interpolated inside a buffer, so the buffer size does not limit its
// accuracy; it only bounds how soon a seek, a pause or a rate change is heard (23 ms).
constexpr int32_t kWantedBufferFrames = 1024;

SDL_AudioDeviceID device = 0;
int32_t frameBytes = 0;

// The output's lock, not SDL's device lock: SDL's is held around the callback, which here
// may wait for as long as nothing plays.
std::mutex outputMutex;
std::condition_variable wake;
bool idle = true;      // under outputMutex: the callback waits
bool closing = false;  // under outputMutex: the callback returns silence at once

// SDL's audio thread. Apart from the wait while idle, bounded and allocation-free.
void fillOutput(void*, Uint8* out, int bytes) {
    std::unique_lock<std::mutex> lock(outputMutex);
    wake.wait(lock, [] { return !idle || closing; });
    if (closing) {
        std::memset(out, 0, static_cast<size_t>(bytes));
        return;
    }
    const int64_t ns = monotonicNanoseconds();
    const int32_t frames = bytes / frameBytes;
    std::memset(out + static_cast<ptrdiff_t>(frames) * frameBytes, 0, static_cast<size_t>(bytes % frameBytes));
    const int64_t first = outputFramesHanded();
    renderOutput(out, frames);
    reportClock(ns, static_cast<double>(first));
}

bool openDevice(int32_t frequency, int allowedChanges, AudioOutputFormat& format) {
    SDL_AudioSpec wanted{};
    wanted.freq = frequency;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    wanted.samples = kWantedBufferFrames;
    wanted.callback = fillOutput;
    SDL_AudioSpec obtained{};
    device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, allowedChanges);
    if (device == 0) {
        return false;
    }
    if ((obtained.format != AUDIO_F32SYS && obtained.format != AUDIO_S16SYS) || obtained.channels < 1 ||
        obtained.freq <= 0 || obtained.samples < 1) {
        SDL_CloseAudioDevice(device);
        device = 0;
        return false;
    }
    format = {.frequency = obtained.freq,
              .channels = obtained.channels,
              .bytesPerSample = obtained.format == AUDIO_F32SYS ? 4 : 2,
              .bufferFrames = obtained.samples};
    frameBytes = format.channels * format.bytesPerSample;
    return true;
}

#if defined(__linux__)
void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}
#endif

// Without a sound card ALSA prints its failure on stderr before SDL moves on or gives up, and
// the program prints nothing of its own. SDL loads the same libasound, so its messages are
// silenced here; the library stays loaded for the process.
void silenceAlsa() {
#if defined(__linux__)
    static void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (alsa == nullptr) {
        return;
    }
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")); set != nullptr) {
        set(ignoreAlsaMessage);
    }
#endif
}

bool openSdl(int32_t frequency, AudioOutputFormat& format) {
    silenceAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return false;
    }
    // Take the device's own rate, channels and buffer rather than letting SDL convert: its
    // conversion would add a delay the position estimate does not know about. Only a sample
    // format other than float or 16-bit is converted by SDL.
    const int anyButFormat =
        SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE;
    if (!openDevice(frequency, anyButFormat | SDL_AUDIO_ALLOW_FORMAT_CHANGE, format) &&
        !openDevice(frequency, anyButFormat, format)) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(outputMutex);
        idle = true;
        closing = false;
    }
    // Running, its first callback waits: idle.
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void closeSdl() {
    {
        std::lock_guard<std::mutex> lock(outputMutex);
        closing = true;
    }
    wake.notify_all();
    SDL_CloseAudioDevice(device);  // joins the audio thread
    device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void lockSdl() { outputMutex.lock(); }

void unlockSdl() { outputMutex.unlock(); }

// Under the lock, also from the callback itself (the next callback then waits).
void setSdlIdle(bool toIdle) {
    idle = toIdle;
    if (!toIdle) {
        wake.notify_all();
    }
}

// Under the lock, on the logic thread. SDL reads its status from an atomic.
void readSdlClock() {
    if (device != 0 && SDL_GetAudioDeviceStatus(device) == SDL_AUDIO_STOPPED) reportOutputLost();
}

}  // namespace

const AudioOutputDriver sdlOutput = {.name = "sdl",
                                     .asked = {nullptr, nullptr},
                                     .prepare = nullptr,
                                     .open = openSdl,
                                     .close = closeSdl,
                                     .lock = lockSdl,
                                     .unlock = unlockSdl,
                                     .setIdle = setSdlIdle,
                                     .readClock = readSdlClock};
