// The aligned allocation FFmpeg uses, spread over heaps by thread: FFmpeg's own calls reach it,
// blocks are aligned, keep their bytes through a reallocation and may be freed on any thread.
#include "AlignedHeaps.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/mem.h>
}

namespace {

TEST(AlignedHeaps, FfmpegAllocatesThroughThem) {
    void* block = av_malloc(1000);
    ASSERT_NE(block, nullptr);
    // alignedHeapOf gives a negative number for a block that is in none of the heaps.
    EXPECT_GE(alignedHeapOf(block), 0) << "av_malloc took its block from the C runtime's own heap";
    // Growing a hundredfold also takes FFmpeg's reallocation through the replaced functions.
    block = av_realloc(block, 100000);
    ASSERT_NE(block, nullptr);
    EXPECT_GE(alignedHeapOf(block), 0);
    av_free(block);
}

TEST(AlignedHeaps, BlocksAreAlignedAndKeepTheirBytes) {
    for (size_t alignment : {size_t{1}, size_t{8}, size_t{16}, size_t{64}, size_t{4096}}) {
        auto* block = static_cast<uint8_t*>(_aligned_malloc(300, alignment));
        ASSERT_NE(block, nullptr) << alignment;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u) << alignment;
        // 7 is odd, so the pattern repeats only after 256 bytes, and bytes copied from a shifted
        // position would show up. Byte 37, for instance, holds 259 - 256 = 3.
        for (int i = 0; i < 300; ++i) block[i] = static_cast<uint8_t>(i * 7);
        block = static_cast<uint8_t*>(_aligned_realloc(block, 1 << 20, alignment));  // grows
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u) << alignment;
        for (int i = 0; i < 300; ++i) ASSERT_EQ(block[i], static_cast<uint8_t>(i * 7)) << alignment;
        // Only the first 10 bytes are left to compare after this.
        block = static_cast<uint8_t*>(_aligned_realloc(block, 10, alignment));  // shrinks
        ASSERT_NE(block, nullptr);
        for (int i = 0; i < 10; ++i) ASSERT_EQ(block[i], static_cast<uint8_t>(i * 7)) << alignment;
        _aligned_free(block);
    }
}

TEST(AlignedHeaps, EdgeCasesAsTheCRuntimeDefinesThem) {
    _aligned_free(nullptr);
    void* block = _aligned_realloc(nullptr, 64, 16);  // a null block: a new one
    ASSERT_NE(block, nullptr);
    // The block is gone after this call, so it must not be freed again.
    EXPECT_EQ(_aligned_realloc(block, 0, 16), nullptr);  // size 0: freed
    // Successful calls do not reset errno, so it is cleared before each check to show that the
    // call under test set it.
    errno = 0;
    EXPECT_EQ(_aligned_malloc(64, 24), nullptr);  // not a power of two
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    // Adding room for the alignment overflows: SIZE_MAX - 8 + 15 wraps round to 6. An unchecked
    // sum would give a tiny block instead of a failure.
    EXPECT_EQ(_aligned_malloc(SIZE_MAX - 8, 16), nullptr);
    EXPECT_EQ(errno, ENOMEM);
}

TEST(AlignedHeaps, ThreadsUseSeveralHeapsAndFreeAnywhere) {
    constexpr int kThreads = 8;
    std::vector<void*> blocks(kThreads * 1000, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&blocks, t] {
            for (int i = 0; i < 1000; ++i) {
                void* block = _aligned_malloc(static_cast<size_t>(16 + i), 32);
                if (block != nullptr) std::memset(block, t, static_cast<size_t>(16 + i));
                // Each thread writes only its own 1000 slots of a vector sized beforehand, so no
                // lock is needed. The checks wait until the threads have been joined.
                blocks[static_cast<size_t>(t * 1000 + i)] = block;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    std::set<int32_t> used;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < 1000; ++i) {
            auto* block = static_cast<uint8_t*>(blocks[static_cast<size_t>(t * 1000 + i)]);
            ASSERT_NE(block, nullptr);
            // A block has 16 + i bytes, so this is its last one. A wrong value means that another
            // thread's block overlapped it.
            ASSERT_EQ(block[15 + i], static_cast<uint8_t>(t));
            used.insert(alignedHeapOf(block));
        }
    }
    // Two heaps are enough, as the eight threads may share some.
    EXPECT_GE(used.size(), 2u) << "every thread allocated from the same heap";
    EXPECT_EQ(used.count(-1), 0u);
    for (void* block : blocks) _aligned_free(block);  // all on this thread
}

}  // namespace
