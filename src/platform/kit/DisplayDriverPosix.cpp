// POSIX: without a chosen driver, only a display the environment names is tried: probing for
// others costs time and lets libraries print to stderr (Wayland does, without a session).
#include "DisplayDriver.h"

#include <SDL.h>

#include <cstdlib>

bool noDisplayNamed() {
    if (std::getenv("SDL_VIDEODRIVER") != nullptr) return false;
    const bool x11 = std::getenv("DISPLAY") != nullptr, wayland = std::getenv("WAYLAND_DISPLAY") != nullptr;
    if (!x11 && !wayland) return true;
    if (!wayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    return false;
}
