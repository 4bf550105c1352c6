// The key dispatch against a real stream: the mode transitions, marking, seeking, nudges,
// editing, speed, both volumes and autosave.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "AppFixture.h"
#include "AudioEngine.h"
#include "KeyCommands.h"
#include "MainLoop.h"
#include "Playback.h"

namespace {

// Sends single keys straight to handleKey and checks what they leave in the modes, the table, the
// audio state, the picture and the saved file. The key queue and the main loop are bypassed, so no
// loop jump or regular position update happens between two keys; a test that needs the engine's
// own position calls pollPosition first. Marks are set on a stream that is not playing, which lets
// them be compared to the exact centisecond. To see whether a key drew anything, a test paints the
// marker first and compares the pixels afterwards.
class KeyCommandsTest : public AppTest {
protected:
    void key(uint8_t code) { handleKey(p(), Key{.code = code, .extended = false}); }
    void extended(uint8_t code) { handleKey(p(), Key{.code = code, .extended = true}); }
    // Entry i starts at second i and lasts half a second, so entry 1 runs from 1.00 to 1.50. The
    // index goes into the seconds field without a carry, so n should stay at 60 or less.
    void fillTable(int32_t n) {
        for (int32_t i = 0; i < n; ++i) addEntry(cue(0, 0, i, 0), cue(0, 0, i, 50), "entry " + std::to_string(i));
    }
    // The extension is added to the whole argument, not swapped: talk.txt is saved as
    // talk.txt.srt.
    std::string savedName() { return p().subtitleArgument + ".srt"; }
};

// One row of the mode table: the key, the modes and play state set before it, and those expected
// after it.
struct Transition {
    const char* name;
    bool extendedKey;
    uint8_t code;
    int32_t followBefore, loopBefore;
    bool playingBefore;
    int32_t followAfter, loopAfter;
    bool playingAfter;
    bool phaseReset;  // enterPhase goes back to start
};

TEST_F(KeyCommandsTest, ModeTransitions) {
    const Transition rows[] = {
        {"Tab leaves loop mode", false, kKeyTab, 1, 1, true, 0, 0, false, false},
        {"Tab leaves loop mode, follow off", false, kKeyTab, 0, 1, true, 0, 0, false, false},
        {"Tab enters loop mode", false, kKeyTab, 0, 0, false, 1, 1, true, false},
        {"F7 while playing", true, kKeyF7, 0, 1, true, 1, 0, false, true},
        {"F7 while paused", true, kKeyF7, 0, 1, false, 1, 0, true, true},
        {"F8 while playing", true, kKeyF8, 1, 1, true, 0, 0, false, true},
        {"F8 while paused keeps loop mode", true, kKeyF8, 1, 1, false, 0, 1, true, true},
        {"End while playing", true, kKeyEnd, 0, 0, true, 0, 0, false, true},
        {"End while paused", true, kKeyEnd, 0, 0, false, 0, 0, true, true},
        {"F9 while paused", true, kKeyF9, 0, 1, false, 1, 0, true, true},
        {"F9 while playing", true, kKeyF9, 0, 0, true, 1, 0, true, true},
        {"Up", true, kKeyUp, 1, 1, true, 1, 1, true, true},
        {"Down", true, kKeyDown, 0, 1, false, 0, 1, false, true},
        {"F3 does nothing", true, kKeyF3, 1, 0, false, 1, 0, false, false},
    };
    fillTable(5);
    // Row 2 of five entries has neighbours on both sides, so Up and Down can both move.
    p().table.row = 2;
    for (const Transition& row : rows) {
        SCOPED_TRACE(row.name);
        // Ten seconds in, 65 of the 75 seconds remain, so the stream cannot run out during a row.
        seek(at(cue(0, 0, 10, 0)));
        // The previous row may have left the stream playing or paused, so the state is forced to
        // what this row needs.
        if (row.playingBefore) startPlaying(); else if (isPlaying(p().audio)) pause();
        p().modes.followMode = row.followBefore;
        p().modes.loopMode = row.loopBefore;
        // Starting from end makes a reset visible; from start, a reset and an untouched phase
        // would look the same.
        p().modes.enterPhase = EnterPhase::end;
        handleKey(p(), Key{.code = row.code, .extended = row.extendedKey});
        EXPECT_EQ(p().modes.followMode, row.followAfter);
        EXPECT_EQ(p().modes.loopMode, row.loopAfter);
        EXPECT_EQ(isPlaying(p().audio), row.playingAfter);
        EXPECT_EQ(p().modes.enterPhase, row.phaseReset ? EnterPhase::start : EnterPhase::end);
        // Up and Down move the cursor, so it is put back for the next row.
        p().table.top = 0;
        p().table.row = 2;
    }
}

// A start of 10.50 gives a target of 9.50, while 0.40 would give -0.60 and is held at 0.
TEST_F(KeyCommandsTest, F9PlaysFromOneSecondBeforeTheStartButNotBelowZero) {
    const struct { CueTime start, expected; } rows[] = {
        {cue(0, 0, 10, 50), cue(0, 0, 9, 50)},
        {cue(0, 0, 0, 40), cue(0, 0, 0, 0)},
    };
    for (const auto& row : rows) {
        // With count back at 0, addEntry overwrites entry 0, which the cursor is still on.
        p().table.count = 0;
        addEntry(row.start, cue(0, 0, 20, 0), "x");
        extended(kKeyF9);
        // The stream is stopped before the poll so that the position read no longer moves.
        pause();
        pollPosition(p().audio);
        // the engine has played a little since: the position is at or just after the target
        EXPECT_GE(p().audio.playPosition, at(row.expected));
        // Half a second, 8000 bytes here, is the allowance for what was played between the key and
        // the pause.
        EXPECT_LT(p().audio.playPosition, at(row.expected) + p().timebase.bytesPerSecond / 2);
    }
}

TEST_F(KeyCommandsTest, EnterMarksStartThenEndAndAdvances) {
    fillTable(3);
    seek(at(cue(0, 0, 10, 0)));
    key(kKeyEnter);
    EXPECT_EQ(p().table.entries[0].start, cue(0, 0, 10, 0));
    EXPECT_EQ(p().modes.enterPhase, EnterPhase::end);
    seek(at(cue(0, 0, 12, 50)));
    key(kKeyEnter);
    EXPECT_EQ(p().table.entries[0].end, cue(0, 0, 12, 50));
    // Marking the end completes the pair: the phase returns to start and the cursor goes to entry
    // 1, ready for the next start mark.
    EXPECT_EQ(p().modes.enterPhase, EnterPhase::start);
    EXPECT_EQ(p().table.top + p().table.row, 1);
    EXPECT_EQ(p().audio.playTime, cue(0, 0, 12, 50));
}

// Down puts the phase back to start, so the second Enter writes the start of entry 1. Entry 0
// keeps the end of 0.50 that fillTable gave it.
TEST_F(KeyCommandsTest, UpOrDownBetweenTwoEntersMakesTheSecondAStart) {
    fillTable(3);
    seek(at(cue(0, 0, 10, 0)));
    key(kKeyEnter);
    extended(kKeyDown);
    seek(at(cue(0, 0, 12, 0)));
    key(kKeyEnter);
    EXPECT_EQ(p().table.entries[1].start, cue(0, 0, 12, 0));
    EXPECT_EQ(p().table.entries[0].end, cue(0, 0, 0, 50));
}

TEST_F(KeyCommandsTest, EnterInFollowModeChangesNothing) {
    fillTable(3);
    p().modes.followMode = 1;
    seek(at(cue(0, 0, 10, 0)));
    paintMarker();
    key(kKeyEnter);
    EXPECT_EQ(p().table.entries[0].start, cue(0, 0, 0, 0));
    EXPECT_EQ(p().modes.enterPhase, EnterPhase::start);
    EXPECT_EQ(p().table.top + p().table.row, 0);
    // The stream stands at 10 s, yet the shown time stays 0: in follow mode Enter does not even
    // refresh the position.
    EXPECT_EQ(p().audio.playTime, cue(0, 0, 0, 0));
    EXPECT_EQ(pixels(), std::vector<uint8_t>(pixels().size(), 200));
}

TEST_F(KeyCommandsTest, PlainDownOnTheLastEntryDoesNothing) {
    fillTable(3);
    p().table.row = 2;
    p().modes.enterPhase = EnterPhase::end;
    paintMarker();
    extended(kKeyDown);
    EXPECT_EQ(p().table.row, 2);
    // The cursor cannot move and nothing is drawn, but the pending end mark is still dropped.
    EXPECT_EQ(p().modes.enterPhase, EnterPhase::start);
    EXPECT_EQ(pixels(), std::vector<uint8_t>(pixels().size(), 200));
    p().window.shiftHeld = 1;  // Shift+Down still redraws
    extended(kKeyDown);
    EXPECT_NE(pixels(), std::vector<uint8_t>(pixels().size(), 200));
}

TEST_F(KeyCommandsTest, UpAndDownMoveOrPageTheCursor) {
    fillTable(50);  // 20 visible rows
    extended(kKeyDown);
    EXPECT_EQ(p().table.row, 1);
    p().window.shiftHeld = 1;
    extended(kKeyDown);
    // Shift moves by a page: top goes from 0 to 20, the number of visible rows, and Shift+Up takes
    // it back.
    EXPECT_EQ(p().table.top, 20);
    extended(kKeyUp);
    EXPECT_EQ(p().table.top, 0);
    p().window.shiftHeld = 0;
    paintMarker();
    extended(kKeyUp);
    EXPECT_EQ(p().table.top + p().table.row, 0);
    extended(kKeyUp);  // on the first entry: no move, but the list is redrawn
    EXPECT_NE(pixels(), std::vector<uint8_t>(pixels().size(), 200));
}

TEST_F(KeyCommandsTest, SpeedStepsWithinItsRangeAndSetsTheRate) {
    EXPECT_EQ(p().keySettings.speedPercent, 100);
    extended(kKeyF6);
    EXPECT_EQ(p().keySettings.speedPercent, 110);
    // At either limit the key that would step outside leaves the speed alone and draws nothing.
    for (const int32_t limit : {10, 1000}) {
        SCOPED_TRACE(limit);
        p().keySettings.speedPercent = limit;
        paintMarker();
        extended(limit == 10 ? kKeyF5 : kKeyF6);
        EXPECT_EQ(p().keySettings.speedPercent, limit);
        EXPECT_EQ(pixels(), std::vector<uint8_t>(pixels().size(), 200));
    }
    // One step above the lower limit the key still works, so 10 itself can be reached.
    p().keySettings.speedPercent = 20;
    extended(kKeyF5);
    EXPECT_EQ(p().keySettings.speedPercent, 10);
}

// The result is percent times frequency divided by 100: 10 * 11025 = 110250 gives 1102, the half
// being cut off, not rounded.
TEST_F(KeyCommandsTest, PlaybackFrequencyIsA32BitTruncatingProduct) {
    const struct { int32_t percent, frequency, expected; } rows[] = {
        {100, 44100, 44100},   {110, 44100, 48510}, {10, 11025, 1102},
        {1000, 48000, 480000}, {990, 8000, 79200},
        {1000, 3000000, -12949672},  // 3e9 wraps to -1294967296, then truncates toward zero
    };
    for (const auto& row : rows) {
        EXPECT_EQ(playbackFrequency(row.percent, row.frequency), row.expected) << row.percent << " " << row.frequency;
    }
}

// The limit is tested before the step: 1.0 stays put, but 0.95 is still below it and goes to 1.05.
TEST_F(KeyCommandsTest, ChannelVolumeSteps) {
    const struct { float start; uint8_t code; float expected; } rows[] = {
        {0.5f, kKeyPgUp, 0.6f},  {0.9f, kKeyPgUp, 1.0f}, {1.0f, kKeyPgUp, 1.0f},
        {0.5f, kKeyPgDn, 0.4f},  {0.0f, kKeyPgDn, 0.0f},
        // the step is formed in extended precision: 0.1f - 0.1 leaves a trace above zero,
        // and the next step goes below it, since nothing clamps after the step
        {0.1f, kKeyPgDn, 1.4901161e-09f}, {1.4901161e-09f, kKeyPgDn, -0.1f},
        {0.95f, kKeyPgUp, 1.05f}
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.start);
        BASS_ChannelSetAttribute(p().audio.playbackStream, BASS_ATTRIB_VOL, row.start);
        extended(row.code);
        // EXPECT_FLOAT_EQ allows a few units in the last place, relative to the value, so even the
        // tiny 1.49e-09 is told apart from zero.
        EXPECT_FLOAT_EQ(p().audio.channelVolume, row.expected);
    }
    // the value is read back from the engine before each step
    BASS_ChannelSetAttribute(p().audio.playbackStream, BASS_ATTRIB_VOL, 0.3f);
    extended(kKeyPgUp);
    EXPECT_FLOAT_EQ(p().audio.channelVolume, 0.4f);
}

