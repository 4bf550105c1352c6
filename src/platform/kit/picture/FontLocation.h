// Where the kit's one typeface lives on this system.
// Part of the kit's picture (platform/kit/picture): headless; may use the system twins, never
// the window or the audio engine.
#pragma once

#include <string>

/* the font file of the kit's one face ("Courier New"; Liberation Mono as the fallback), as
   the bytes SDL's file opening takes (UTF-8 on Windows), "" when none */
std::string monospaceFontPath();
