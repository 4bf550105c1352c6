// Reads the settings file brevandel.ini into the screen geometry, once at start-up.
// The file is never written; nothing in it can stop the program.
#pragma once

#include "ScreenGeometry.h"

/* fills geometry from up to four integer lines of path (width, height, preview values per
   second, large rows), clamped; derives the row geometry only when all four were read;
   leaves geometry unchanged when path cannot be opened */
void loadSettings(ScreenGeometry& geometry, const char* path = "brevandel.ini");
