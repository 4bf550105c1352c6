// Reading one file at given offsets, from several threads at once, without a shared file
// position. One twin per platform (PositionedReadPosix.cpp, PositionedReadWindows.cpp).
// Part of the system twins (platform/system): the operating system only; nothing of ours.
#pragma once

#include <cstddef>
#include <cstdint>

/* opens the file named by path (bytes as the program got them) for reading; its handle, or
   -1 when it cannot be opened */
intptr_t openForPositionedReads(const char* path);
/* reads up to size bytes at offset into buffer; the bytes read, 0 at the end, -1 on error */
int64_t readAt(intptr_t file, void* buffer, size_t size, int64_t offset);
/* the file's size in bytes, -1 when it cannot be told */
int64_t positionedFileSize(intptr_t file);
/* closes the handle; no-op for -1 */
void closePositionedReads(intptr_t file);
