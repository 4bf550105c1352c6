// The number formats of the on-screen texts, appended to a ShortText (every drawn text is
// one). Formatting only: nothing here draws.
#pragma once

#include <cstdint>

#include "CueTime.h"
#include "ShortText.h"

/* value in decimal, a leading "-" when negative, padded on the left with pad to at least
   width characters (sign included); a longer number is written whole */
void appendInteger(ShortText& text, int64_t value, int32_t width, char pad);
/* HH:MM:SS.CC, each field at least two digits with leading zeros, longer fields whole */
void appendCueTime(ShortText& text, const CueTime& time);
/* 100 times an engine volume as a whole percentage: the product of the two floats is formed
   exactly and rounded to nearest, halves to even; not a number gives 0 and values beyond
   the 32-bit range are held at its ends */
int64_t volumePercent(float volume);
