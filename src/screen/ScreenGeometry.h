// Window and band sizes, read from the settings file once at start-up.
#pragma once

#include <cstdint>

struct ScreenGeometry {
    int32_t windowWidth = 1000;   // pixels, 700..5000
    int32_t windowHeight = 400;   // pixels, 400..4000
    int32_t rowHeight = 16;       // pixels, 16 or 32
    int32_t visibleRows = 20;     // list rows
    int32_t waveformHeight = 44;  // pixels, 44 or 88; the band is 3 lines higher
    int32_t peakRate = 64;        // preview values per second, 0 = no preview
};
