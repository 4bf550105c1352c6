// The polling main loop: one pass every 20 ms watches Shift for hold-Shift marking, takes at
// most one key, keeps a looped caption looping, refreshes the position-dependent views while
// audio plays and presents the picture. There are no timers or events besides this. Marks
// by Shift take the position heard when Shift went down or up, not the pass's.
#pragma once

#include "KeyCommands.h"
#include "Program.h"

inline constexpr int32_t kPassDelay = 20;  // milliseconds between passes

/* takes one key from the window's queue, with the moment it went down: false when none
   waits; an extended key's two bytes are read together */
bool takeKey(GraphWindow& window, Key& key);
/* follow mode's part of a pass that found the stream playing or not (playing): repairs the
   current entry and draws the caption line; while playing past the current caption, with
   loop mode off and a later entry, moves the cursor one entry on and redraws the list */
void followCaption(Program& program, bool playing);
/* one pass of the loop without the wait; false when the loop is to end (Esc was read, or
   the window was asked to close, in which case the rest of the pass has run) */
bool runPass(Program& program);
/* passes until runPass says stop, with the wait after each */
void mainLoop(Program& program);
