// Windows: FFmpeg's av_malloc, av_realloc and av_free are _aligned_malloc, _aligned_realloc and
// _aligned_free, and FFmpeg allocates and frees several blocks for every packet and frame it
// passes on. The C runtime takes them all from one heap behind one lock; with eight decoding
// threads that lock is contended all the time (under wine 8 a futex wait each time: a 60-minute
// MP3 decoded in 8 segments took longer than in 1). So these three are replaced: each thread
// allocates from one of several heaps, chosen by its thread id, and each block records its
// heap, so a block freed on another thread goes back to the heap it came from.
//
// The replacement takes effect through the import pointers the callers use
// (__imp__aligned_malloc ...: FFmpeg's and libstdc++'s headers declare the functions
// dllimport); the build asks the linker for them (-Wl,--undefined), so this file is linked in
// before the C runtime's import library would supply them. Every block these three hand out
// is also freed by them: nothing else in the C runtime returns an _aligned_malloc block.
#include "AlignedHeaps.h"

#include <windows.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace {

constexpr int32_t kHeapCount = 16;
constexpr uint32_t kBlockMark = 0x42726576u;

HANDLE heaps[kHeapCount];
INIT_ONCE heapsMade = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK makeHeaps(PINIT_ONCE, PVOID, PVOID*) {
    for (HANDLE& heap : heaps) {
        heap = HeapCreate(0, 0, 0);
        if (heap == nullptr) heap = GetProcessHeap();
    }
    return TRUE;
}

// Stored just below every block handed out.
struct BlockHeader {
    void* raw;        // what HeapAlloc returned
    size_t size;      // bytes asked for
    uint32_t heap;    // index into heaps
    uint32_t mark;    // kBlockMark: a block of these functions
};

int32_t heapOfThisThread() {
    // Thread ids are multiples of four; consecutive threads get consecutive heaps.
    return static_cast<int32_t>((GetCurrentThreadId() >> 2) % kHeapCount);
}

BlockHeader* headerOf(const void* block) {
    return reinterpret_cast<BlockHeader*>(const_cast<void*>(block)) - 1;
}

void* allocate(size_t size, size_t alignment) {
    if (alignment == 0 || (alignment & (alignment - 1)) != 0) {
        errno = EINVAL;
        return nullptr;
    }
    if (alignment < alignof(BlockHeader)) alignment = alignof(BlockHeader);
    const size_t extra = sizeof(BlockHeader) + alignment - 1;
    if (size > SIZE_MAX - extra) {
        errno = ENOMEM;
        return nullptr;
    }
    InitOnceExecuteOnce(&heapsMade, makeHeaps, nullptr, nullptr);
    const int32_t index = heapOfThisThread();
    void* raw = HeapAlloc(heaps[index], 0, size + extra);
    if (raw == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw) + sizeof(BlockHeader);
    void* block = reinterpret_cast<void*>((start + alignment - 1) & ~(uintptr_t{alignment} - 1));
    *headerOf(block) = BlockHeader{raw, size, static_cast<uint32_t>(index), kBlockMark};
    return block;
}

void release(void* block) {
    if (block == nullptr) return;
    const BlockHeader header = *headerOf(block);
    HeapFree(heaps[header.heap], 0, header.raw);
}

void* reallocate(void* block, size_t size, size_t alignment) {
    if (block == nullptr) return allocate(size, alignment);
    if (size == 0) {
        release(block);
        return nullptr;
    }
    void* moved = allocate(size, alignment);
    if (moved == nullptr) return nullptr;  // the old block stays as it was
    const size_t old = headerOf(block)->size;
    std::memcpy(moved, block, old < size ? old : size);
    release(block);
    return moved;
}

}  // namespace

extern "C" {
// What the callers' import references resolve to.
void* (*__imp__aligned_malloc)(size_t, size_t) = allocate;
void* (*__imp__aligned_realloc)(void*, size_t, size_t) = reallocate;
void (*__imp__aligned_free)(void*) = release;
}

int32_t alignedHeapCount() { return kHeapCount; }

int32_t alignedHeapOf(const void* pointer) {
    const BlockHeader* header = headerOf(pointer);
    return header->mark == kBlockMark ? static_cast<int32_t>(header->heap) : -1;
}
