// stepTime: the only arithmetic on CueTime. Steps are small (at most one second either
// way), so one carry or borrow per field is all that can happen.
#include "CueTime.h"

namespace {

bool isZero(const CueTime& t) {
    return t.hours == 0 && t.minutes == 0 && t.seconds == 0 && t.centiseconds == 0;
}

}  // namespace

void stepTime(CueTime& t, int32_t step) {
    if (step >= 0) {
        if (step > 100) step = 100;
        t.centiseconds += step;
        if (t.centiseconds >= 100) {
            t.centiseconds %= 100;
            if (++t.seconds == 60) {
                t.seconds = 0;
                if (++t.minutes == 60) {
                    t.minutes = 0;
                    // Hours have no upper limit; wrap on purpose rather than overflow.
                    t.hours = static_cast<int32_t>((static_cast<int64_t>(t.hours) + 1) & 0x7FFFFFFF);
                }
            }
        }
        return;
    }
    if (isZero(t)) return;
    if (step < -100) step = -100;
    t.centiseconds += step;
    if (t.centiseconds >= 0) return;
    t.centiseconds += 100;
    if (t.hours == 0 && t.minutes == 0 && t.seconds == 0) {
        t.centiseconds = 0;  // nothing to borrow from: the time stops at zero
        return;
    }
    if (--t.seconds < 0) {
        t.seconds = 59;
        if (--t.minutes < 0) {
            t.minutes = 59;
            --t.hours;
        }
    }
}
