// What a view that repaints its whole band drew there last, so that drawing the very same
// band again where nobody has written since can be left out. While audio plays the status
// line and the waveform are each drawn twice a pass, the second time from the same inputs.
// It only compares and remembers; drawing stays the view's business.
#pragma once

#include <cstdint>
#include <vector>

#include "Picture.h"
#include "ScreenBands.h"

struct BandMemory {
    bool valid = false;          // the fields below describe the last drawing
    std::vector<int32_t> key;    // everything the band's pixels were a function of then
    uint64_t drawnSerial = 0;    // picture writeSerial right after the drawing
};

/* true when band still holds the drawing of key: the last drawing had this very key and no
   row of band has been written since (the key must hold the band and the picture's size) */
bool bandStillShows(const BandMemory& memory, const Picture& picture, const BandRect& band,
                    const std::vector<int32_t>& key);
/* records key as the drawing just made, at the picture's serial now */
void rememberBand(BandMemory& memory, const Picture& picture, std::vector<int32_t> key);
/* appends the picture's size and band to key, the part of every key a band drawing needs */
void appendBandKey(std::vector<int32_t>& key, const Picture& picture, const BandRect& band);
