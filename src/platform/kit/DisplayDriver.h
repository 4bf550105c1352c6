// Which video driver the window kit lets SDL open.
#pragma once

/* true when the system offers no display to open a window on, so none is probed; otherwise
   false, with SDL's video driver hint set to the one display the environment names (unless
   SDL_VIDEODRIVER already chooses one); call before SDL's video subsystem starts */
bool noDisplayNamed();
