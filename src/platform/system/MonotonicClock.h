// The one clock that stamps events across threads and parts: the window kit stamps keys with
// it and the audio engine answers what was heard at such a stamp. Not a wall clock.
// Part of the system twins (platform/system): the operating system only; nothing of ours.
#pragma once

#include <cstdint>

/* nanoseconds on the system's monotonic clock (CLOCK_MONOTONIC on POSIX, the performance
   counter on Windows); never goes back; any thread */
int64_t monotonicNanoseconds();
