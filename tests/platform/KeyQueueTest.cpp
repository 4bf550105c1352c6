// The key queue: 31 bytes of room, the oldest key dropped whole, and a writer and a reader
// thread hammering it without ever seeing half a key.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "KeyQueue.h"

namespace {

std::vector<uint8_t> drain(KeyQueue& q) {
    std::vector<uint8_t> out;
    uint8_t b = 0;
    while (popKeyByte(q, b)) out.push_back(b);
    return out;
}

}  // namespace

TEST(KeyQueue, HoldsThirtyOneBytesAndDropsTheOldestKey) {
    KeyQueue q;
    EXPECT_FALSE(keyWaiting(q));
    uint8_t b = 99;
    EXPECT_FALSE(popKeyByte(q, b));
    EXPECT_EQ(b, 99);
    for (int32_t i = 1; i <= 31; ++i) pushCharKey(q, static_cast<uint8_t>(i));
    EXPECT_EQ(keyBytesWaiting(q), 31);
    EXPECT_EQ(q.droppedKeys, 0);
    pushCharKey(q, 32);
    EXPECT_EQ(q.droppedKeys, 1);
    std::vector<uint8_t> expected;
    for (int32_t i = 2; i <= 32; ++i) expected.push_back(static_cast<uint8_t>(i));
    EXPECT_EQ(drain(q), expected);
}

TEST(KeyQueue, ExtendedKeysAreDroppedWhole) {
    struct Row {
        const char* name;
        std::vector<std::vector<uint8_t>> keys;  // {c} a character, {0, c} an extended key
        std::vector<uint8_t> expected;
        int32_t dropped;
    };
    auto ext = [](uint8_t c) { return std::vector<uint8_t>{0, c}; };
    std::vector<std::vector<uint8_t>> fifteenExt;
    for (int32_t i = 0; i < 15; ++i) fifteenExt.push_back(ext(static_cast<uint8_t>(59 + i)));
    std::vector<uint8_t> fifteenBytes;
    for (int32_t i = 0; i < 15; ++i) fifteenBytes.insert(fifteenBytes.end(), {0, static_cast<uint8_t>(59 + i)});

    std::vector<Row> rows;
    {  // 30 bytes of extended keys + 'a' = 31; 'b' drops the first extended key (2 bytes)
        Row r{"char after full", fifteenExt, {}, 1};
        r.keys.push_back({'a'});
        r.keys.push_back({'b'});
        r.expected.assign(fifteenBytes.begin() + 2, fifteenBytes.end());
        r.expected.insert(r.expected.end(), {'a', 'b'});
        rows.push_back(r);
    }
    {  // 'a' + 30 bytes = 31; an extended key needs 2 bytes: drops 'a' and then one extended key
        Row r{"extended after full", {{'a'}}, {}, 2};
        r.keys.insert(r.keys.end(), fifteenExt.begin(), fifteenExt.end());
        r.keys.push_back(ext(107));
        r.expected.assign(fifteenBytes.begin() + 2, fifteenBytes.end());
        r.expected.insert(r.expected.end(), {0, 107});
        rows.push_back(r);
    }
    {  // 29 chars + extended = 31; another extended drops two chars
        Row r{"two chars for one extended", {}, {}, 2};
        for (int32_t i = 1; i <= 29; ++i) r.keys.push_back({static_cast<uint8_t>(i)});
        r.keys.push_back(ext(80));
        r.keys.push_back(ext(72));
        for (int32_t i = 3; i <= 29; ++i) r.expected.push_back(static_cast<uint8_t>(i));
        r.expected.insert(r.expected.end(), {0, 80, 0, 72});
        rows.push_back(r);
    }
    for (const Row& r : rows) {
        KeyQueue q;
        for (const auto& key : r.keys) {
            if (key.size() == 1) pushCharKey(q, key[0]);
            else pushExtendedKey(q, key[1]);
        }
        EXPECT_EQ(drain(q), r.expected) << r.name;
        EXPECT_EQ(q.droppedKeys, r.dropped) << r.name;
    }
}

// The reader has taken the 0 of an extended key when the queue fills: that key's code must
// still follow, so the next whole key is the one dropped.
TEST(KeyQueue, AKeyHalfReadIsFinishedNotBrokenByADrop) {
    struct Row {
        const char* name;
        bool extendedFiller;
        std::vector<uint8_t> expected;
    };
    std::vector<uint8_t> afterChars = {60};
    for (int32_t i = 2; i <= 31; ++i) afterChars.push_back(static_cast<uint8_t>(i));
    std::vector<uint8_t> afterExtended = {60};
    for (int32_t i = 1; i < 15; ++i) afterExtended.insert(afterExtended.end(), {0, static_cast<uint8_t>(100 + i)});
    afterExtended.insert(afterExtended.end(), {'z', 'y'});
    const Row rows[] = {{"chars behind", false, afterChars}, {"extended behind", true, afterExtended}};
    for (const Row& r : rows) {
        KeyQueue q;
        pushExtendedKey(q, 60);
        uint8_t b = 1;
        ASSERT_TRUE(popKeyByte(q, b));
        EXPECT_EQ(b, 0);
        if (r.extendedFiller) {
            for (int32_t i = 0; i < 15; ++i) pushExtendedKey(q, static_cast<uint8_t>(100 + i));  // 31 bytes
            pushCharKey(q, 'z');  // drops 0, 100
            pushCharKey(q, 'y');  // room left by the two-byte drop
        } else {
            for (int32_t i = 1; i <= 30; ++i) pushCharKey(q, static_cast<uint8_t>(i));  // 31 bytes
            pushCharKey(q, 31);  // drops 1
        }
        EXPECT_EQ(drain(q), r.expected) << r.name;
        EXPECT_EQ(q.droppedKeys, 1) << r.name;
    }
}

