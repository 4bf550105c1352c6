// Where the kit's one typeface lives on this system.
#pragma once

#include <string>

/* the font file of the kit's one face ("Courier New"; Liberation Mono as the fallback), as
   the bytes SDL's file opening takes (UTF-8 on Windows), "" when none */
std::string monospaceFontPath();
