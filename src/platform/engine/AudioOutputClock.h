// Where the listener is: the device frame playing now, estimated from the audio callback's
// clock, and the anchors that map device frames back to a stream's source samples across
// rate changes. Plain arithmetic on records; the engine owns them and holds the lock.
#pragma once

#include <array>
#include <cstdint>

struct DeviceClock {
    int64_t framesHanded = 0;      // device frames given to the device so far
    int64_t bufferStart = 0;       // device frame of the first frame of the last buffer
    uint64_t bufferTicks = 0;      // performance counter when the last buffer was filled
    double lastEstimate = 0.0;     // device frames; estimates never go below it
};

/* records a callback at ticks that hands over frames device frames */
void clockCallback(DeviceClock& clock, uint64_t ticks, int32_t frames);
/* device frame heard at ticks: the last buffer's start plus the time since it was filled,
   never beyond the frames handed over and never before an earlier estimate */
double playingFrame(DeviceClock& clock, uint64_t ticks, uint64_t ticksPerSecond,
                    int32_t deviceRate);

struct OutputAnchor {
    int64_t deviceFrame = 0;    // first device frame of a buffer
    double sourceSample = 0.0;  // source position rendered at that frame, samples
    double step = 1.0;          // source samples per device frame within the buffer
};

// One buffer per anchor; 64 cover far more than a device or a sound server ever has queued
// (1.5 s of 1024-frame buffers at 44.1 kHz).
inline constexpr int32_t kAnchorSlots = 64;

struct AnchorRing {
    std::array<OutputAnchor, kAnchorSlots> slots{};
    int32_t count = 0;   // anchors held, 0..kAnchorSlots
    int32_t newest = 0;  // slot of the newest anchor when count > 0
};

void clearAnchors(AnchorRing& ring);
/* adds the anchor of the next buffer; device frames must increase from anchor to anchor */
void addAnchor(AnchorRing& ring, const OutputAnchor& anchor);
/* source sample rendered at deviceFrame by the newest anchor at or before it; before the
   oldest anchor its own sample, with no anchors fallback */
double sourceSampleAt(const AnchorRing& ring, double deviceFrame, double fallback);

// Audio held after the output that the clock's estimate does not see: what a sound server
// keeps of the stream once SDL has handed it over (its buffer and its sink). SDL hands each
// buffer over in pieces as the server asks for them, so a reading taken between two pieces
// falls short of the hold by up to a piece, and one taken just after a piece has it whole:
// the hold is the upper edge of the recent readings, less the single highest, which may be
// a stray. A reading a buffer or more below that edge means the server now holds less (it
// drained what it had at the start, or moved the stream), and starts the readings afresh.
inline constexpr int32_t kHoldReadings = 6;

struct OutputHold {
    std::array<double, kHoldReadings> readings{};  // device frames, the newest kept
    int32_t count = 0;    // readings held, 0..kHoldReadings
    int32_t next = 0;     // slot the next reading takes
    double frames = 0.0;  // device frames to take off the playing-frame estimate, >= 0
};

/* takes a reading: the server held heldFrames device frames not yet heard; bufferFrames is
   the device buffer. A reading that is not a number is ignored. */
void addHoldReading(OutputHold& hold, double heldFrames, int32_t bufferFrames);
