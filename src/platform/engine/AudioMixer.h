// The engine's mixer, as the call shapes (AudioEngine.cpp) and the loader use it: a stream's
// runs, the sample heard now and at a past moment, waking the output. What an output calls of
// it (the render, the clock's readings) is outputs/AudioOutput.h. Internal to the engine.
// Part of the audio engine (platform/engine): may use the system twins, never the window kit.
#pragma once

#include <cstdint>
#include <memory>

#include "AudioDecoder.h"
#include "EngineState.h"

namespace engine_state {

/* a stream on audio in a free slot, stopped at 0; 0 when none is free or the resampler cannot
   be made (takes the output's lock) */
BassHandle createStream(std::shared_ptr<const DecodedAudio> audio, BassDword flags);

// The rest under the output's lock.
/* asks an idle output to run again */
void wakeOutput();
/* device frame being heard at ns, from the output's clock; never before an earlier answer */
double deviceFrameNow(int64_t ns);
/* starts a new run of the stream at sample, in the play state it has now */
void restartAt(EngineStream& stream, int64_t sample, int64_t ns);
/* source sample heard at device frame now; a stream whose last sample has been heard becomes
   stopped at its end here */
double heardSample(EngineStream& stream, double now, int64_t ns);
/* heardSample at the frame being heard at ns: the stream settled to now */
double settle(EngineStream& stream, int64_t ns);
/* the whole sample heard at ns (now), settled */
int64_t heardWholeSample(EngineStream& stream, int64_t ns);
/* the whole sample heard at past time ns by the runs and anchors valid then; -1 when the
   engine no longer remembers that time */
int64_t heardWholeSampleAt(const EngineStream& stream, int64_t ns);

}  // namespace engine_state
