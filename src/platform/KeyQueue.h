// The 32-slot byte queue between the window thread and the logic thread. One slot is
// always free; a key meeting a full queue drops the oldest key whole (both bytes of an
// extended key). One lock around each access.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

inline constexpr int32_t kKeyQueueSlots = 32;

struct KeyQueue {
    std::mutex lock;
    std::array<uint8_t, kKeyQueueSlots> bytes{};
    int32_t head = 0;  // next byte to read
    int32_t tail = 0;  // next slot to write
};

/* queues a character key (one byte) */
void pushCharKey(KeyQueue& queue, uint8_t code);
/* queues an extended key: 0 followed by code */
void pushExtendedKey(KeyQueue& queue, uint8_t code);
bool keyWaiting(KeyQueue& queue);
/* next byte, or returns false when the queue is empty */
bool popKeyByte(KeyQueue& queue, uint8_t& byte);
