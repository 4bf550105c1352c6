// The redraw rule: the list, the status line and the waveform are drawn together. Whichever of
// them is asked for first draws the other two (and the list also clears the caption band)
// before itself; while it does, a guard keeps the others from doing the same.
#pragma once

#include "Screen.h"

enum class RuledView { list, statusLine, waveform };

/* unless a view is already drawing the others: the two views other than view, in view's
   order (list: waveform, status line, then the caption band cleared; status line: waveform,
   list; waveform: list, status line) */
void drawTheOthersFirst(Screen& screen, RuledView view);