TEST(KeyQueue, ZeroIsNeverQueued) {
    KeyQueue q;
    pushCharKey(q, 0);
    pushExtendedKey(q, 0);
    EXPECT_FALSE(keyWaiting(q));
    pushCharKey(q, 255);
    clearKeys(q);
    EXPECT_FALSE(keyWaiting(q));
}

// Characters are 1..50, extended codes 100..150: a reader that ever saw half a key, or a
// byte from a dropped key's middle, would find a code where a character belongs.
TEST(KeyQueue, TwoThreadsNeverSplitAKey) {
    KeyQueue q;
    constexpr int32_t kKeys = 200000;
    std::atomic<int32_t> done{0};
    std::thread writer([&] {
        for (int32_t i = 0; i < kKeys; ++i) {
            if (i % 3 == 0) pushExtendedKey(q, static_cast<uint8_t>(100 + i % 51));
            else pushCharKey(q, static_cast<uint8_t>(1 + i % 50));
        }
        done.store(1);
    });
    int32_t keysRead = 0;
    bool expectCode = false;
    bool bad = false;
    for (;;) {
        uint8_t b = 0;
        if (!popKeyByte(q, b)) {
            if (done.load() && !keyWaiting(q)) break;
            std::this_thread::yield();
            continue;
        }
        if (expectCode) {
            bad = bad || b < 100 || b > 150;
            expectCode = false;
            ++keysRead;
        } else if (b == 0) {
            expectCode = true;
        } else {
            bad = bad || b > 50;
            ++keysRead;
        }
    }
    writer.join();
    EXPECT_FALSE(bad);
    EXPECT_FALSE(expectCode);
    EXPECT_EQ(keysRead + q.droppedKeys, kKeys);
}

// Every byte reads back with the stamp of its own key, through drops of the oldest key and
// through the move of a half-read extended key's code; a clear forgets the last stamp.
TEST(KeyQueue, EachByteCarriesTheStampOfItsKey) {
    struct Read {
        uint8_t byte;
        int64_t stamp;
    };
    auto readAll = [](KeyQueue& q) {
        std::vector<Read> out;
        uint8_t b = 0;
        while (popKeyByte(q, b)) out.push_back({b, lastKeyStamp(q)});
        return out;
    };
    auto same = [](const std::vector<Read>& a, const std::vector<Read>& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].byte != b[i].byte || a[i].stamp != b[i].stamp) return false;
        return true;
    };
    {  // plain order, an extended key's two bytes share one stamp
        KeyQueue q;
        EXPECT_EQ(lastKeyStamp(q), 0);
        pushCharKey(q, 13, 1000);
        pushExtendedKey(q, 60, 2000);
        pushCharKey(q, 'a');  // no stamp known
        EXPECT_TRUE(same(readAll(q), {{13, 1000}, {0, 2000}, {60, 2000}, {'a', 0}}));
        EXPECT_EQ(lastKeyStamp(q), 0);
    }
    {  // a full queue drops the oldest key with its stamp
        KeyQueue q;
        for (int32_t i = 1; i <= 31; ++i) pushCharKey(q, static_cast<uint8_t>(i), i * 10);
        pushCharKey(q, 32, 320);
        const std::vector<Read> reads = readAll(q);
        ASSERT_EQ(reads.size(), 31u);
        for (const Read& r : reads) EXPECT_EQ(r.stamp, r.byte * 10) << int(r.byte);
    }
    {  // the reader holds an extended key's 0: its code byte keeps its stamp when it moves up
        KeyQueue q;
        pushExtendedKey(q, 60, 5);
        uint8_t b = 1;
        ASSERT_TRUE(popKeyByte(q, b));
        EXPECT_EQ(lastKeyStamp(q), 5);
        for (int32_t i = 1; i <= 30; ++i) pushCharKey(q, static_cast<uint8_t>(i), 100 + i);
        pushCharKey(q, 31, 131);  // drops 1
        const std::vector<Read> reads = readAll(q);
        ASSERT_EQ(reads.size(), 31u);
        EXPECT_EQ(reads[0].byte, 60);
        EXPECT_EQ(reads[0].stamp, 5);
        for (size_t i = 1; i < reads.size(); ++i) EXPECT_EQ(reads[i].stamp, 100 + reads[i].byte);
    }
    {
        KeyQueue q;
        pushCharKey(q, 'x', 77);
        uint8_t b = 0;
        ASSERT_TRUE(popKeyByte(q, b));
        EXPECT_EQ(lastKeyStamp(q), 77);
        clearKeys(q);
        EXPECT_EQ(lastKeyStamp(q), 0);
    }
}
