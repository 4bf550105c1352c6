// loadSettings: four clamped integer lines, then the derived row geometry. A short file
// changes only the fields of the lines it has; a bad line counts as 0 before clamping.
#include "Settings.h"

#include "ParseInteger.h"
#include "TextReader.h"

namespace {

int32_t clampTo(int32_t value, int32_t low, int32_t high) {
    return value < low ? low : (value > high ? high : value);
}

}  // namespace

void loadSettings(ScreenGeometry& geometry, const char* path) {
    TextReader reader;
    if (!openTextReader(reader, path)) return;
    struct Line {
        int32_t low;
        int32_t high;
    };
    constexpr Line kLines[4] = {{700, 5000}, {400, 4000}, {0, 11025}, {0, 1}};
    int32_t values[4] = {};
    for (int i = 0; i < 4; ++i) {
        if (atEnd(reader)) {
            closeTextReader(reader);
            return;  // a short file: no derivation
        }
        ShortText line;
        readTextLine(reader, line);
        int32_t value = 0;
        parseInteger(textView(line), value);  // 0 when it is not an integer
        values[i] = clampTo(value, kLines[i].low, kLines[i].high);
        switch (i) {
            case 0: geometry.windowWidth = values[i]; break;
            case 1: geometry.windowHeight = values[i]; break;
            case 2: geometry.peakRate = values[i]; break;
            default: break;
        }
    }
    closeTextReader(reader);
    deriveRowLayout(geometry, values[3] == 1);
}
