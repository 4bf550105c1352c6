// POSIX: without a chosen driver, only a display the environment names is tried: probing for
// others costs time and lets libraries print to stderr (Wayland does, without a session).
// A lost X display (the server ended or was killed) ends the program with exit code 2, the
// code of a start without a window.
#include "DisplayDriver.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdlib>

namespace {

constexpr int kDisplayLostExitCode = 2;  // the program's "no window" code

// Xlib calls this once SDL's connection to the X server is broken, on whichever thread met
// the break. Xlib's own handler prints a line and calls exit(1), whose static destructors
// then close the window from the window thread itself and abort. An I/O error handler must
// not return (Xlib exits after it), so this one ends the process with _exit: no destructors,
// no atexit handlers, nothing printed. Nothing is lost by that: the editor never saves on
// quit, and a save under way writes a temporary that is renamed over the output in one step,
// so the file on disk is the last whole save.
[[noreturn]] int displayLost(Display*) {
    _exit(kDisplayLostExitCode);
}

}  // namespace

bool noDisplayNamed() {
    // Before SDL opens its connection, so that no part of the connection's life is left to
    // Xlib's own handler. It is Xlib's one handler for the whole process, and SDL's X11
    // driver is the only Xlib client in it (the kit's own present talks XCB, whose lost
    // connection is a value it checks).
    XSetIOErrorHandler(displayLost);
    if (std::getenv("SDL_VIDEODRIVER") != nullptr) return false;
    const bool x11 = std::getenv("DISPLAY") != nullptr, wayland = std::getenv("WAYLAND_DISPLAY") != nullptr;
    if (!x11 && !wayland) return true;
    if (!wayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    return false;
}
