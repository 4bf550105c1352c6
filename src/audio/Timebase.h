// Stream byte positions are the program's measure of playback time. The timebase turns a
// stream format into bytes per second, minute and hour, turns positions into CueTime and
// back, and compares times as positions. Every such rule lives in Timebase.cpp, under the
// one comment there that states them; all of them are exact at every rate and time.
#pragma once

#include <cstdint>

#include "CueTime.h"
#include "SubtitleTable.h"

struct Timebase {
    int64_t bytesPerSecond = 0;  // channels * bytes per sample * frequency, exact
    int64_t bytesPerMinute = 0;  // bytesPerSecond * 60, exact
    int64_t bytesPerHour = 0;    // bytesPerMinute * 60, exact
};

/* the low 32 bits of value as the signed 32-bit value they spell: a 32-bit product formed in
   64 bits, wrapped on purpose */
int32_t wrapToInt32(int64_t value);
/* the timebase of frequency (Hz) samples a second of channels * bytesPerSample bytes; no
   timebase (all 0) for a format whose bytes per hour do not fit in 64 bits */
Timebase timebaseFor(int32_t frequency, int32_t channels, int32_t bytesPerSample);
/* the CueTime of byte position p, truncating signed divisions (0:00:00.00 without a
   timebase, where a divisor is 0); hours cut to 32 bits only past 2^31 of them */
CueTime positionToTime(const Timebase& timebase, int64_t p);
/* the byte position of t (the centisecond term truncating), exact; a position beyond the
   64-bit range is clamped to it */
int64_t timeToPosition(const Timebase& timebase, const CueTime& t);
/* the byte position of t moved by seconds whole seconds, exact, clamped as timeToPosition */
int64_t shiftedPosition(const Timebase& timebase, const CueTime& t, int32_t seconds);
enum class EntryPlace { before, inside, after };
/* where byte position p stands against entry, compared as exact stream positions, not as
   times: before its start, inside (both bounds inclusive) or after its end */
EntryPlace placeInEntry(const Timebase& timebase, const SubtitleEntry& entry, int64_t p);
/* an end strictly before its start (compared as exact stream positions) becomes the start
   plus 1 s */
void repairEntry(const Timebase& timebase, SubtitleEntry& entry);
