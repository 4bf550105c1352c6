// The four bands of the window, top to bottom: list, waveform, caption, status.
// Calling the list, the status line or the waveform while none of them runs draws all three
// once (the redraw rule); the caption line is drawn on its own.
#pragma once

#include "Screen.h"

/* the list band: times, index and text per row, the cursor row yellow */
void drawSubtitleList(Screen& screen);
/* the status band: volumes, position, autosave and speed */
void drawStatusLine(Screen& screen);
/* the waveform band from the playback position; nothing at all without a preview */
void drawWaveform(Screen& screen);
/* the caption band: the current caption in red while playing inside it in follow mode;
   past its end the cursor moves on (cursorDown) and the list is redrawn.
   playing: the playback stream reports playing now. */
void drawCaptionLine(Screen& screen, bool playing);