TEST_F(KeyCommandsTest, GlobalVolumeStepsAndClamps) {
    const struct { float start; uint8_t code; float expected; } rows[] = {
        {0.5f, kKeyCtrlPgUp, 0.6f}, {0.95f, kKeyCtrlPgUp, 1.0f}, {1.0f, kKeyCtrlPgUp, 1.0f},
        {0.5f, kKeyCtrlPgDn, 0.4f}, {0.05f, kKeyCtrlPgDn, 0.0f}, {0.0f, kKeyCtrlPgDn, 0.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.start);
        BASS_SetVolume(row.start);
        extended(row.code);
        EXPECT_FLOAT_EQ(p().audio.globalVolume, row.expected);
        // The engine must hold the new volume too, not just the program's record of it.
        EXPECT_FLOAT_EQ(BASS_GetVolume(), row.expected);
    }
}

// A plain key moves one second and Shift makes it ten. From 0.40, '/' stops at 0, '*' gives 1.00,
// Shift+'*' 11.00 and Shift+'/' 1.00 again.
TEST_F(KeyCommandsTest, SeekKeysMoveBySecondsAndShowThePositionWhilePaused) {
    fillTable(1);
    seek(at(cue(0, 0, 0, 40)));
    key('/');
    EXPECT_EQ(p().audio.playPosition, 0);
    EXPECT_EQ(p().audio.playTime, cue(0, 0, 0, 0));
    key('*');
    EXPECT_EQ(p().audio.playTime, cue(0, 0, 1, 0));
    p().window.shiftHeld = 1;
    key('*');
    EXPECT_EQ(p().audio.playTime, cue(0, 0, 11, 0));
    key('/');
    EXPECT_EQ(p().audio.playTime, cue(0, 0, 1, 0));
    p().window.shiftHeld = 0;
    // The checks above read what the key handler stored; polling the engine shows that the stream
    // itself moved as well.
    pollPosition(p().audio);
    EXPECT_EQ(p().audio.playPosition, at(cue(0, 0, 1, 0)));
}

