// The kit's own way of putting the frame on screen, where the system offers one: on X11 a
// connection of its own and an image in shared memory. A present then neither waits for the
// X server (the image is known to be read once the server's completion event is there, which
// the next present finds already queued) nor goes through the window thread, which waits on
// SDL's connection and would be woken by every reply on it. Without one (Windows, a display
// other than X11, no MIT-SHM, a remote X server) openPresenter fails and the window thread
// presents through SDL's window surface. One header, one twin per system.
// Part of the window kit (platform/kit): may use the picture and the system twins, never the
// audio engine.
#pragma once

#include <array>
#include <cstdint>

#include "PaletteConversion.h"

struct SDL_Window;

struct PresentRect {
    int32_t x, y, width, height;  // pixels
};

struct WindowPresenter {
    bool open = false;
    void* connection = nullptr;   // POSIX: the kit's own XCB connection
    uint32_t segment = 0;         // POSIX: the server's id of the image's memory
    uint32_t gc = 0;              // POSIX: the graphics context for the window
    unsigned long window = 0;     // POSIX: the window's X id
    uint8_t depth = 0;            // POSIX: the window's depth, bits
    int32_t completionEvent = 0;  // POSIX: the event type of a finished put
    bool putUnread = false;       // a put the server may still be reading the image for
    uint32_t reportingPut = 0;    // POSIX: the request number of the last put, the one that reports
    // The image: what convertRows writes into, the window's size; on POSIX memory shared with
    // the X server.
    uint8_t* pixels = nullptr;
    int32_t pitch = 0;            // bytes per row
    int32_t width = 0, height = 0;
    PixelColours colours;         // palette entries in the image's pixel format
};

/* window thread, right after making the window: opens the kit's own path to window, palette[i] being entry i as RGB; false
   (nothing to close) where there is none */
bool openPresenter(WindowPresenter& presenter, SDL_Window* window, int32_t width, int32_t height,
                   const std::array<std::array<uint8_t, 3>, 256>& palette);
/* returns once the server has read everything put: it is on screen, and the image's pixels
   may be written; also once the server refused the last put (the window is gone) or the
   display is lost, so it never waits forever */
void presenterWait(WindowPresenter& presenter);
/* puts the rectangles of the image on the window; returns without waiting for the server */
void presentRects(WindowPresenter& presenter, const PresentRect* rects, int32_t count);
/* window thread, before the window is destroyed */
void closePresenter(WindowPresenter& presenter);
