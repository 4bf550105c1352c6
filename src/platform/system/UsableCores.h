// How many processors this process may run on: its CPU affinity, which taskset, a container's
// CPU set or a job object can make smaller than the machine's count. One twin per platform
// (UsableCoresPosix.cpp, UsableCoresWindows.cpp); it neither counts nor limits threads.
// Part of the system twins (platform/system): the operating system only; nothing of ours.
#pragma once

#include <cstdint>

/* processors the calling thread's process may run on now (on POSIX: the calling thread's
   affinity, which threads it starts inherit); at least 1 */
int32_t usableCores();
