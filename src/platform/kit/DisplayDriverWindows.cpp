// Windows: the desktop is always there and SDL's own "windows" driver draws on it; DISPLAY
// and WAYLAND_DISPLAY (which wine passes through from its Unix side) mean nothing here.
#include "DisplayDriver.h"

bool noDisplayNamed() {
    return false;
}
