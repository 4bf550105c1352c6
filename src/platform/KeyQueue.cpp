// The key queue as a ring of 32 bytes. An extended key is written as its two bytes under
// one lock, so the reader never sees half of a key that is still being written; the oldest
// key is dropped whole to make room.
#include "KeyQueue.h"

namespace {

int32_t used(const KeyQueue& q) {
    return (q.tail - q.head + kKeyQueueSlots) % kKeyQueueSlots;
}

// Drops the oldest key. A 0 at the head starts an extended key; if the reader has already
// taken that 0, the head is the lone code byte, which goes as one.
void dropOldest(KeyQueue& q) {
    int32_t length = 1;
    if (q.bytes[static_cast<size_t>(q.head)] == 0 && used(q) >= 2) length = 2;
    q.head = (q.head + length) % kKeyQueueSlots;
    ++q.droppedKeys;
}

void push(KeyQueue& q, const uint8_t* bytes, int32_t count) {
    std::lock_guard<std::mutex> guard(q.lock);
    while (kKeyQueueSlots - 1 - used(q) < count) dropOldest(q);
    for (int32_t i = 0; i < count; ++i) {
        q.bytes[static_cast<size_t>(q.tail)] = bytes[i];
        q.tail = (q.tail + 1) % kKeyQueueSlots;
    }
}

}  // namespace

void pushCharKey(KeyQueue& queue, uint8_t code) {
    if (code == 0) return;
    push(queue, &code, 1);
}

void pushExtendedKey(KeyQueue& queue, uint8_t code) {
    if (code == 0) return;
    const uint8_t bytes[2] = {0, code};
    push(queue, bytes, 2);
}

bool keyWaiting(KeyQueue& queue) {
    std::lock_guard<std::mutex> guard(queue.lock);
    return queue.head != queue.tail;
}

bool popKeyByte(KeyQueue& queue, uint8_t& byte) {
    std::lock_guard<std::mutex> guard(queue.lock);
    if (queue.head == queue.tail) return false;
    byte = queue.bytes[static_cast<size_t>(queue.head)];
    queue.head = (queue.head + 1) % kKeyQueueSlots;
    return true;
}

int32_t keyBytesWaiting(KeyQueue& queue) {
    std::lock_guard<std::mutex> guard(queue.lock);
    return used(queue);
}

void clearKeys(KeyQueue& queue) {
    std::lock_guard<std::mutex> guard(queue.lock);
    queue.head = queue.tail = 0;
}
