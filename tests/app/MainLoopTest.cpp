// One pass of the main loop driven without a window: marks, the loop jump, Esc and the close
// request, the clearing of the hold-Shift state by any key, and marks at their key's moment.
#include <gtest/gtest.h>

#include <algorithm>

#include "AppFixture.h"
#include "AudioEngine.h"
#include "KeyQueue.h"
#include "MainLoop.h"
#include "MonotonicClock.h"
#include "Playback.h"

namespace {

class MainLoopTest : public AppTest {};

TEST_F(MainLoopTest, EnterWhilePlayingMarksThePositionReadInThatPass) {
    addEntry(cue(0, 0, 0, 0), cue(0, 0, 0, 0), "one");
    addEntry(cue(0, 0, 0, 0), cue(0, 0, 0, 0), "two");
    seek(at(cue(0, 0, 3, 0)));
    startPlaying();
    pollPosition(p().audio);
    CueTime before = positionToTime(p().timebase, p().audio.playPosition);
    pressChar(kKeyEnter);
    ASSERT_TRUE(pass());
    pollPosition(p().audio);
    CueTime after = positionToTime(p().timebase, p().audio.playPosition);
    int64_t mark = at(p().table.entries[0].start);
    EXPECT_GE(mark, at(before));
    EXPECT_LE(mark, at(after));
    EXPECT_EQ(p().modes.enterPhase, EnterPhase::end);
}

TEST_F(MainLoopTest, HoldShiftWhilePlayingMarksStartThenEndAndAdvances) {
    for (int i = 0; i < 3; ++i) addEntry(cue(0, 0, 0, 0), cue(0, 0, 0, 0), "x");
    seek(at(cue(0, 0, 5, 0)));
    startPlaying();
    p().window.shiftHeld = 1;
    ASSERT_TRUE(pass());
    EXPECT_EQ(p().modes.shiftMarking, 1);
    CueTime start = p().table.entries[0].start;
    EXPECT_GE(at(start), at(cue(0, 0, 5, 0)));
    ASSERT_TRUE(pass());  // still held: nothing new
    EXPECT_EQ(p().table.entries[0].start, start);
    p().window.shiftHeld = 0;
    ASSERT_TRUE(pass());
    EXPECT_EQ(p().modes.shiftMarking, 0);
    EXPECT_GE(at(p().table.entries[0].end), at(start));
    EXPECT_EQ(p().table.top + p().table.row, 1);
}

TEST_F(MainLoopTest, HoldShiftMarksNothingWhenPausedOrLooping) {
    addEntry(cue(0, 0, 1, 0), cue(0, 0, 2, 0), "x");
    addEntry(cue(0, 0, 3, 0), cue(0, 0, 4, 0), "y");
    seek(at(cue(0, 0, 9, 0)));
    p().window.shiftHeld = 1;
    ASSERT_TRUE(pass());  // stopped
    EXPECT_EQ(p().modes.shiftMarking, 0);
    EXPECT_EQ(p().table.entries[0].start, cue(0, 0, 1, 0));
    p().modes.loopMode = 1;
    startPlaying();
    ASSERT_TRUE(pass());  // looping
    EXPECT_EQ(p().modes.shiftMarking, 0);
    EXPECT_EQ(p().table.entries[0].start, cue(0, 0, 1, 0));
}

TEST_F(MainLoopTest, AnyKeyClearsShiftMarkingSoTheStartIsTakenAgain) {
    addEntry(cue(0, 0, 0, 0), cue(0, 0, 0, 0), "x");
    addEntry(cue(0, 0, 0, 0), cue(0, 0, 0, 0), "y");
    seek(at(cue(0, 0, 5, 0)));
    startPlaying();
    p().window.shiftHeld = 1;
    ASSERT_TRUE(pass());
    ASSERT_EQ(p().modes.shiftMarking, 1);
    pause();
    seek(at(cue(0, 0, 20, 0)));
    startPlaying();
    pressExtended(kKeyF3);  // does nothing, but is a key read
    ASSERT_TRUE(pass());
    EXPECT_EQ(p().modes.shiftMarking, 0);
    ASSERT_TRUE(pass());  // Shift still held: a new start from the new position
    EXPECT_EQ(p().modes.shiftMarking, 1);
    EXPECT_GE(at(p().table.entries[0].start), at(cue(0, 0, 20, 0)));
    EXPECT_EQ(p().table.top + p().table.row, 0);
}

struct LoopCase {
    CueTime start, end, position;
    bool jumps;
    CueTime target;
};

TEST_F(MainLoopTest, LoopModeJumpsBackTwoSecondsBeforeTheStart) {
    const LoopCase cases[] = {
        {cue(0, 0, 1, 0), cue(0, 0, 2, 0), cue(0, 0, 4, 0), true, cue(0, 0, 0, 0)},
        {cue(0, 0, 1, 0), cue(0, 0, 2, 0), cue(0, 0, 3, 99), false, {}},
        {cue(0, 1, 0, 0), cue(0, 1, 5, 0), cue(0, 1, 7, 0), true, cue(0, 0, 58, 0)},
        {cue(0, 1, 0, 0), cue(0, 1, 5, 0), cue(0, 1, 6, 98), false, {}},
        // an end before the start is repaired to start + 1 s before the test: limit 0:10 + 1 + 2
        {cue(0, 0, 10, 0), cue(0, 0, 1, 0), cue(0, 0, 13, 0), true, cue(0, 0, 8, 0)},
        {cue(0, 0, 10, 0), cue(0, 0, 1, 0), cue(0, 0, 12, 98), false, {}},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(at(c.position));
        p().table.count = 0;
        addEntry(c.start, c.end, "loop");
        p().modes.loopMode = 1;
        seek(at(c.position));
        ASSERT_TRUE(pass());  // paused: the jump is still tested
        pollPosition(p().audio);
        EXPECT_EQ(p().audio.playPosition, c.jumps ? at(c.target) : at(c.position));
        EXPECT_FALSE(at(p().table.entries[0].end) < at(p().table.entries[0].start));
    }
}

TEST_F(MainLoopTest, EscEndsThePassBeforeAnythingElse) {
    addEntry(cue(0, 0, 1, 0), cue(0, 0, 2, 0), "x");
    pressChar(kKeyEsc);
    pressChar('a');
    p().modes.loopMode = 1;
    seek(at(cue(0, 0, 30, 0)));
    EXPECT_FALSE(pass());
    pollPosition(p().audio);
    EXPECT_EQ(p().audio.playPosition, at(cue(0, 0, 30, 0)));  // loop jump did not run
    EXPECT_TRUE(keyWaiting(p().window.keys));                 // 'a' is left for shutdown to drop
    EXPECT_EQ(textView(p().table.entries[0].text), "x");
}

TEST_F(MainLoopTest, CloseRequestEndsTheLoopAfterTheRestOfThePass) {
    addEntry(cue(0, 0, 0, 0), cue(0, 0, 0, 0), "x");
    p().window.closeRequested = 1;
    pressChar('b');
    EXPECT_FALSE(pass());
    EXPECT_EQ(textView(p().table.entries[0].text), "xb");
}

TEST_F(MainLoopTest, ExtendedKeyIsReadAsOneKey) {
    pressExtended(kKeyF1);
    pressChar('z');
    Key key;
    ASSERT_TRUE(takeKey(p().window, key));
    EXPECT_TRUE(key.extended);
    EXPECT_EQ(key.code, kKeyF1);
    ASSERT_TRUE(takeKey(p().window, key));
    EXPECT_FALSE(key.extended);
    EXPECT_EQ(key.code, 'z');
    EXPECT_FALSE(takeKey(p().window, key));
}

TEST_F(MainLoopTest, FollowModeWhilePlayingAdvancesPastAFinishedCaption) {
    addEntry(cue(0, 0, 1, 0), cue(0, 0, 2, 0), "first");
    addEntry(cue(0, 0, 8, 0), cue(0, 0, 9, 0), "second");
    p().modes.followMode = 1;
    seek(at(cue(0, 0, 5, 0)));
    startPlaying();
    ASSERT_TRUE(pass());
    EXPECT_EQ(p().table.top + p().table.row, 1);
    ASSERT_TRUE(pass());  // before the second caption: no further move
    EXPECT_EQ(p().table.top + p().table.row, 1);
}

// Follow mode's step of a pass, on positions set directly: three entries [1 s, 2 s], [3 s, 4 s]
// and [5 s, 6 s].
class FollowCaptionTest : public AppTest {
protected:
    void threeEntries() {
        addEntry(cue(0, 0, 1, 0), cue(0, 0, 2, 0), "first");
        addEntry(cue(0, 0, 3, 0), cue(0, 0, 4, 0), "second");
        addEntry(cue(0, 0, 5, 0), cue(0, 0, 6, 0), "third");
        p().modes.followMode = 1;
    }
};

TEST_F(FollowCaptionTest, MovesOnOneEntryPerPassAndRedrawsTheList) {
    threeEntries();
    p().audio.playPosition = at(cue(0, 0, 5, 0)) + 10;  // a jump into the third entry
    const int32_t rowsAfter[] = {1, 2, 2};
    int32_t rowBefore = 0;
    for (int32_t rowAfter : rowsAfter) {
        paintMarker();
        followCaption(p(), true);
        EXPECT_EQ(p().table.row, rowAfter);
        // The list is drawn again only when the cursor moved.
        const std::vector<uint8_t> now = pixels();
        const size_t listEnd = static_cast<size_t>(p().geometry.visibleRows * p().geometry.rowHeight) *
                               static_cast<size_t>(p().geometry.windowWidth);
        const bool listDrawn = std::any_of(now.begin(), now.begin() + static_cast<std::ptrdiff_t>(listEnd),
                                           [](uint8_t pixel) { return pixel != 200; });
        EXPECT_EQ(listDrawn, rowAfter != rowBefore);
        rowBefore = rowAfter;
    }
}

// The end compares as positions: at 11025 bytes per second the end 0:00:00.01 is position 110.
TEST_F(FollowCaptionTest, MovesOnOnlyOnceThePositionIsPastTheEnd) {
    struct Row {
        const char* name;
        int32_t position;
        bool playing;
        int32_t loopMode;
        int32_t rowBefore;
        int32_t rowAfter;
    };
    const Row rows[] = {
        {"exactly the end", 110, true, 0, 0, 0},
        {"one byte past the end", 111, true, 0, 0, 1},
        {"before the start", -1, true, 0, 0, 0},
        {"not playing", 111, false, 0, 0, 0},
        {"loop mode", 111, true, 1, 0, 0},
        {"on the last entry", 2000000, true, 0, 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clearTable(p().table);
        p().timebase = {.bytesPerSecond = 11025, .bytesPerMinute = 661500, .bytesPerHour = 39690000};
        addEntry(cue(0, 0, 0, 0), cue(0, 0, 0, 1), "short");
        addEntry(cue(0, 0, 1, 0), cue(0, 0, 2, 0), "next");
        p().modes.followMode = 1;
        p().modes.loopMode = row.loopMode;
        p().table.row = row.rowBefore;
        p().audio.playPosition = row.position;
        followCaption(p(), row.playing);
        EXPECT_EQ(p().table.row, row.rowAfter);
        EXPECT_EQ(p().table.top, 0);
    }
}

TEST_F(FollowCaptionTest, OnTheLastVisibleRowTheListScrolls) {
    for (int32_t i = 0; i < 30; ++i) addEntry(cue(0, 0, i, 0), cue(0, 0, i, 50), "e");
    const int32_t last = p().geometry.visibleRows - 1;
    p().table.row = last;
    p().modes.followMode = 1;
    p().audio.playPosition = at(cue(0, 0, last, 80));  // past the .50 end
    followCaption(p(), true);
    EXPECT_EQ(p().table.top, 1);
    EXPECT_EQ(p().table.row, last);
}

}  // namespace

// Marks take the position heard when their key went down, not the one of the pass that comes
// round to the key. Enter's test reads the position just before and just after the key's
// stamp is taken and runs the pass 100 ms after the key is queued, so a mark taken at the pass
// falls well outside the engine's granularity around the stamp. The Shift tests only bound
// their marks: never later than the position after the pass, never earlier than the key's
// moment allows; the pass's own position meets those bounds too.
class MarkAtTheKeyTest : public AppTest {
protected:
    static constexpr int64_t kMs = 1'000'000;  // ns
    int64_t positionNow() {
        pollPosition(p().audio);
        return p().audio.playPosition;
    }
    // bytes of the stream that play in ms milliseconds, plus the engine's own granularity
    int64_t bytesIn(int64_t ms) { return p().timebase.bytesPerSecond * (ms + 30) / 1000; }
};

TEST_F(MarkAtTheKeyTest, EnterMarksThePositionHeardAtItsStamp) {
    struct Row {
        const char* name;
        int64_t ageMs;  // how long before it was queued the key went down; negative: a stamp from later
    };
    const Row rows[] = {{"just now", 0}, {"a pass ago", 20}, {"60 ms ago", 60}, {"before the play began", 500},
                        {"a stamp from later", -1000}};
    constexpr int64_t kPlayedMs = 150;  // the engine has played a while when the key is queued
    constexpr int64_t kPassMs = 100;    // the pass comes round this long after, the stream playing on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        p().table.count = 0;
        addEntry(cue(0, 0, 0, 0), cue(0, 0, 0, 0), "one");
        p().modes.enterPhase = EnterPhase::start;
        pause();
        seek(at(cue(0, 0, 10, 0)));
        // The position heard at the key's stamp lies between these two, to the engine's
        // granularity: they are read just before and just after the stamp is taken.
        int64_t heardBefore = 0;
        int64_t stamp = 0;
        int64_t heardAfter = 0;
        auto keyGoesDown = [&] {
            heardBefore = positionNow();
            stamp = monotonicNanoseconds();
            heardAfter = positionNow();
        };
        const int64_t down = std::max<int64_t>(r.ageMs, 0);
        if (down > kPlayedMs) {
            // While the stream stands at the seek, after the previous row's play of the same
            // stretch and before this one's.
            delayMilliseconds(50);
            keyGoesDown();
            delayMilliseconds(static_cast<int32_t>(down - kPlayedMs));
            startPlaying();
            delayMilliseconds(static_cast<int32_t>(kPlayedMs));
        } else {
            startPlaying();
            delayMilliseconds(static_cast<int32_t>(kPlayedMs - down));
            keyGoesDown();
            delayMilliseconds(static_cast<int32_t>(down));
        }
        if (r.ageMs < 0) stamp = monotonicNanoseconds() - r.ageMs * kMs;
        pushCharKey(p().window.keys, kKeyEnter, stamp);
        delayMilliseconds(static_cast<int32_t>(kPassMs));
        const int64_t passBefore = positionNow();
        ASSERT_TRUE(pass());
        const int64_t passAfter = positionNow();
        const int64_t mark = at(p().table.entries[0].start);
        // The mark's centiseconds truncate: up to 10 ms below the position it was taken at.
        if (r.ageMs >= 0) {
            EXPECT_GE(mark, heardBefore - bytesIn(10));
            EXPECT_LE(mark, heardAfter + bytesIn(0)) << "the pass's position was " << passBefore << ".." << passAfter;
        } else {
            // A stamp from later answers as the position now: the pass's own.
            EXPECT_GE(mark, passBefore - bytesIn(10));
            EXPECT_LE(mark, passAfter);
        }
        EXPECT_EQ(p().modes.enterPhase, EnterPhase::end);
    }
}

