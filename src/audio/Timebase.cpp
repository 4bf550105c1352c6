// Conversions between stream byte positions and CueTime, in the 32-bit signed arithmetic the
// rest of the program counts in. Products are formed in 64 bits and truncated to 32 on
// purpose, so a wrap is the defined two's-complement wrap rather than undefined overflow.
#include "Timebase.h"

int32_t lowPositionBits(int64_t position) {
    // Through uint32_t so that the narrowing is the defined modulo conversion.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(position)));
}

namespace {

// Signed 32-bit division truncating toward zero. A zero divisor (no usable timebase) gives 0,
// and INT32_MIN / -1 wraps like the hardware result instead of trapping.
int32_t divide(int32_t dividend, int32_t divisor) {
    if (divisor == 0) {
        return 0;
    }
    return lowPositionBits(int64_t{dividend} / divisor);
}

int32_t remainder(int32_t dividend, int32_t divisor) {
    if (divisor == 0) {
        return 0;
    }
    return lowPositionBits(int64_t{dividend} % divisor);
}

}  // namespace

CueTime positionToTime(const Timebase& timebase, int32_t p) {
    CueTime t;
    t.centiseconds =
        divide(lowPositionBits(int64_t{remainder(p, timebase.bytesPerSecond)} * 100), timebase.bytesPerSecond);
    t.hours = divide(p, timebase.bytesPerHour);
    int32_t r = lowPositionBits(int64_t{p} - int64_t{t.hours} * timebase.bytesPerHour);
    t.minutes = divide(r, timebase.bytesPerMinute);
    r = lowPositionBits(int64_t{r} - int64_t{t.minutes} * timebase.bytesPerMinute);
    t.seconds = divide(r, timebase.bytesPerSecond);
    return t;
}

int32_t timeToPosition(const Timebase& timebase, const CueTime& t) {
    const int32_t centiTerm = divide(lowPositionBits(int64_t{t.centiseconds} * timebase.bytesPerSecond), 100);
    return lowPositionBits(int64_t{t.hours} * timebase.bytesPerHour + int64_t{t.minutes} * timebase.bytesPerMinute +
                  int64_t{t.seconds} * timebase.bytesPerSecond + centiTerm);
}

// The byte position of t without the 32-bit wrap. Below 2^31 bytes it equals timeToPosition.
int64_t unwrappedPosition(const Timebase& timebase, const CueTime& t) {
    const int64_t perSecond = timebase.bytesPerSecond;
    return int64_t{t.hours} * perSecond * 3600 + int64_t{t.minutes} * perSecond * 60 + int64_t{t.seconds} * perSecond +
           int64_t{t.centiseconds} * perSecond / 100;
}

void repairEntry(const Timebase& timebase, SubtitleEntry& entry) {
    // Compared without the wrap: an entry that starts before the 2^31st byte and ends after
    // it would otherwise look reversed and lose its end.
    if (unwrappedPosition(timebase, entry.end) < unwrappedPosition(timebase, entry.start)) {
        entry.end = entry.start;
        stepTime(entry.end, 100);
    }
}

EntryPlace placeInEntry(const Timebase& timebase, const SubtitleEntry& entry, int32_t p) {
    if (p < timeToPosition(timebase, entry.start)) return EntryPlace::before;
    return p <= timeToPosition(timebase, entry.end) ? EntryPlace::inside : EntryPlace::after;
}
