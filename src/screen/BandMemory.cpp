// A band's drawing is left out only when it would write the very pixels the band holds: the
// view clears its whole band first and clips to it, so its pixels depend on the key alone,
// and the row stamps tell whether anybody wrote into those rows after it.
#include "BandMemory.h"

std::vector<int32_t>& startBandKey(BandMemory& memory, const Picture& picture, const BandRect& band) {
    memory.wanted.assign({picture.width, picture.height, band.x1, band.y1, band.x2, band.y2});
    return memory.wanted;
}

bool bandStillShows(const BandMemory& memory, const Picture& picture, const BandRect& band) {
    return !memory.key.empty() && memory.key == memory.wanted &&
           rowsUntouchedSince(picture, band.y1, band.y2, memory.drawnSerial);
}

void rememberBand(BandMemory& memory, const Picture& picture) {
    memory.key.swap(memory.wanted);
    memory.drawnSerial = picture.writeSerial;
}
