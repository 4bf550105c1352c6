// The C runtime's aligned allocation on Windows, which FFmpeg takes all its memory from.
// Part of the system twins (platform/system): the operating system only; nothing of ours.
#pragma once

#include <cstdint>

/* how many heaps the aligned allocations are spread over by thread (Windows: _aligned_malloc,
   _aligned_realloc and _aligned_free are replaced; 0 on POSIX, where nothing is replaced) */
int32_t alignedHeapCount();

/* the heap the block at pointer (from _aligned_malloc or _aligned_realloc) was taken from,
   0 to alignedHeapCount() - 1; -1 on POSIX */
int32_t alignedHeapOf(const void* pointer);
