// The key dispatch: what every key does to the table, the playback stream, the two playback
// modes, the marking state and the key settings, and which view it redraws. Esc never comes
// here; the main loop ends on it. Keys this program does not use do nothing.
#pragma once

#include <cstdint>

#include "KeyCodes.h"
#include "Program.h"

struct Key {
    uint8_t code = 0;       // the character code, or the extended code when extended
    bool extended = false;  // the key arrived as 0 followed by code
    int64_t stampNs = 0;    // monotonic ns at which the key went down, 0 when not known
};

/* carries out the command of one key; Shift is read from the window's Shift state. Enter
   marks the position heard when its key went down (stampNs); every other command works on
   the position of the moment it runs */
void handleKey(Program& program, Key key);
