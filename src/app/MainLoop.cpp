// One pass of the main loop and the loop itself. The pass order matters: a mark by Shift is
// taken before the key of this pass, and the loop jump is tested after any key moved the
// stream, so a replay never overshoots by more than one pass.
#include "MainLoop.h"

#include "Playback.h"
#include "Views.h"

namespace {

constexpr int32_t kLoopMarginSeconds = 2;

// The moment the Shift change that this pass acts on happened, or 0 for the pass's own
// moment. A start taken again after a key cleared the marking (Shift still down from before
// that key) is the pass's: the Shift-down belongs to the marking the key ended.
int64_t shiftChangeStamp(Program& program, bool starting) {
    const int64_t stamp = shiftStamp(program.window);
    if (starting && stamp <= keyStamp(program.window)) return 0;
    return stamp;
}

void holdShiftMarking(Program& program) {
    if (!isPlaying(program.audio) || program.modes.loopMode) return;
    PlaybackModes& modes = program.modes;
    // The state first: its stamp is then that change's or a later one's, never an older one.
    bool shiftDown = shiftState(program.window) != 0;
    if (!modes.shiftMarking && shiftDown) {
        pollPositionHeardAt(program.audio, shiftChangeStamp(program, true));
        convertPosition(program.audio, program.timebase);
        currentEntry(program.table).start = program.audio.playTime;
        modes.shiftMarking = true;
        drawSubtitleList(program.screen);
    } else if (modes.shiftMarking && !shiftDown) {
        pollPositionHeardAt(program.audio, shiftChangeStamp(program, false));
        convertPosition(program.audio, program.timebase);
        currentEntry(program.table).end = program.audio.playTime;
        markAdvance(program.table, program.geometry.visibleRows);
        modes.shiftMarking = false;
        drawSubtitleList(program.screen);
    }
}

void loopReplay(Program& program) {
    if (!program.modes.loopMode) return;
    AudioState& audio = program.audio;
    const Timebase& timebase = program.timebase;
    pollPosition(audio);
    SubtitleEntry& entry = currentEntry(program.table);
    repairEntry(timebase, entry);
    int64_t limit = shiftedPosition(timebase, entry.end, kLoopMarginSeconds);
    if (audio.playPosition < limit) return;
    int64_t target = shiftedPosition(timebase, entry.start, -kLoopMarginSeconds);
    audio.playPosition = target < 0 ? 0 : target;
    moveStreamToPlayPosition(audio);
}

void positionRefresh(Program& program) {
    if (!isPlaying(program.audio)) return;
    pollPosition(program.audio);
    convertPosition(program.audio, program.timebase);
    drawStatusLine(program.screen);
    drawWaveform(program.screen);
    if (program.modes.followMode) followCaption(program, isPlaying(program.audio));
}

}  // namespace

void followCaption(Program& program, bool playing) {
    SubtitleTable& table = program.table;
    SubtitleEntry& entry = currentEntry(table);
    repairEntry(program.timebase, entry);
    drawCaptionLine(program.screen, playing);
    if (!playing || program.modes.loopMode) return;
    if (placeInEntry(program.timebase, entry, program.audio.playPosition) != EntryPlace::after) return;
    if (static_cast<int64_t>(table.top) + table.row >= static_cast<int64_t>(table.count) - 1) return;
    // One entry per pass: after a jump over several entries the cursor catches up one pass of
    // the main loop at a time.
    cursorDown(table, program.geometry.visibleRows);
    drawSubtitleList(program.screen);
}

bool takeKey(GraphWindow& window, Key& key) {
    if (!keyPressed(window)) return false;
    uint8_t first = readKey(window);
    if (first == 0) {
        key = Key{.code = readKey(window), .extended = true};
    } else {
        key = Key{.code = first, .extended = false};
    }
    key.stampNs = keyStamp(window);
    return true;
}

bool runPass(Program& program) {
    holdShiftMarking(program);
    Key key;
    if (takeKey(program.window, key)) {
        program.modes.shiftMarking = false;
        if (!key.extended && key.code == kKeyEsc) return false;
        handleKey(program, key);
    }
    loopReplay(program);
    positionRefresh(program);
    updateWindow(program.window, 2);
    return !closeRequested(program.window);
}

void mainLoop(Program& program) {
    while (runPass(program)) delayMilliseconds(kPassDelay);
}
