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

// One buffer per anchor; 16 cover far more than the device ever has queued.
inline constexpr int32_t kAnchorSlots = 16;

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
