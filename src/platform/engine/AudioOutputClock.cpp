// The playing-frame estimate and the device-to-source mapping of the audio engine.
// No SDL here: ticks and rates come in as numbers, so the arithmetic is tested alone.
#include "AudioOutputClock.h"

#include <algorithm>
#include <cmath>

void clockCallback(DeviceClock& clock, uint64_t ticks, int32_t frames) {
    // The buffer being filled now is the one the device plays next; everything handed over
    // before it has been heard by the time this callback runs.
    clock.bufferStart = clock.framesHanded;
    clock.bufferTicks = ticks;
    clock.framesHanded += frames;
}

double playingFrame(DeviceClock& clock, uint64_t ticks, uint64_t ticksPerSecond,
                    int32_t deviceRate) {
    double frame = static_cast<double>(clock.bufferStart);
    if (ticks > clock.bufferTicks && ticksPerSecond > 0) {
        frame += static_cast<double>(ticks - clock.bufferTicks) / static_cast<double>(ticksPerSecond) *
                 deviceRate;
    }
    // A late callback must not let the estimate run past audio the device never got, and a
    // callback that came early must not move it back.
    frame = std::min(frame, static_cast<double>(clock.framesHanded));
    frame = std::max(frame, clock.lastEstimate);
    clock.lastEstimate = frame;
    return frame;
}

void clearAnchors(AnchorRing& ring) {
    ring.count = 0;
    ring.newest = 0;
}

void addAnchor(AnchorRing& ring, const OutputAnchor& anchor) {
    ring.newest = ring.count == 0 ? 0 : (ring.newest + 1) % kAnchorSlots;
    ring.slots[static_cast<size_t>(ring.newest)] = anchor;
    ring.count = std::min(ring.count + 1, kAnchorSlots);
}

double sourceSampleAt(const AnchorRing& ring, double deviceFrame, double fallback) {
    if (ring.count == 0) {
        return fallback;
    }
    const OutputAnchor* oldest = nullptr;
    for (int32_t back = 0; back < ring.count; ++back) {
        const int32_t slot = (ring.newest - back + kAnchorSlots) % kAnchorSlots;
        const OutputAnchor& anchor = ring.slots[static_cast<size_t>(slot)];
        if (static_cast<double>(anchor.deviceFrame) <= deviceFrame) {
            return anchor.sourceSample +
                   (deviceFrame - static_cast<double>(anchor.deviceFrame)) * anchor.step;
        }
        oldest = &anchor;
    }
    // The device is still playing what it had before the stream started or moved.
    return oldest->sourceSample;
}

void addHoldReading(OutputHold& hold, double heldFrames, int32_t bufferFrames) {
    if (!std::isfinite(heldFrames)) {
        return;
    }
    heldFrames = std::max(heldFrames, 0.0);
    if (hold.count > 0 && heldFrames <= hold.frames - bufferFrames) {
        hold.count = 0;
        hold.next = 0;
    }
    hold.readings[static_cast<size_t>(hold.next)] = heldFrames;
    hold.next = (hold.next + 1) % kHoldReadings;
    hold.count = std::min(hold.count + 1, kHoldReadings);
    double highest = 0.0;
    double second = 0.0;
    for (int32_t i = 0; i < hold.count; ++i) {
        const double reading = hold.readings[static_cast<size_t>(i)];
        if (reading > highest) {
            second = highest;
            highest = reading;
        } else if (reading > second) {
            second = reading;
        }
    }
    hold.frames = hold.count == 1 ? highest : second;
}
