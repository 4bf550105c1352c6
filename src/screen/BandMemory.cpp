// A band's drawing is left out only when it would write the very pixels the band holds: the
// view clears its whole band first and clips to it, so its pixels depend on the key alone,
// and the row stamps tell whether anybody wrote into those rows after it.
#include "BandMemory.h"

#include <utility>

bool bandStillShows(const BandMemory& memory, const Picture& picture, const BandRect& band,
                    const std::vector<int32_t>& key) {
    return memory.valid && memory.key == key && memory.drawnSerial <= picture.writeSerial &&
           rowsUntouchedSince(picture, band.y1, band.y2, memory.drawnSerial);
}

void rememberBand(BandMemory& memory, const Picture& picture, std::vector<int32_t> key) {
    memory.valid = true;
    memory.key = std::move(key);
    memory.drawnSerial = picture.writeSerial;
}

void appendBandKey(std::vector<int32_t>& key, const Picture& picture, const BandRect& band) {
    key.insert(key.end(), {picture.width, picture.height, band.x1, band.y1, band.x2, band.y2});
}
