// POSIX: X11's MIT-SHM on a connection of the kit's own. Only a 32-bit image in the machine's
// byte order for a TrueColor or DirectColor window is taken (what a local X server gives a
// 24-bit window; SDL gives a DirectColor window linear ramps, so both map colours by their
// masks, as SDL's own surface does); anything else is left to SDL's window surface.
#include "WindowPresenter.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <bit>

namespace {

bool attachFailed = false;

int noteAttachError(Display*, XErrorEvent*) {
    attachFailed = true;
    return 0;
}

// An 8-bit channel value in a TrueColor mask, as SDL maps it: its top bits, shifted in place.
uint32_t channel(uint8_t value, unsigned long mask) {
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    return bits >= 8 ? static_cast<uint32_t>(value) << (shift + bits - 8)
                     : static_cast<uint32_t>(value >> (8 - bits)) << shift;
}

// Shares the image's memory with the server. A server that cannot map it (a remote one)
// answers with an error; it is caught here while no other thread uses the window system.
bool attachSegment(Display* display, XShmSegmentInfo& segment, size_t bytes) {
    segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (segment.shmid < 0) return false;
    segment.shmaddr = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    if (segment.shmaddr == reinterpret_cast<char*>(-1)) {
        shmctl(segment.shmid, IPC_RMID, nullptr);
        return false;
    }
    segment.readOnly = False;
    attachFailed = false;
    XErrorHandler previous = XSetErrorHandler(noteAttachError);
    const Status attached = XShmAttach(display, &segment);
    XSync(display, False);
    XSetErrorHandler(previous);
    // Marked for removal now: the segment goes once both sides let go, even after a crash.
    shmctl(segment.shmid, IPC_RMID, nullptr);
    if (attached == 0 || attachFailed) {
        shmdt(segment.shmaddr);
        return false;
    }
    return true;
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

void release(WindowPresenter& p) {
    auto* display = static_cast<Display*>(p.display);
    auto* segment = static_cast<XShmSegmentInfo*>(p.segment);
    auto* image = static_cast<XImage*>(p.image);
    if (image != nullptr) {
        XShmDetach(display, segment);
        XSync(display, False);
        image->data = nullptr;  // the segment's memory, not Xlib's to free
        XDestroyImage(image);
    }
    if (segment != nullptr && segment->shmaddr != nullptr) shmdt(segment->shmaddr);
    delete segment;
    if (p.gc != nullptr) XFreeGC(display, static_cast<GC>(p.gc));
    if (display != nullptr) XCloseDisplay(display);
    p = WindowPresenter{};
}

}  // namespace

bool openPresenter(WindowPresenter& p, SDL_Window* window, int32_t width, int32_t height,
                   const std::array<std::array<uint8_t, 3>, 256>& palette) {
    p = WindowPresenter{};
    const char* displayName = nullptr;
    if (!sdlX11Window(window, displayName, p.window)) return false;
    Display* display = XOpenDisplay(displayName);
    if (display == nullptr) return false;
    p.display = display;
    XWindowAttributes attributes{};
    if (XShmQueryExtension(display) == 0 || XGetWindowAttributes(display, p.window, &attributes) == 0 ||
        attributes.visual == nullptr ||
        (attributes.visual->c_class != TrueColor && attributes.visual->c_class != DirectColor)) {
        release(p);
        return false;
    }
    auto* segment = new XShmSegmentInfo{};
    p.segment = segment;
    XImage* image = XShmCreateImage(display, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap,
                                    nullptr, segment, static_cast<unsigned>(width), static_cast<unsigned>(height));
    const bool usable = image != nullptr && image->bits_per_pixel == 32 &&
                        image->byte_order == (std::endian::native == std::endian::little ? LSBFirst : MSBFirst);
    if (!usable) {
        if (image != nullptr) XDestroyImage(image);
        release(p);
        return false;
    }
    if (!attachSegment(display, *segment, static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height))) {
        segment->shmaddr = nullptr;
        XDestroyImage(image);
        release(p);
        return false;
    }
    image->data = segment->shmaddr;
    p.image = image;
    p.gc = XCreateGC(display, p.window, 0, nullptr);
    p.completionEvent = XShmGetEventBase(display) + ShmCompletion;
    p.pixels = reinterpret_cast<uint8_t*>(image->data);
    p.pitch = image->bytes_per_line;
    p.width = width;
    p.height = height;
    for (size_t i = 0; i < 256; ++i) {
        p.colours.entries[i] = channel(palette[i][0], image->red_mask) | channel(palette[i][1], image->green_mask) |
                               channel(palette[i][2], image->blue_mask);
    }
    preparePixelColours(p.colours);
    p.open = true;
    return true;
}

void presenterWait(WindowPresenter& p) {
    if (!p.open || !p.putUnread) return;
    auto* display = static_cast<Display*>(p.display);
    XEvent event;
    // Nothing else reads this connection, and it asked for no events but completions:
    // normally the one awaited came long ago and is taken without blocking.
    if (XCheckTypedEvent(display, p.completionEvent, &event) == 0) {
        XIfEvent(display, &event,
                 [](Display*, XEvent* e, XPointer type) { return e->type == *reinterpret_cast<int*>(type) ? True : False; },
                 reinterpret_cast<XPointer>(&p.completionEvent));
    }
    p.putUnread = false;
    // The server sends every client a keyboard's MappingNotify: read by the check above, such
    // events are dropped instead of piling up.
    while (QLength(display) > 0) XNextEvent(display, &event);
}

void presentRects(WindowPresenter& p, const PresentRect* rects, int32_t count) {
    if (!p.open || count <= 0) return;
    auto* display = static_cast<Display*>(p.display);
    for (int32_t i = 0; i < count; ++i) {
        const PresentRect& r = rects[i];
        // The server handles a connection's requests in order: when the last put is done,
        // all are, so only the last one reports.
        XShmPutImage(display, p.window, static_cast<GC>(p.gc), static_cast<XImage*>(p.image), r.x, r.y, r.x, r.y,
                     static_cast<unsigned>(r.width), static_cast<unsigned>(r.height), i + 1 == count ? True : False);
    }
    XFlush(display);
    p.putUnread = true;
}

void closePresenter(WindowPresenter& p) {
    if (!p.open) return;
    presenterWait(p);
    release(p);
}