TEST_F(KeyCommandsTest, SeekPastTheEndKeepsTheComputedPositionWhilePaused) {
    fillTable(1);
    seek(at(cue(0, 1, 14, 50)));
    key('*');
    // No poll comes before this check, as it would replace the computed time with the engine's own
    // position.
    EXPECT_EQ(p().audio.playTime, cue(0, 1, 15, 50));  // beyond the 75 s stream
}

TEST_F(KeyCommandsTest, NudgesShiftsAndEditing) {
    addEntry(cue(0, 0, 0, 5), cue(0, 0, 2, 0), "ab");
    addEntry(cue(0, 0, 3, 0), cue(0, 0, 4, 0), "cd");
    // Minus moves the times of the whole table back by 0.10, not just the current entry. The first
    // start, 0.05, is held at 0, so the plus that follows takes it to 0.10 and not back to 0.05.
    key('-');
    EXPECT_EQ(p().table.entries[0].start, cue(0, 0, 0, 0));
    EXPECT_EQ(p().table.entries[1].end, cue(0, 0, 3, 90));
    key('+');
    EXPECT_EQ(p().table.entries[0].start, cue(0, 0, 0, 10));
    extended(kKeyRight);
    EXPECT_EQ(p().table.entries[0].start, cue(0, 0, 0, 20));
    extended(kKeyLeft);
    EXPECT_EQ(p().table.entries[0].start, cue(0, 0, 0, 10));
    // With Ctrl the arrows move the end of the current entry, without it the start, by 0.10 each
    // time.
    extended(kKeyCtrlRight);
    EXPECT_EQ(p().table.entries[0].end, cue(0, 0, 2, 10));
    extended(kKeyCtrlLeft);
    EXPECT_EQ(p().table.entries[0].end, cue(0, 0, 2, 0));
    key('x');
    key(' ');
    // Backspace takes off the space just typed, so "ab" plus 'x' leaves "abx".
    key(kKeyBackspace);
    EXPECT_EQ(textView(p().table.entries[0].text), "abx");
    p().window.shiftHeld = 1;
    extended(kKeyIns);  // a copy of the current entry
    EXPECT_EQ(p().table.count, 3);
    EXPECT_EQ(textView(p().table.entries[1].text), "abx");
    p().window.shiftHeld = 0;
    // The new entry goes in at the cursor and pushes the others down: the texts are now "", "abx",
    // "abx", "cd".
    extended(kKeyIns);  // an empty entry
    EXPECT_EQ(p().table.count, 4);
    EXPECT_EQ(textView(p().table.entries[0].text), "");
    // Each Del removes the entry under the cursor, first the empty one and then one "abx", which
    // leaves "abx" and "cd".
    extended(kKeyDel);
    extended(kKeyDel);
    EXPECT_EQ(p().table.count, 2);
    EXPECT_EQ(textView(p().table.entries[1].text), "cd");
}

