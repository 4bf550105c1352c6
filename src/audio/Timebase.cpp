// The rules between stream byte positions and CueTime, all of them here:
// - bytesPerSecond = channels * bytes per sample * frequency, bytesPerMinute = bytesPerSecond
//   * 60 and bytesPerHour = bytesPerMinute * 60 are 32-bit products: each wraps (formed in 64
//   bits, cut to 32 on purpose), bytesPerHour first, once bytesPerSecond passes 596523.
// - positionToTime divides truncating toward zero: for a position of 32 bits exactly the
//   32-bit arithmetic; longer positions give their true times, hours cut to 32 bits only
//   past 2^31 of them. (p mod bytesPerSecond) * 100 is a 32-bit product.
// - timeToPosition sums hours * bytesPerHour, minutes * bytesPerMinute and seconds *
//   bytesPerSecond in 64 bits (so past 2^31 bytes the position is not wrapped), plus the
//   centisecond term centiseconds * bytesPerSecond div 100, whose product is a 32-bit one.
// - placeInEntry compares with timeToPosition; repairEntry compares positions formed from
//   bytesPerSecond alone in 64 bits, so that a wrapped field cannot make an end look reversed.
#include "Timebase.h"

int32_t wrapToInt32(int64_t value) {
    // Through uint32_t so that the narrowing is the defined modulo conversion.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

Timebase timebaseFor(int32_t frequency, int32_t channels, int32_t bytesPerSample) {
    Timebase timebase;
    timebase.bytesPerSecond = wrapToInt32(wrapToInt32(int64_t{channels} * bytesPerSample) * int64_t{frequency});
    timebase.bytesPerMinute = wrapToInt32(int64_t{timebase.bytesPerSecond} * 60);
    timebase.bytesPerHour = wrapToInt32(int64_t{timebase.bytesPerMinute} * 60);
    return timebase;
}

namespace {

// Signed 32-bit division truncating toward zero. A zero divisor (no usable timebase) gives 0,
// and INT32_MIN / -1 wraps like the hardware result instead of trapping.
int32_t divide(int32_t dividend, int32_t divisor) {
    if (divisor == 0) {
        return 0;
    }
    return wrapToInt32(int64_t{dividend} / divisor);
}

// The same on a 64-bit dividend: the quotient, and what is left of the dividend after it.
// For a dividend of 32 bits both equal the 32-bit results (the remainder of INT32_MIN / -1
// is 0 either way), so the steps of positionToTime stay those of the 32-bit arithmetic.
int64_t quotient(int64_t dividend, int32_t divisor) { return divisor == 0 ? 0 : dividend / divisor; }
int64_t rest(int64_t dividend, int32_t divisor) { return divisor == 0 ? dividend : dividend % divisor; }

}  // namespace

CueTime positionToTime(const Timebase& timebase, int64_t p) {
    const int32_t perSecond = timebase.bytesPerSecond;
    CueTime t;
    // |p mod perSecond| < 2^31, so the centisecond product wraps exactly as the 32-bit one.
    const int64_t inSecond = perSecond == 0 ? 0 : p % perSecond;
    t.centiseconds = divide(wrapToInt32(inSecond * 100), perSecond);
    t.hours = wrapToInt32(quotient(p, timebase.bytesPerHour));
    const int64_t inHour = rest(p, timebase.bytesPerHour);
    t.minutes = wrapToInt32(quotient(inHour, timebase.bytesPerMinute));
    t.seconds = wrapToInt32(quotient(rest(inHour, timebase.bytesPerMinute), perSecond));
    return t;
}

int64_t timeToPosition(const Timebase& timebase, const CueTime& t) {
    const int32_t centiTerm = divide(wrapToInt32(int64_t{t.centiseconds} * timebase.bytesPerSecond), 100);
    return int64_t{t.hours} * timebase.bytesPerHour + int64_t{t.minutes} * timebase.bytesPerMinute +
           int64_t{t.seconds} * timebase.bytesPerSecond + centiTerm;
}

// The byte position of t from bytesPerSecond alone, so that no wrapped field can make an end
// look reversed.
int64_t unwrappedPosition(const Timebase& timebase, const CueTime& t) {
    const int64_t perSecond = timebase.bytesPerSecond;
    return int64_t{t.hours} * perSecond * 3600 + int64_t{t.minutes} * perSecond * 60 + int64_t{t.seconds} * perSecond +
           int64_t{t.centiseconds} * perSecond / 100;
}

void repairEntry(const Timebase& timebase, SubtitleEntry& entry) {
    if (unwrappedPosition(timebase, entry.end) < unwrappedPosition(timebase, entry.start)) {
        entry.end = entry.start;
        stepTime(entry.end, 100);
    }
}

EntryPlace placeInEntry(const Timebase& timebase, const SubtitleEntry& entry, int64_t p) {
    if (p < timeToPosition(timebase, entry.start)) return EntryPlace::before;
    return p <= timeToPosition(timebase, entry.end) ? EntryPlace::inside : EntryPlace::after;
}
