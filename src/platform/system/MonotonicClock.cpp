// steady_clock is CLOCK_MONOTONIC in libstdc++ on POSIX, and the performance counter through
// winpthreads on Windows, so one file serves both systems.
#include "MonotonicClock.h"

#include <chrono>

int64_t monotonicNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