TEST_F(MarkAtTheKeyTest, PausedTheMarkIsWhereTheStreamStands) {
    // Even with a stamp from before the seek that moved the paused stream.
    addEntry(cue(0, 0, 0, 0), cue(0, 0, 0, 0), "one");
    seek(at(cue(0, 0, 7, 0)));
    startPlaying();
    delayMilliseconds(60);
    const int64_t stamp = monotonicNanoseconds();
    delayMilliseconds(20);
    pause();
    seek(at(cue(0, 0, 9, 0)));
    pushCharKey(p().window.keys, kKeyEnter, stamp);
    ASSERT_TRUE(pass());
    EXPECT_EQ(p().table.entries[0].start, cue(0, 0, 9, 0));
}

TEST_F(MarkAtTheKeyTest, EnterStampedBeforeTheEndMarksWhatWasHeardThenOnceTheStreamRanOut) {
    // Enter goes down a few hundred ms before the end; the pass comes round only after the
    // stream has run out and stopped at its length.
    addEntry(cue(0, 0, 0, 0), cue(0, 0, 0, 0), "one");
    const auto length = static_cast<int64_t>(BASS_ChannelGetLength(p().audio.playbackStream, BASS_POS_BYTE));
    seek(length - p().timebase.bytesPerSecond * 6 / 10);  // 600 ms before the end, a whole sample
    startPlaying();
    delayMilliseconds(150);
    const int64_t heardBefore = positionNow();
    const int64_t stamp = monotonicNanoseconds();
    const int64_t heardAfter = positionNow();
    // Far enough from the end that a mark at the end tells.
    ASSERT_LT(heardAfter + bytesIn(100), length);
    pushCharKey(p().window.keys, kKeyEnter, stamp);
    for (int32_t waited = 0; isPlaying(p().audio) && waited < 5000; waited += 20) delayMilliseconds(20);
    ASSERT_FALSE(isPlaying(p().audio));
    ASSERT_EQ(positionNow(), length);
    ASSERT_TRUE(pass());
    const int64_t mark = at(p().table.entries[0].start);
    // The mark's centiseconds truncate: up to 10 ms below the position it was taken at.
    EXPECT_GE(mark, heardBefore - bytesIn(10));
    EXPECT_LE(mark, heardAfter + bytesIn(0)) << "the stream's end is " << length;
    EXPECT_EQ(p().modes.enterPhase, EnterPhase::end);
}

