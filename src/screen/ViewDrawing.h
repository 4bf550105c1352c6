// The few picture steps every view shares: its band as the clipped viewport, the whole window
// again afterwards, and the two greys of the views. Only the views include this.
#pragma once

#include <cstdint>

#include "Picture.h"
#include "Screen.h"
#include "ScreenBands.h"

/* band as the viewport, clipped when clip is 1 */
void setViewportTo(Picture& picture, const BandRect& band, int32_t clip);
/* the whole window as the viewport, unclipped, as every view leaves it */
void restoreWholeWindow(Screen& screen);
void lightGrey(Picture& picture);
void white(Picture& picture);
