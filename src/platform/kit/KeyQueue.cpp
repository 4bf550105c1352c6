// The key queue as a ring of 32 bytes. An extended key is written as its two bytes under
// one lock, so the reader never sees half of a key that is still being written; the oldest
// key is dropped whole to make room.
#include "KeyQueue.h"

namespace {

int32_t used(const KeyQueue& q) {
    return (q.tail - q.head + kKeyQueueSlots) % kKeyQueueSlots;
}

int32_t keyLengthAt(const KeyQueue& q, int32_t index) {
    return q.bytes[static_cast<size_t>(index)] == 0 ? 2 : 1;
}

// Drops the oldest whole key. When the reader has already taken an extended key's 0, the
// head is that key's code byte: it must still reach the reader, so the key after it goes
// and the code byte moves up into its last slot.
void dropOldest(KeyQueue& q) {
    if (q.midKey) {
        const int32_t next = (q.head + 1) % kKeyQueueSlots;
        const int32_t length = keyLengthAt(q, next);
        const int32_t newHead = (q.head + length) % kKeyQueueSlots;
        q.bytes[static_cast<size_t>(newHead)] = q.bytes[static_cast<size_t>(q.head)];
        q.stamps[static_cast<size_t>(newHead)] = q.stamps[static_cast<size_t>(q.head)];
        q.head = newHead;
    } else {
        q.head = (q.head + keyLengthAt(q, q.head)) % kKeyQueueSlots;
    }
    ++q.droppedKeys;
}

void push(KeyQueue& q, const uint8_t* bytes, int32_t count, int64_t stampNs) {
    std::lock_guard<std::mutex> guard(q.lock);
    while (kKeyQueueSlots - 1 - used(q) < count) dropOldest(q);
    for (int32_t i = 0; i < count; ++i) {
        q.bytes[static_cast<size_t>(q.tail)] = bytes[i];
        q.stamps[static_cast<size_t>(q.tail)] = stampNs;
        q.tail = (q.tail + 1) % kKeyQueueSlots;
    }
}

}  // namespace

void pushCharKey(KeyQueue& queue, uint8_t code, int64_t stampNs) {
    if (code == 0) return;
    push(queue, &code, 1, stampNs);
}

void pushExtendedKey(KeyQueue& queue, uint8_t code, int64_t stampNs) {
    if (code == 0) return;
    const uint8_t bytes[2] = {0, code};
    push(queue, bytes, 2, stampNs);
}

bool keyWaiting(KeyQueue& queue) {
    std::lock_guard<std::mutex> guard(queue.lock);
    return queue.head != queue.tail;
}

bool popKeyByte(KeyQueue& queue, uint8_t& byte) {
    std::lock_guard<std::mutex> guard(queue.lock);
    if (queue.head == queue.tail) return false;
    byte = queue.bytes[static_cast<size_t>(queue.head)];
    queue.lastReadStamp = queue.stamps[static_cast<size_t>(queue.head)];
    queue.head = (queue.head + 1) % kKeyQueueSlots;
    queue.midKey = !queue.midKey && byte == 0;
    return true;
}

int64_t lastKeyStamp(KeyQueue& queue) {
    std::lock_guard<std::mutex> guard(queue.lock);
    return queue.lastReadStamp;
}

int32_t keyBytesWaiting(KeyQueue& queue) {
    std::lock_guard<std::mutex> guard(queue.lock);
    return used(queue);
}

void clearKeys(KeyQueue& queue) {
    std::lock_guard<std::mutex> guard(queue.lock);
    queue.head = queue.tail = 0;
    queue.midKey = false;
    queue.lastReadStamp = 0;
}
