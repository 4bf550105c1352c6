// Stream byte positions are the program's measure of playback time. The timebase turns a
// stream format into bytes per second, minute and hour, turns positions into CueTime and
// back, and compares times as positions. Every such rule lives in Timebase.cpp, under the
// one comment there that states which products wrap and where.
#pragma once

#include <cstdint>

#include "CueTime.h"
#include "SubtitleTable.h"

struct Timebase {
    int32_t bytesPerSecond = 0;  // channels * bytes per sample * frequency, 32-bit product
    int32_t bytesPerMinute = 0;  // bytesPerSecond * 60, 32-bit product
    int32_t bytesPerHour = 0;    // bytesPerMinute * 60, 32-bit product
};

/* the low 32 bits of value as the signed 32-bit value they spell: a 32-bit product formed in
   64 bits, wrapped on purpose */
int32_t wrapToInt32(int64_t value);
/* the timebase of frequency (Hz) samples a second of channels * bytesPerSample bytes */
Timebase timebaseFor(int32_t frequency, int32_t channels, int32_t bytesPerSample);
/* the CueTime of byte position p, truncating signed divisions (0:00:00.00 without a
   timebase, where a divisor is 0); for every p of 32 bits exactly the 32-bit result, hours
   cut to 32 bits only past 2^31 of them */
CueTime positionToTime(const Timebase& timebase, int64_t p);
/* the byte position of t, not wrapped: below 2^31 the 32-bit result; the centisecond term
   truncates (its product with bytesPerSecond wraps in 32 bits as ever) */
int64_t timeToPosition(const Timebase& timebase, const CueTime& t);
enum class EntryPlace { before, inside, after };
/* where byte position p stands against entry, compared as stream positions, not as times:
   before its start, inside (both bounds inclusive) or after its end */
EntryPlace placeInEntry(const Timebase& timebase, const SubtitleEntry& entry, int64_t p);
/* an end strictly before its start (as positions, compared without the 32-bit wrap)
   becomes the start plus 1 s */
void repairEntry(const Timebase& timebase, SubtitleEntry& entry);
