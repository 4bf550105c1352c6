// Which video driver the window kit lets SDL open.
// Part of the window kit (platform/kit): may use the picture and the system twins, never the
// audio engine.
#pragma once

/* true when the system offers no display to open a window on, so none is probed; otherwise
   false, with SDL's video driver hint set to the one display the environment names (unless
   SDL_VIDEODRIVER already chooses one); call before SDL's video subsystem starts. On X11 a
   display lost later ends the process at once with exit code 2 (the code of no window) */
bool noDisplayNamed();
