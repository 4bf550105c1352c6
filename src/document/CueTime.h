// The time of a subtitle boundary, 1/100 s resolution, always in normal form
// (minutes and seconds 0..59, centiseconds 0..99, hours 0 and up).
#pragma once

#include <cstdint>

struct CueTime {
    int32_t hours = 0;
    int32_t minutes = 0;       // 0..59
    int32_t seconds = 0;       // 0..59
    int32_t centiseconds = 0;  // 0..99
    bool operator==(const CueTime&) const = default;
};

/* moves t by step centiseconds, the step cut to -100..100; never below the zero time */
void stepTime(CueTime& t, int32_t step);