TEST_F(MarkAtTheKeyTest, TakeKeyGivesTheKeysStamp) {
    pushCharKey(p().window.keys, 'a', 1234);
    pushExtendedKey(p().window.keys, kKeyF2, 5678);
    pushCharKey(p().window.keys, 'b');
    Key key;
    ASSERT_TRUE(takeKey(p().window, key));
    EXPECT_EQ(key.stampNs, 1234);
    ASSERT_TRUE(takeKey(p().window, key));
    EXPECT_TRUE(key.extended);
    EXPECT_EQ(key.stampNs, 5678);
    ASSERT_TRUE(takeKey(p().window, key));
    EXPECT_EQ(key.stampNs, 0);
}

TEST_F(MarkAtTheKeyTest, HoldShiftMarksAtTheShiftDownAndUp) {
    for (int i = 0; i < 3; ++i) addEntry(cue(0, 0, 0, 0), cue(0, 0, 0, 0), "x");
    seek(at(cue(0, 0, 5, 0)));
    startPlaying();
    delayMilliseconds(150);
    int64_t before = positionNow();
    p().window.shiftChangedAt = monotonicNanoseconds() - 60 * kMs;
    p().window.shiftHeld = 1;
    ASSERT_TRUE(pass());
    int64_t after = positionNow();
    ASSERT_EQ(p().modes.shiftMarking, 1);
    const int64_t start = at(p().table.entries[0].start);
    EXPECT_LE(start, after);
    EXPECT_GE(start, before - bytesIn(60));
    delayMilliseconds(100);
    before = positionNow();
    p().window.shiftChangedAt = monotonicNanoseconds() - 40 * kMs;
    p().window.shiftHeld = 0;
    ASSERT_TRUE(pass());
    after = positionNow();
    EXPECT_EQ(p().modes.shiftMarking, 0);
    const int64_t end = at(p().table.entries[0].end);
    EXPECT_LE(end, after);
    EXPECT_GE(end, before - bytesIn(40));
    EXPECT_GE(end, start);
    EXPECT_EQ(p().table.top + p().table.row, 1);
}

TEST_F(MarkAtTheKeyTest, AStartTakenAgainAfterAKeyIsThePasssPosition) {
    // Shift went down at 0:05; a key later cleared the marking and the stream moved to 0:20:
    // the new start is at 0:20, not what was heard when Shift went down.
    addEntry(cue(0, 0, 0, 0), cue(0, 0, 0, 0), "x");
    seek(at(cue(0, 0, 5, 0)));
    startPlaying();
    delayMilliseconds(60);
    p().window.shiftChangedAt = monotonicNanoseconds();
    p().window.shiftHeld = 1;
    ASSERT_TRUE(pass());
    ASSERT_EQ(p().modes.shiftMarking, 1);
    pushExtendedKey(p().window.keys, kKeyF3, monotonicNanoseconds());  // does nothing, but is a key read
    ASSERT_TRUE(pass());
    ASSERT_EQ(p().modes.shiftMarking, 0);
    pause();
    seek(at(cue(0, 0, 20, 0)));
    startPlaying();
    ASSERT_TRUE(pass());
    EXPECT_EQ(p().modes.shiftMarking, 1);
    EXPECT_GE(at(p().table.entries[0].start), at(cue(0, 0, 20, 0)));
}
