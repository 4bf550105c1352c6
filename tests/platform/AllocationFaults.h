// Allocation faults for the test program that links AllocationFaults.cpp, which replaces the
// global operator new: while armed, it refuses (std::bad_alloc) every request from threads other
// than the one that armed it, or the requests of the arming thread once a countdown runs out.
// Requests made through malloc (FFmpeg's own) are never refused.
#pragma once

#include <atomic>
#include <cstdint>

enum class AllocationFault : int32_t { none, otherThreads, countdown };

extern std::atomic<AllocationFault> allocationFault;  // set by the arming thread
extern std::atomic<int64_t> allocationsLeft;          // countdown: requests still granted
extern thread_local bool armingThread;                // true on the thread that arms faults
