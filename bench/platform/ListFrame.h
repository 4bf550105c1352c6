// A frame like the program's busiest screen: the list band cleared and 40 rows of 60
// characters, then a waveform-like strip of 1000 lines, all into one picture.
#pragma once

#include <string>

#include "Picture.h"

inline void drawListFrame(Picture& p) {
    const int32_t w = p.width, h = p.height;
    const int32_t spacing = h / 40 > 16 ? h / 40 : 16;
    setTextStyle(p, 0, 0, spacing > 30 ? 30 : 16);
    setViewport(p, 0, 0, w - 1, h - 1, 1);
    clearViewport(p);
    static const std::string text = "00:01:05.07 00:01:07.12  123 P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2 \xFAp\xECl.";
    for (int32_t i = 0; i < 40; ++i) {
        if (i == 7) setColour(p, 255, 255, 0);
        else setColour(p, 255, 255, 255);
        textOut(p, 2, spacing * i + 2, std::string_view(text).substr(0, 60));
    }
    const int32_t band = h - 3 * spacing - 50;
    setViewport(p, 0, band, w - 1, band + 46, 1);
    setColour(p, 168, 168, 168);
    for (int32_t y : {0, 22, 44}) {
        moveTo(p, 0, y);
        lineTo(p, w - 1, y);
    }
    setColour(p, 84, 252, 84);
    for (int32_t i = 1; i <= 995; ++i) {
        const int32_t x = static_cast<int32_t>(int64_t{i} * (w - 3) / 996);
        moveTo(p, x, 22);
        lineTo(p, x, 22 + (i * 37) % 89 - 44);
    }
    setViewport(p, 0, 0, w - 1, h - 1, 0);
}
