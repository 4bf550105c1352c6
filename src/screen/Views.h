// The four views of the window, top to bottom: list, waveform, caption, status, one file each.
// Calling the list, the status line or the waveform while none of them runs draws all three
// once (the redraw rule, RedrawRule.h); the caption line is drawn on its own. The views draw
// through the kit's picture calls only and call no audio engine: the playback state comes
// from the Screen record, and whether the stream plays from the caller.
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
/* the caption band: the current caption in red while playing inside it in follow mode,
   else blank. playing: the playback stream reports playing now. */
void drawCaptionLine(Screen& screen, bool playing);
