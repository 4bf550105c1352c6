// Where the kit's one typeface lives on this system.
#pragma once

#include <string>

/* the font file of the kit's one face ("Courier New"; Liberation Mono as the fallback),
   "" when none */
std::string monospaceFontPath();