TEST_F(KeyCommandsTest, UnusedCodesDoNothing) {
    fillTable(2);
    paintMarker();
    for (const uint8_t code : {uint8_t{0}, uint8_t{1}, uint8_t{58}, kKeyF3, kKeyF4, kKeyF10, kKeyHome, kKeyShiftF1,
                               kKeyShiftF10, kKeyCtrlF1, kKeyCtrlF10, kKeyAltF1, kKeyAltF10, kKeyCtrlEnd,
                               kKeyCtrlHome, kKeyF11, kKeyCtrlUp, kKeyCtrlDown, uint8_t{255}}) {
        extended(code);
    }
    EXPECT_EQ(pixels(), std::vector<uint8_t>(pixels().size(), 200));
    EXPECT_EQ(p().keySettings.autosave, 0);
    EXPECT_FALSE(isPlaying(p().audio));
}

TEST_F(KeyCommandsTest, AutosaveWritesWhenAKeyStartsPlayback) {
    fillTable(2);
    extended(kKeyF1);
    ASSERT_EQ(p().keySettings.autosave, 1);
    extended(kKeyF7);  // starts playback: saves
    ASSERT_TRUE(isPlaying(p().audio));
    // Half a second is written as 500 milliseconds. Lines end in CR LF, and a blank line stands
    // between entries but not after the last.
    EXPECT_EQ(readFile(savedName()),
              "1\r\n00:00:00,000 --> 00:00:00,500\r\nentry 0\r\n\r\n"
              "2\r\n00:00:01,000 --> 00:00:01,500\r\nentry 1\r\n");
    // The file is removed after each check, so the next one can only find a newly written file.
    std::filesystem::remove(savedName());
    extended(kKeyF7);  // pauses: no save
    EXPECT_FALSE(isPlaying(p().audio));
    EXPECT_FALSE(fileExists(savedName()));
    for (const uint8_t code : {kKeyF8, kKeyEnd, kKeyF9}) {
        // A key saves only when it starts playback, so the stream must be paused before each one.
        if (isPlaying(p().audio)) pause();
        extended(code);
        EXPECT_TRUE(fileExists(savedName())) << int{code};
        std::filesystem::remove(savedName());
    }
    pause();
    // Loop mode is off here, so Tab enters it and starts playback.
    key(kKeyTab);
    EXPECT_TRUE(fileExists(savedName()));
}

TEST_F(KeyCommandsTest, WithoutAutosaveStartingPlaybackWritesNothing) {
    fillTable(2);
    extended(kKeyF8);
    // The second F8 pauses, so that Tab then starts playback again: two starts, and neither writes
    // a file.
    extended(kKeyF8);
    key(kKeyTab);
    EXPECT_FALSE(fileExists(savedName()));
    // F2 saves at once, with autosave off and without starting playback.
    extended(kKeyF2);
    EXPECT_TRUE(fileExists(savedName()));
}

}  // namespace
