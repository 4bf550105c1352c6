// Every key command. Conditions are checked afresh against the engine where they depend on
// playback ("playing" is asked at the moment it matters), and a command whose condition fails
// does nothing and redraws nothing.
#include "KeyCommands.h"

#include "Playback.h"
#include "SaveSubtitles.h"
#include "Views.h"

namespace {

constexpr int32_t kNudge = 10;        // centiseconds per time nudge and per whole-table shift
constexpr int32_t kSeekLongFactor = 10;  // "*" and "/" with Shift held seek ten seconds
constexpr int32_t kSpeedStep = 10, kSpeedMin = 10, kSpeedMax = 1000;  // percent

bool shiftHeld(Program& program) { return shiftState(program.window) != 0; }

void saveIfAutosave(Program& program) {
    if (program.keySettings.autosave) {
        writeSrt(program.table, program.timebase, program.subtitleArgument, program.screen);
    }
}

// The stream is started first, so an autosave happens with playback already under way. Pausing
// does not go through here and saves nothing.
void startPlayback(Program& program) {
    playStream(program.audio);
    saveIfAutosave(program);
}

// Clears the caption band after follow mode was switched off.
void clearCaption(Program& program) {
    // Both callers set followMode to false before coming here, so the caption is drawn with the
    // mode already off.
    drawCaptionLine(program.screen, isPlaying(program.audio));
}

// Switching on sets both modes before playback starts; switching off pauses and drops both. Follow
// mode can already be off by then, because F8 may clear it and leave loop mode on, hence the inner
// test. The Enter phase is not touched here.
void toggleLoop(Program& program) {
    PlaybackModes& modes = program.modes;
    if (modes.loopMode) {
        pauseStream(program.audio);
        modes.loopMode = false;
        if (modes.followMode) {
            modes.followMode = false;
            clearCaption(program);
        }
    } else {
        modes.loopMode = true;
        modes.followMode = true;
        startPlayback(program);
    }
}

// The mark is what was heard when the key went down, not when this pass came round to it.
void markWithEnter(Program& program, int64_t stampNs) {
    PlaybackModes& modes = program.modes;
    if (modes.followMode) return;  // follow mode owns the cursor; Enter is inert there
    // The poll must come before the conversion, since the time stored below is the playTime for
    // the position just polled.
    pollPositionHeardAt(program.audio, stampNs);
    convertPosition(program.audio, program.timebase);
    SubtitleEntry& entry = currentEntry(program.table);
    // Enter works in pairs: the first press sets the start and keeps the cursor where it is, the
    // second sets the end and advances. Up, Down, F7, F8, F9 and End put the phase back to start,
    // so a half-finished pair is never completed on another entry through them.
    if (modes.enterPhase == EnterPhase::start) {
        entry.start = program.audio.playTime;
        modes.enterPhase = EnterPhase::end;
    } else {
        entry.end = program.audio.playTime;
        modes.enterPhase = EnterPhase::start;
        markAdvance(program.table, program.geometry.visibleRows);
    }
    drawSubtitleList(program.screen);
}

// The step is in bytes of audio: at 176400 bytes a second it is 176400, or 1764000 with Shift
// held.
int64_t seekStep(Program& program) {
    int64_t step = program.timebase.bytesPerSecond;
    return shiftHeld(program) ? step * kSeekLongFactor : step;
}

void seekForward(Program& program) {
    AudioState& audio = program.audio;
    // Polled first so that the step is added to the current position and not to one left from an
    // earlier pass.
    pollPosition(audio);
    // No upper bound: a position past the end is kept (and shown) while the engine refuses it.
    audio.playPosition += seekStep(program);
    moveStreamToPlayPosition(audio);
    if (!isPlaying(audio)) {
        convertPosition(audio, program.timebase);
        drawWaveform(program.screen);
        drawStatusLine(program.screen);
    }
}

void seekBackward(Program& program) {
    AudioState& audio = program.audio;
    pollPosition(audio);
    int64_t target = audio.playPosition - seekStep(program);
    // Stops at the beginning: from position 100000 a step of 176400 would give -76400, which
    // becomes 0.
    audio.playPosition = target < 0 ? 0 : target;
    moveStreamToPlayPosition(audio);
    if (isPausedOrStopped(audio)) {
        convertPosition(audio, program.timebase);
        drawWaveform(program.screen);
        drawStatusLine(program.screen);
    }
}

// The four signs are commands and so never reach appendChar. Backspace and typed characters redraw
// the list only when the table reports a change.
void handleCharacter(Program& program, uint8_t code, int64_t stampNs) {
    switch (code) {
    case kKeyBackspace:
        if (removeLastChar(program.table)) drawSubtitleList(program.screen);
        return;
    case kKeyTab:
        toggleLoop(program);
        return;
    case kKeyEnter:
        markWithEnter(program, stampNs);
        return;
    case '*':
        seekForward(program);
        return;
    case '+':
        shiftAllTimes(program.table, kNudge);
        drawSubtitleList(program.screen);
        return;
    case '-':
        shiftAllTimes(program.table, -kNudge);
        drawSubtitleList(program.screen);
        return;
    case '/':
        seekBackward(program);
        return;
    default:
        if (code == 0) return;  // not a character; extended keys come flagged
        if (appendChar(program.table, code)) drawSubtitleList(program.screen);
        return;
    }
}

void changeSpeed(Program& program, int32_t step) {
    int32_t& speed = program.keySettings.speedPercent;
    // The limit is tested before the step is taken: at 10 percent a decrease returns at once, at
    // 1000 an increase does, and neither touches the engine or the screen.
    if (step < 0 ? speed <= kSpeedMin : speed >= kSpeedMax) return;
    speed += step;
    applyPlaybackSpeed(program.audio, speed);
    drawStatusLine(program.screen);
}

// The modes are set in both directions, so pausing with F7 also leaves follow mode on and loop
// mode off.
void playFollowing(Program& program) {  // F7
    PlaybackModes& modes = program.modes;
    modes.followMode = true;
    modes.loopMode = false;
    modes.enterPhase = EnterPhase::start;
    if (isPlaying(program.audio)) {
        pauseStream(program.audio);
    } else {
        startPlayback(program);
    }
}

// Follow mode has to go first, because Enter ignores presses while it is on. Pausing also ends
// loop mode, whereas starting keeps it.
void playForMarking(Program& program) {  // F8, End
    PlaybackModes& modes = program.modes;
    if (modes.followMode) {
        modes.followMode = false;
        clearCaption(program);
    }
    modes.enterPhase = EnterPhase::start;
    if (isPlaying(program.audio)) {
        pauseStream(program.audio);
        modes.loopMode = false;
    } else {
        startPlayback(program);  // loop mode stays as it is
    }
}

// Not a toggle: it plays from the current entry even if audio is already running. The stream is
// moved before playStream, so playback does not begin at the old place. A target before the
// beginning is raised to 0.
void replayCurrent(Program& program) {  // F9
    PlaybackModes& modes = program.modes;
    AudioState& audio = program.audio;
    modes.followMode = true;
    int64_t target = shiftedPosition(program.timebase, currentEntry(program.table).start, -1);
    audio.playPosition = target < 0 ? 0 : target;
    moveStreamToPlayPosition(audio);
    playStream(audio);
    modes.enterPhase = EnterPhase::start;
    modes.loopMode = false;
    saveIfAutosave(program);
}

void handleExtended(Program& program, uint8_t code) {
    SubtitleTable& table = program.table;
    Screen& screen = program.screen;
    int32_t visibleRows = program.geometry.visibleRows;
    switch (code) {
    case kKeyF1:
        program.keySettings.autosave = !program.keySettings.autosave;
        drawStatusLine(screen);
        return;
    case kKeyF2:
        writeSrt(table, program.timebase, program.subtitleArgument, screen);
        return;
    case kKeyF5:
        changeSpeed(program, -kSpeedStep);
        return;
    case kKeyF6:
        changeSpeed(program, kSpeedStep);
        return;
    case kKeyF7:
        playFollowing(program);
        return;
    case kKeyF8:
    case kKeyEnd:
        playForMarking(program);
        return;
    case kKeyF9:
        replayCurrent(program);
        return;
    case kKeyUp:
        // The next Enter must mark the start of the newly chosen entry, not the end of it.
        program.modes.enterPhase = EnterPhase::start;
        if (shiftHeld(program)) {
            pageUp(table, visibleRows);
        } else {
            cursorUp(table);
        }
        drawSubtitleList(screen);
        return;
    case kKeyDown:
        program.modes.enterPhase = EnterPhase::start;
        if (shiftHeld(program)) {
            pageDown(table, visibleRows);
        } else {
            // top + row is the zero-based index of the current entry: with 10 entries, top 3 and
            // row 6 give 9, the last one. The phase has been reset by then even though nothing is
            // redrawn.
            if (table.top + table.row >= table.count - 1) return;  // already on the last entry
            cursorDown(table, visibleRows);
        }
        drawSubtitleList(screen);
        return;
    case kKeyPgUp:
    case kKeyPgDn:
        stepChannelVolume(program.audio, code == kKeyPgUp);
        drawStatusLine(screen);
        return;
    case kKeyCtrlPgUp:
    case kKeyCtrlPgDn:
        stepGlobalVolume(program.audio, code == kKeyCtrlPgUp);
        drawStatusLine(screen);
        return;
    case kKeyLeft:
    case kKeyRight:
        // Left and Right move the start by a tenth of a second, and with Ctrl the end. Neither
        // asks whether audio is playing or which mode is on.
        stepTime(currentEntry(table).start, code == kKeyRight ? kNudge : -kNudge);
        drawSubtitleList(screen);
        return;
    case kKeyCtrlLeft:
    case kKeyCtrlRight:
        stepTime(currentEntry(table).end, code == kKeyCtrlRight ? kNudge : -kNudge);
        drawSubtitleList(screen);
        return;
    case kKeyIns: {
        // The count is compared before and after because a refused insertion leaves it unchanged,
        // and then nothing is redrawn. Deletion below works the same way.
        int32_t before = table.count;
        insertEntry(table, shiftHeld(program));
        if (table.count != before) drawSubtitleList(screen);
        return;
    }
    case kKeyDel: {
        int32_t before = table.count;
        deleteEntry(table);
        if (table.count != before) drawSubtitleList(screen);
        return;
    }
    default:
        return;  // every other extended code does nothing
    }
}

}  // namespace

// The extended flag must be looked at before the code, since the two groups are handled by
// separate switches. The stamp goes only to the character side, where Enter uses it.
void handleKey(Program& program, Key key) {
    if (key.extended) {
        handleExtended(program, key.code);
    } else {
        handleCharacter(program, key.code, key.stampNs);
    }
}
