// The four bands of the window, top to bottom: list, waveform, caption, status.
// Calling the list, the status line or the waveform while none of them runs draws all three
// once (the redraw rule); the caption line is drawn on its own.
#pragma once

#include "Screen.h"

/* the list band: start, end, index from 0 and text per row, the cursor row yellow, others
   white; clears the area of all visibleRows rows (see listArea), not only the rows drawn */
void drawSubtitleList(Screen& screen);
/* the status band in light grey: both volumes in percent, the position, autosave and speed;
   short texts and wider columns for large rows */
void drawStatusLine(Screen& screen);
/* the waveform band from the playback position: frame, middle and quarter lines, one stroke
   per track value; nothing at all (not even the redraw rule) when peakRate <= 0 */
void drawWaveform(Screen& screen);
/* the caption band: the current caption in red while playing inside it in follow mode;
   past its end the cursor moves on (cursorDown) and the list is redrawn.
   playing: the playback stream reports playing now. */
void drawCaptionLine(Screen& screen, bool playing);
