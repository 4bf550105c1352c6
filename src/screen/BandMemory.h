// What a view that repaints its whole band drew there last, so that drawing the very same
// band again where nobody has written since can be left out. While audio plays the status
// line and the waveform are each drawn twice a pass, the second time from the same inputs.
// It only compares and remembers; drawing stays the view's business. The key being asked for
// is built in a buffer the memory keeps, so a pass allocates nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "Picture.h"
#include "ScreenBands.h"

struct BandMemory {
    std::vector<int32_t> key;     // what the band's pixels were a function of at the last drawing; empty before one
    std::vector<int32_t> wanted;  // the key of the drawing asked for now, built by the view
    uint64_t drawnSerial = 0;     // picture writeSerial right after the last drawing
};

/* memory.wanted emptied and started with the picture's size and band, for the view to append
   the rest of what its pixels depend on */
std::vector<int32_t>& startBandKey(BandMemory& memory, const Picture& picture, const BandRect& band);
/* true when band still holds the drawing of memory.wanted: the last drawing had this very key
   and no row of band has been written since */
bool bandStillShows(const BandMemory& memory, const Picture& picture, const BandRect& band);
/* records memory.wanted as the drawing just made, at the picture's serial now */
void rememberBand(BandMemory& memory, const Picture& picture);
