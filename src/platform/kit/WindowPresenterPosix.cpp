// POSIX: X11's MIT-SHM on an XCB connection of the kit's own. XCB rather than Xlib: taking the
// put's completion is one read of the socket and no event translation, which matters at 50
// passes a second; and a failed request or a lost connection comes back as a value here
// instead of reaching a process-wide error handler. Only a 32-bit image in the machine's byte
// order for a TrueColor or DirectColor window is taken (what a local X server gives a 24-bit
// window; SDL gives a DirectColor window linear ramps, so both map colours by their masks, as
// SDL's own surface does); anything else is left to SDL's window surface.
#include "WindowPresenter.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <bit>
#include <cstdlib>

namespace {

// An 8-bit channel value in a TrueColor mask, as SDL maps it: its top bits, shifted in place.
uint32_t channel(uint8_t value, uint32_t mask) {
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    return bits >= 8 ? static_cast<uint32_t>(value) << (shift + bits - 8)
                     : static_cast<uint32_t>(value >> (8 - bits)) << shift;
}

// The display SDL's window is on and its X id; false when SDL's window is not an X11 one.
bool sdlX11Window(SDL_Window* window, const char*& displayName, unsigned long& id) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE) return false;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem != SDL_SYSWM_X11) return false;
    displayName = DisplayString(info.info.x11.display);
    id = info.info.x11.window;
    return true;
#else
    return false;
#endif
}

// The window's depth and visual type, from the server's own description of its screens.
bool windowVisual(xcb_connection_t* c, xcb_window_t window, uint8_t& depth, xcb_visualtype_t& visual) {
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    bool found = false;
    if (attributes != nullptr && geometry != nullptr) {
        depth = geometry->depth;
        for (auto s = xcb_setup_roots_iterator(xcb_get_setup(c)); s.rem > 0 && !found; xcb_screen_next(&s)) {
            if (s.data->root != geometry->root) continue;
            for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem > 0 && !found; xcb_depth_next(&d)) {
                if (d.data->depth != depth) continue;
                for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v)) {
                    if (v.data->visual_id != attributes->visual) continue;
                    visual = *v.data;
                    found = true;
                    break;
                }
            }
        }
    }
    std::free(attributes);
    std::free(geometry);
    return found;
}

// True when the server lays an image of this depth out as rows of width 32-bit pixels with
// nothing between them: 32 bits a pixel, rows padded to no more than whole pixels.
bool wordPixels(xcb_connection_t* c, uint8_t depth, int32_t width) {
    for (auto f = xcb_setup_pixmap_formats_iterator(xcb_get_setup(c)); f.rem > 0; xcb_format_next(&f)) {
        if (f.data->depth != depth) continue;
        return f.data->bits_per_pixel == 32 && f.data->scanline_pad > 0 &&
               (static_cast<int64_t>(width) * 32) % f.data->scanline_pad == 0;
    }
    return false;
}

// Shares bytes of new memory with the server. A server that cannot map it (a remote one)
// answers the attach with an error, taken here as the request's own result.
bool attachSegment(WindowPresenter& p, xcb_connection_t* c, size_t bytes) {
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* memory = shmat(id, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    const xcb_shm_seg_t segment = xcb_generate_id(c);
    xcb_generic_error_t* error = xcb_request_check(c, xcb_shm_attach_checked(c, segment, static_cast<uint32_t>(id), 0));
    // Marked for removal now: the segment goes once both sides let go, even after a crash.
    shmctl(id, IPC_RMID, nullptr);
    if (error != nullptr) {
        std::free(error);
        shmdt(memory);
        return false;
    }
    p.pixels = static_cast<uint8_t*>(memory);
    p.segment = segment;
    return true;
}

void release(WindowPresenter& p) {
    auto* c = static_cast<xcb_connection_t*>(p.connection);
    if (c != nullptr) {
        if (p.segment != 0) xcb_shm_detach(c, p.segment);
        if (p.gc != 0) xcb_free_gc(c, p.gc);
        xcb_flush(c);
        xcb_disconnect(c);
    }
    if (p.pixels != nullptr) shmdt(p.pixels);
    p = WindowPresenter{};
}

}  // namespace

