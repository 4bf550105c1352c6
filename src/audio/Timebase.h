// Stream byte positions are the program's measure of playback time. The timebase converts
// them to and from CueTime in 32-bit signed arithmetic that wraps as defined (products are
// formed in 64 bits and truncated on purpose).
#pragma once

#include <cstdint>

#include "CueTime.h"
#include "SubtitleTable.h"

struct Timebase {
    int32_t bytesPerSecond = 0;  // channels * bytes per sample * frequency
    int32_t bytesPerMinute = 0;  // bytesPerSecond * 60, 32-bit product
    int32_t bytesPerHour = 0;    // bytesPerMinute * 60, 32-bit product
};

/* the low 32 bits of a 64-bit value (a byte position, a product), as the signed 32-bit value
   they spell */
int32_t lowPositionBits(int64_t position);
/* the CueTime of byte position p, truncating signed divisions (0:00:00.00 without a
   timebase, where a divisor is 0) */
CueTime positionToTime(const Timebase& timebase, int32_t p);
/* the byte position of t, wrapping in 32 bits; the centisecond term truncates */
int32_t timeToPosition(const Timebase& timebase, const CueTime& t);
enum class EntryPlace { before, inside, after };
/* where byte position p stands against entry, compared as 32-bit stream positions, not as
   times: before its start, inside (both bounds inclusive) or after its end */
EntryPlace placeInEntry(const Timebase& timebase, const SubtitleEntry& entry, int32_t p);
/* an end strictly before its start (as positions, compared without the 32-bit wrap)
   becomes the start plus 1 s */
void repairEntry(const Timebase& timebase, SubtitleEntry& entry);
