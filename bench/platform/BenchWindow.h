// The one window a windowed benchmark draws into, kept open for the whole run and opened again
// only when a benchmark asks for another size. Bench support only.
#pragma once

#include <cstdint>

#include "GraphWindow.h"

/* the benchmark window of width x height pixels; opened is true when it was (re)opened by this
   call, so the caller draws its first picture; ok is false when no window could be opened */
inline GraphWindow& benchWindow(int32_t width, int32_t height, bool& ok, bool& opened) {
    static GraphWindow window;
    opened = false;
    if (window.open.load() && window.picture.width == width && window.picture.height == height) {
        ok = true;
        return window;
    }
    closeWindow(window);
    setWindowSize(window, width, height);
    openWindow(window, 3, 13, "Brevandel benchmark");
    ok = graphResult(window) == 0;
    opened = ok;
    return window;
}