bool openPresenter(WindowPresenter& p, SDL_Window* window, int32_t width, int32_t height,
                   const std::array<std::array<uint8_t, 3>, 256>& palette) {
    p = WindowPresenter{};
    const char* displayName = nullptr;
    if (!sdlX11Window(window, displayName, p.window) || width <= 0 || height <= 0) return false;
    xcb_connection_t* c = xcb_connect(displayName, nullptr);
    p.connection = c;
    if (xcb_connection_has_error(c) != 0) {
        release(p);
        return false;
    }
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
    const auto id = static_cast<xcb_window_t>(p.window);
    xcb_visualtype_t visual{};
    const bool usable = shm != nullptr && shm->present != 0 && windowVisual(c, id, p.depth, visual) &&
                        (visual._class == XCB_VISUAL_CLASS_TRUE_COLOR || visual._class == XCB_VISUAL_CLASS_DIRECT_COLOR) &&
                        wordPixels(c, p.depth, width) &&
                        xcb_get_setup(c)->image_byte_order ==
                            (std::endian::native == std::endian::little ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST);
    if (!usable || !attachSegment(p, c, static_cast<size_t>(width) * 4 * static_cast<size_t>(height))) {
        release(p);
        return false;
    }
    p.gc = xcb_generate_id(c);
    const uint32_t noExposures = 0;
    xcb_create_gc(c, p.gc, id, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    p.completionEvent = shm->first_event + XCB_SHM_COMPLETION;
    p.pitch = width * 4;
    p.width = width;
    p.height = height;
    for (size_t i = 0; i < 256; ++i) {
        p.colours.entries[i] = channel(palette[i][0], visual.red_mask) | channel(palette[i][1], visual.green_mask) |
                               channel(palette[i][2], visual.blue_mask);
    }
    preparePixelColours(p.colours);
    p.open = true;
    return true;
}

void presenterWait(WindowPresenter& p) {
    if (!p.open || !p.putUnread) return;
    auto* c = static_cast<xcb_connection_t*>(p.connection);
    // Nothing else reads this connection, and it asked for no events but completions: the one
    // awaited normally came long ago and is taken by a single read. Anything else the server
    // sends every client (a keyboard's MappingNotify) is dropped on the way, and so is an
    // error of an earlier put: the last one still completes, or fails in turn. A refused last
    // put (BadDrawable once the window is gone, BadShmSeg) sends no completion, so its error
    // ends the wait: the server reads nothing for it. A lost connection ends the wait too:
    // nothing reads the image any more.
    for (;;) {
        xcb_generic_event_t* event = xcb_poll_for_event(c);
        if (event == nullptr) event = xcb_wait_for_event(c);
        if (event == nullptr) break;
        const uint8_t type = event->response_type & 0x7F;
        const bool done = type == p.completionEvent ||
                          (type == 0 && reinterpret_cast<xcb_generic_error_t*>(event)->full_sequence == p.reportingPut);
        std::free(event);
        if (done) break;
    }
    p.putUnread = false;
}

void presentRects(WindowPresenter& p, const PresentRect* rects, int32_t count) {
    if (!p.open || count <= 0) return;
    auto* c = static_cast<xcb_connection_t*>(p.connection);
    for (int32_t i = 0; i < count; ++i) {
        const PresentRect& r = rects[i];
        // The server handles a connection's requests in order: when the last put is done,
        // all are, so only the last one reports.
        const xcb_void_cookie_t put =
            xcb_shm_put_image(c, static_cast<xcb_drawable_t>(p.window), p.gc, static_cast<uint16_t>(p.width),
                              static_cast<uint16_t>(p.height), static_cast<uint16_t>(r.x), static_cast<uint16_t>(r.y),
                              static_cast<uint16_t>(r.width), static_cast<uint16_t>(r.height), static_cast<int16_t>(r.x),
                              static_cast<int16_t>(r.y), p.depth, XCB_IMAGE_FORMAT_Z_PIXMAP, i + 1 == count ? 1 : 0,
                              p.segment, 0);
        // Its number is what an error of the request carries back (the last put's stays).
        p.reportingPut = put.sequence;
    }
    xcb_flush(c);
    p.putUnread = true;
}

void closePresenter(WindowPresenter& p) {
    if (!p.open) return;
    presenterWait(p);
    release(p);
}
