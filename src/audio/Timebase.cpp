// The rules between stream byte positions and CueTime, all of them here, and exact:
// - bytesPerSecond = channels * bytes per sample * frequency, bytesPerMinute = bytesPerSecond
//   * 60, bytesPerHour = bytesPerMinute * 60, formed in 128 bits and kept in 64; a format
//   whose bytes per hour do not fit (over 2.5e15 bytes a second) has no timebase (all 0).
// - positionToTime divides truncating toward zero; every quotient fits its field except the
//   hours, which are cut to 32 bits (the one wrap left) only past 2^31 of them (minutes and
//   seconds too in a timebase whose fields are not each other's multiples of 60).
// - A time's position is hours * bytesPerHour + minutes * bytesPerMinute + seconds *
//   bytesPerSecond + (centiseconds * bytesPerSecond) div 100, truncating, formed in 128 bits:
//   every time of 32-bit fields has its exact position there. Comparisons (placeInEntry,
//   repairEntry) use it whole; timeToPosition and shiftedPosition clamp it to 64 bits, where
//   only times past any stream's end (2^63 bytes) lose their exactness.
// Wherever 32-bit products of these would not wrap (bytesPerSecond at most 596523, positions
// below 2^31, centisecond products below 2^31), every result equals the 32-bit arithmetic's.
#include "Timebase.h"

#include <limits>

namespace {

using Wide = __int128;  // products of a 32-bit field and a 64-bit rate, up to 2^95

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

int64_t clamped(Wide value) {
    if (value > kMax) return kMax;
    if (value < kMin) return kMin;
    return static_cast<int64_t>(value);
}

// Division truncating toward zero, the quotient and what is left of the dividend after it.
// A zero divisor (no usable timebase) gives a quotient of 0; -1 (a rate of -1 byte a second
// at most) is taken apart, as kMin / -1 does not fit.
int64_t quotient(int64_t dividend, int64_t divisor) {
    if (divisor == 0) return 0;
    if (divisor == -1) return static_cast<int64_t>(0 - static_cast<uint64_t>(dividend));  // wraps kMin only
    return dividend / divisor;
}
int64_t rest(int64_t dividend, int64_t divisor) {
    if (divisor == 0) return dividend;
    if (divisor == -1) return 0;
    return dividend % divisor;
}

// The exact byte position of t moved by seconds.
Wide exactPosition(const Timebase& timebase, const CueTime& t, int32_t seconds) {
    const Wide perSecond = timebase.bytesPerSecond;
    return Wide{t.hours} * timebase.bytesPerHour + Wide{t.minutes} * timebase.bytesPerMinute +
           (Wide{t.seconds} + seconds) * perSecond + Wide{t.centiseconds} * perSecond / 100;
}

}  // namespace

int32_t wrapToInt32(int64_t value) {
    // Through uint32_t so that the narrowing is the defined modulo conversion.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

Timebase timebaseFor(int32_t frequency, int32_t channels, int32_t bytesPerSample) {
    const Wide perSecond = Wide{channels} * bytesPerSample * frequency;
    const Wide perHour = perSecond * 3600;
    if (perHour > kMax || perHour < kMin) return Timebase{};
    return Timebase{.bytesPerSecond = static_cast<int64_t>(perSecond),
                    .bytesPerMinute = static_cast<int64_t>(perSecond * 60),
                    .bytesPerHour = static_cast<int64_t>(perHour)};
}

CueTime positionToTime(const Timebase& timebase, int64_t p) {
    const int64_t perSecond = timebase.bytesPerSecond;
    CueTime t;
    if (perSecond != 0) {
        // |p mod perSecond| < |perSecond|, so the quotient is below 100 in magnitude.
        t.centiseconds = static_cast<int32_t>(Wide{rest(p, perSecond)} * 100 / perSecond);
    }
    t.hours = wrapToInt32(quotient(p, timebase.bytesPerHour));
    const int64_t inHour = rest(p, timebase.bytesPerHour);
    t.minutes = wrapToInt32(quotient(inHour, timebase.bytesPerMinute));
    t.seconds = wrapToInt32(quotient(rest(inHour, timebase.bytesPerMinute), perSecond));
    return t;
}

int64_t timeToPosition(const Timebase& timebase, const CueTime& t) {
    return clamped(exactPosition(timebase, t, 0));
}

int64_t shiftedPosition(const Timebase& timebase, const CueTime& t, int32_t seconds) {
    return clamped(exactPosition(timebase, t, seconds));
}

void repairEntry(const Timebase& timebase, SubtitleEntry& entry) {
    if (exactPosition(timebase, entry.end, 0) < exactPosition(timebase, entry.start, 0)) {
        entry.end = entry.start;
        stepTime(entry.end, 100);
    }
}

EntryPlace placeInEntry(const Timebase& timebase, const SubtitleEntry& entry, int64_t p) {
    if (p < exactPosition(timebase, entry.start, 0)) return EntryPlace::before;
    return p <= exactPosition(timebase, entry.end, 0) ? EntryPlace::inside : EntryPlace::after;
}
