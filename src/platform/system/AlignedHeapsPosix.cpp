// POSIX: glibc's allocator keeps an arena per thread already; nothing is replaced.
#include "AlignedHeaps.h"

int32_t alignedHeapCount() { return 0; }

int32_t alignedHeapOf(const void*) { return -1; }
