// The 32-slot byte queue between the window thread and the logic thread. One slot is
// always free, so it holds at most 31 bytes; a key meeting a full queue drops the oldest
// key whole (both bytes of an extended key). One lock around each access. Each key carries
// the moment it went down (monotonic nanoseconds, MonotonicClock.h; 0 when not known).
// Part of the window kit (platform/kit): may use the picture and the system twins, never the
// audio engine.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

inline constexpr int32_t kKeyQueueSlots = 32;

struct KeyQueue {
    std::mutex lock;
    std::array<uint8_t, kKeyQueueSlots> bytes{};
    std::array<int64_t, kKeyQueueSlots> stamps{};  // monotonic ns of each byte's key
    int32_t head = 0;          // next byte to read
    int32_t tail = 0;          // next slot to write
    bool midKey = false;       // the reader has taken an extended key's 0 but not its code
    int32_t droppedKeys = 0;   // keys lost to a full queue since creation (counts only)
    int64_t lastReadStamp = 0; // monotonic ns of the key whose byte was read last, 0 unknown
};

/* queues a character key (one byte, 1..255) that went down at stampNs (monotonic ns, 0 when
   not known); byte 0 would read as an extended key and is ignored */
void pushCharKey(KeyQueue& queue, uint8_t code, int64_t stampNs = 0);
/* queues an extended key: 0 followed by code (1..255; code 0 is ignored), stamped as above */
void pushExtendedKey(KeyQueue& queue, uint8_t code, int64_t stampNs = 0);
/* true when at least one byte waits */
bool keyWaiting(KeyQueue& queue);
/* next byte into byte, or false (byte untouched) when the queue is empty */
bool popKeyByte(KeyQueue& queue, uint8_t& byte);
/* monotonic ns at which the key of the byte popKeyByte gave last went down; 0 when not known
   or when nothing was read since the last clearKeys */
int64_t lastKeyStamp(KeyQueue& queue);
/* bytes waiting, 0..31 */
int32_t keyBytesWaiting(KeyQueue& queue);
/* empties the queue and forgets the last stamp */
void clearKeys(KeyQueue& queue);
