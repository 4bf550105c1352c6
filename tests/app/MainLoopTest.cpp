// One pass of the main loop driven without a window: marks, the loop jump, Esc and the close
// request, and the clearing of the hold-Shift state by any key.
#include <gtest/gtest.h>

#include "AppFixture.h"
#include "AudioEngine.h"
#include "MainLoop.h"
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
    int32_t mark = at(p().table.entries[0].start);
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

}  // namespace
