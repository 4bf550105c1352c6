// The output clock's history and the device-to-source mapping of the audio engine. No SDL
// and no sound server here: times and rates come in as numbers, so the arithmetic is tested
// alone.
#include "AudioOutputClock.h"

#include <algorithm>

namespace {

template <typename Ring, typename Item>
void push(Ring& ring, const Item& item, int32_t slots) {
    ring.newest = ring.count == 0 ? 0 : (ring.newest + 1) % slots;
    ring.slots[static_cast<size_t>(ring.newest)] = item;
    ring.count = std::min(ring.count + 1, slots);
}

}  // namespace

void clearClock(ClockHistory& clock) {
    clock.count = 0;
    clock.newest = 0;
}

void addClockPoint(ClockHistory& clock, const ClockPoint& point) {
    if (clock.count > 0 && point.ns < clock.points[static_cast<size_t>(clock.newest)].ns) {
        return;
    }
    clock.newest = clock.count == 0 ? 0 : (clock.newest + 1) % kClockPoints;
    clock.points[static_cast<size_t>(clock.newest)] = point;
    clock.count = std::min(clock.count + 1, kClockPoints);
}

bool frameHeardAt(const ClockHistory& clock, int64_t ns, int32_t deviceRate, double& frame) {
    for (int32_t back = 0; back < clock.count; ++back) {
        const int32_t slot = (clock.newest - back + kClockPoints) % kClockPoints;
        const ClockPoint& point = clock.points[static_cast<size_t>(slot)];
        if (point.ns <= ns) {
            // A late reading must not let the estimate run past audio the device never got.
            const double since = point.advancing ? static_cast<double>(ns - point.ns) * 1e-9 * deviceRate : 0.0;
            frame = std::min(point.frame + since, static_cast<double>(point.handed));
            frame = std::max(frame, std::min(point.frame, static_cast<double>(point.handed)));
            return true;
        }
    }
    return false;
}

void clearAnchors(AnchorRing& ring) {
    ring.count = 0;
    ring.newest = 0;
    ring.overwritten = false;
    ring.overwrittenRun = 0;
}

void addAnchor(AnchorRing& ring, const OutputAnchor& anchor) {
    if (ring.count == kAnchorSlots) {
        // The oldest anchor makes room; runs only grow, so every earlier run is gone with it.
        ring.overwritten = true;
        ring.overwrittenRun = ring.slots[static_cast<size_t>((ring.newest + 1) % kAnchorSlots)].run;
    }
    push(ring, anchor, kAnchorSlots);
}

bool runStartOverwritten(const AnchorRing& ring, uint64_t run) {
    return ring.overwritten && run <= ring.overwrittenRun;
}

double sourceSampleAt(const AnchorRing& ring, double deviceFrame, uint64_t run, int64_t renderedBy,
                      double fallback) {
    const OutputAnchor* oldest = nullptr;
    double rendered = 0.0;  // the end of the newest anchor that counts
    for (int32_t back = 0; back < ring.count; ++back) {
        const int32_t slot = (ring.newest - back + kAnchorSlots) % kAnchorSlots;
        const OutputAnchor& anchor = ring.slots[static_cast<size_t>(slot)];
        if (anchor.run != run || anchor.renderedNs > renderedBy) {
            continue;
        }
        if (oldest == nullptr) {
            rendered = anchor.endSample;
        }
        if (static_cast<double>(anchor.deviceFrame) <= deviceFrame) {
            const double sample =
                anchor.sourceSample + (deviceFrame - static_cast<double>(anchor.deviceFrame)) * anchor.step;
            return std::min(sample, rendered);
        }
        oldest = &anchor;
    }
    // Before the run's first anchor the device was still playing what it had before the run
    // started. Before a later one, the anchors that said what it played are gone.
    return oldest != nullptr && !runStartOverwritten(ring, run) ? oldest->sourceSample : fallback;
}

void clearRuns(RunHistory& runs) {
    runs.count = 0;
    runs.newest = 0;
}

void addRun(RunHistory& runs, const RunStart& start) { push(runs, start, kRunSlots); }

const RunStart* runAt(const RunHistory& runs, int64_t ns) {
    for (int32_t back = 0; back < runs.count; ++back) {
        const int32_t slot = (runs.newest - back + kRunSlots) % kRunSlots;
        const RunStart& start = runs.slots[static_cast<size_t>(slot)];
        if (start.ns <= ns) {
            return &start;
        }
    }
    return nullptr;
}
