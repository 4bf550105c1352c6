// An output the engine can play through, as one small struct of functions, and what an output
// calls back into the engine (the mixer, ../AudioMixer.cpp): the render of the next frames,
// the readings of its clock (which device frame was heard when) and the loss of its device. Which outputs there are and
// which one is tried first is OutputChoice.h. Internal to the engine.
// Part of the engine's outputs (platform/engine/outputs): no decoder.
#pragma once

#include <cstdint>

#include "AudioOutputFormat.h"

struct AudioOutputDriver {
    const char* name;  // as audioOutputName reports it
    /* the SDL_AUDIODRIVER values (any case) that ask for this output; null where none does */
    const char* asked[2];
    /* what the output needs of the process before any thread starts (its environment); null
       where it needs nothing */
    void (*prepare)();
    /* opens the default device at about frequency Hz, idle (doing no work), and fills format;
       false when it cannot (nothing left open) */
    bool (*open)(int32_t frequency, AudioOutputFormat& format);
    /* stops the device and joins every thread the output started */
    void (*close)();
    /* the lock renderOutput runs under; the engine takes it for every change of shared state */
    void (*lock)();
    void (*unlock)();
    /* under the lock, from any thread: stop the device (true) or run it again (false) */
    void (*setIdle)(bool idle);
    /* under the lock: reports a fresh reading of the clock through reportClock, when the
       output can take one outside its own thread (a no-op where it cannot) */
    void (*readClock)();
};

/* SDL's output, on every system: its audio thread calls back, the clock is the callback's time */
extern const AudioOutputDriver sdlOutput;
/* the sound server's own stream (PulseAudio, or PipeWire's PulseAudio server): POSIX builds */
extern const AudioOutputDriver pulseOutput;
/* PipeWire's own stream (pw_stream) to the default sink, where a PipeWire daemon serves an
   audio sink: POSIX builds */
extern const AudioOutputDriver pipewireOutput;
/* WASAPI's shared-mode stream on the default device: Windows builds */
extern const AudioOutputDriver wasapiOutput;

/* under the output's lock, from its thread: renders frames device frames into out in the
   opened format; they are device frames outputFramesHanded() on. true while something plays
   or what played is not heard yet; false once the output may go idle (it is asked to
   through setIdle(true) from here) */
bool renderOutput(uint8_t* out, int32_t frames);
/* under the lock: device frames rendered so far */
int64_t outputFramesHanded();
/* under the lock: device frame `frame` was heard at monotonic ns (MonotonicClock.h), the device
   playing on from there (advancing) or not; readings older than the newest are ignored */
void reportClock(int64_t ns, double frame, bool advancing = true);
/* from any thread, under no lock or any: the output's device or server is gone (reported once
   it had opened; further reports are harmless). The engine holds its streams where they were
   heard then, closes the output from the logic thread and opens one again when it can */
void reportOutputLost();
/* from any thread, under no lock or any: the system's default device changed, so the output
   plays to a device the user no longer listens to. As a loss (the output is closed and one is
   opened again by the same choice), but the streams that were playing play on once the new
   output is taken, from where they were heard at the move */
void reportOutputMoved();
