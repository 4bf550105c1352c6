// Where the listener is, now and up to a second back: the output's clock as a history of
// points (device frame heard at a monotonic time), the anchors that map device frames back to
// a stream's source samples across rate changes, and the runs that seeks, plays and pauses
// start. Plain arithmetic on records; the engine owns them and holds the output's lock.
// Part of the audio engine (platform/engine): may use the system twins, never the window kit.
#pragma once

#include <array>
#include <cstdint>

// One reading of the output's clock. Between readings the device plays on at its rate, and
// never past what it had been handed.
struct ClockPoint {
    int64_t ns = 0;      // monotonic nanoseconds (MonotonicClock.h)
    double frame = 0.0;  // device frame heard at ns
    int64_t handed = 0;  // device frames handed to the output by ns
    bool advancing = true;  // false: the device was not playing (stopped, starting, starved)
};

// An SDL callback every 23 ms, a sound server's request every few ms and a reading at every
// position asked: 512 points cover well over the 100 ms a mark may look back.
inline constexpr int32_t kClockPoints = 512;

struct ClockHistory {
    std::array<ClockPoint, kClockPoints> points{};
    int32_t count = 0;   // points held, 0..kClockPoints
    int32_t newest = 0;  // slot of the newest point when count > 0
};

void clearClock(ClockHistory& clock);
/* adds a reading; one older than the newest point is ignored (the clock never goes back) */
void addClockPoint(ClockHistory& clock, const ClockPoint& point);
/* device frame heard at ns by the newest point at or before ns: its frame plus the time since
   at deviceRate Hz when it was advancing, never beyond the frames handed by then. false (frame untouched) when
   no point is that old. */
bool frameHeardAt(const ClockHistory& clock, int64_t ns, int32_t deviceRate, double& frame);

struct OutputAnchor {
    int64_t deviceFrame = 0;    // first device frame of a rendered chunk
    double sourceSample = 0.0;  // source position rendered at that frame, samples
    double step = 1.0;          // source samples per device frame within the chunk
    double endSample = 0.0;     // source position just past the chunk, samples
    uint64_t run = 0;           // the stream's run the chunk belongs to
    int64_t renderedNs = 0;     // monotonic nanoseconds when it was rendered
};

// One chunk per anchor; 128 cover far more than a device or a sound server ever has queued
// (1.5 s of 512-frame chunks at 44.1 kHz).
inline constexpr int32_t kAnchorSlots = 128;

struct AnchorRing {
    std::array<OutputAnchor, kAnchorSlots> slots{};
    int32_t count = 0;   // anchors held, 0..kAnchorSlots
    int32_t newest = 0;  // slot of the newest anchor when count > 0
    bool overwritten = false;     // an anchor has been overwritten since the ring was cleared
    uint64_t overwrittenRun = 0;  // the run of the newest anchor overwritten
};

void clearAnchors(AnchorRing& ring);
/* adds the anchor of the next chunk; device frames and runs must not decrease from anchor
   to anchor */
void addAnchor(AnchorRing& ring, const OutputAnchor& anchor);
/* true when the ring no longer holds where run began: an anchor of it, or of a later run,
   has been overwritten */
bool runStartOverwritten(const AnchorRing& ring, uint64_t run);
/* source sample heard at deviceFrame by the anchors of run rendered at or before renderedBy
   (ns): the newest such anchor at or before the frame, never beyond what they rendered;
   before the oldest of them its own sample while it is the run's first, fallback once the
   run's first has been overwritten; with none of them fallback */
double sourceSampleAt(const AnchorRing& ring, double deviceFrame, uint64_t run, int64_t renderedBy,
                      double fallback);

// Where a stream restarted: every play, pause, seek, stop and start of the output, and the
// run to the end, begins a run from one exact sample.
struct RunStart {
    int64_t ns = 0;         // monotonic nanoseconds
    uint64_t run = 0;       // the run's number; anchors rendered for it carry it
    int64_t sample = 0;     // where it starts (the exact position while it does not play)
    bool playing = false;   // rendering from sample on; false: held there
};

inline constexpr int32_t kRunSlots = 32;

struct RunHistory {
    std::array<RunStart, kRunSlots> slots{};
    int32_t count = 0;
    int32_t newest = 0;
};

void clearRuns(RunHistory& runs);
/* adds a run; ns must not decrease */
void addRun(RunHistory& runs, const RunStart& start);
/* the newest run started at or before ns; null when none held is that old */
const RunStart* runAt(const RunHistory& runs, int64_t ns);
