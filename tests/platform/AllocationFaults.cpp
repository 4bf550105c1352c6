// The replaced global operator new behind AllocationFaults.h; operator delete frees what it
// allocated with malloc.

#include "AllocationFaults.h"

#include <cstdlib>
#include <new>

std::atomic<AllocationFault> allocationFault{AllocationFault::none};
std::atomic<int64_t> allocationsLeft{0};
thread_local bool armingThread = false;

namespace {

bool refuseAllocation() {
    switch (allocationFault.load(std::memory_order_relaxed)) {
        case AllocationFault::none: return false;
        case AllocationFault::otherThreads: return !armingThread;
        case AllocationFault::countdown:
            // fetch_sub returns the value before the subtraction: with 2 left, two requests see 2
            // and 1 and are granted, and the third sees 0 and is refused, as are later ones.
            // Testing armingThread first keeps other threads from using up the countdown.
            return armingThread && allocationsLeft.fetch_sub(1, std::memory_order_relaxed) <= 0;
    }
    return false;
}

}  // namespace

void* operator new(size_t size) {
    if (refuseAllocation()) throw std::bad_alloc();
    // malloc(0) may return null, which would look like exhausted memory.
    void* place = std::malloc(size == 0 ? 1 : size);
    if (place == nullptr) throw std::bad_alloc();
    return place;
}

void operator delete(void* place) noexcept { std::free(place); }

void operator delete(void* place, size_t) noexcept { std::free(place); }
